#include "util/escapes.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(Escapes, Decode) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(\101\0x41\0101)", "eAA"},
        {R"(\1011\0x411\01011)", "e1A1A1"},
        {R"(\N\s\q\\\^^A)", "\n q\\^\x01"},
        {"\x9b\\^n\\t", "\x9b\\^n\t"},
        {"a\\", "a"},
        {"a^", "a"},
        {"a\x9bxy", "a"},
        {"plain \x9b^\\x then\\N^Aend",
         "plain \x9b^\\x then\n\x01"
         "end"},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(al_unescape(text), decoded) << text;
    EXPECT_EQ(al_unescape(R"(\\\0x0\t)", true), "\\\\\\0\t");

    // The length written tells an unfinished escape at the end from a finished text; 0x9B is no escape.
    const std::pair<const char*, size_t> lengths[] = {{"a\\n", 2}, {"a\\", 0}, {"a^", 0}, {"a\x9bxy", 1}, {"", 0}};
    for (const auto& [text, length] : lengths) {
        std::string out = "old";
        EXPECT_EQ(al_unescape(text, out), length) << text;
        EXPECT_EQ(out, al_unescape(text)) << text;
    }
}

TEST(Escapes, EncodeByLevelAndRadix) {
    const std::string text = "\t \x01\xe9\x9b\xa1\xa2\xa3";
    EXPECT_EQ(al_escape(text, 8), R"(\t\s^A\0351\0233\0241\0242\0243)");
    EXPECT_EQ(al_escape(text, kEscapeKeepBlanks + 10), R"(\t ^A\233\155\161\162\163)");
    EXPECT_EQ(al_escape(text, kEscapeKeepMultibyte + 16), "\\t ^A\\0xe9\x9b\xa1\xa2\xa3");
    EXPECT_EQ(al_escape(text, kEscapeKeepHighBytes + 8, 9), "\\t ^A\xe9");

    std::string every_byte;
    for (int byte = 1; byte < 256; ++byte) every_byte += {static_cast<char>(byte), '7'};
    for (const int radix : {8, 10, 16}) EXPECT_EQ(al_unescape(al_escape(every_byte, radix)), every_byte);
}

TEST(Escapes, NameKeys) {
    const std::pair<const char*, int> cases[] = {
        {"~F2", 2048 + 1045}, {"f20", 1043},        {"f21", 'f'}, {"^a", 1}, {"^", 0}, {"~", 0},
        {"\\E", 27},          {"\\0x1234", 0x1234}, {"\\q", 0},   {"x", 'x'}};
    for (const auto& [description, code] : cases) EXPECT_EQ(al_key_code(description), code) << description;
}

}  // namespace
}  // namespace tarv
