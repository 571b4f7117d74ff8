#include "standins/postgres/padded_text.h"

#include <gmock/gmock.h>

#include "util/padding.h"

namespace tarv::test {
namespace {

using postgres::from_stored_text;
using postgres::plain_ascii_text;
using postgres::to_stored_text;

TEST(PaddedText, IsReadInOnePassOnlyWhereThatGivesWhatTheFullReadGives) {
    const struct {
        std::string stored;
        bool in_one_pass;
    } cases[] = {
        {to_stored_text("item 1   "), true},
        {to_stored_text("the name of an item  "), true},
        {to_stored_text("the name of an item\x7f"), true},
        {to_stored_text(""), true},
        {to_stored_text("a\tb"), false},
        {to_stored_text("a \x1f"), false},
        {to_stored_text("\xc3\xa4 "), false},
        // What another program stored has no end mark.
        {"supplier 1   ", true},
        {"", true},
        {"a\tb  ", false},
        {"\xc3\xa4", false},
        {to_stored_text("a") + "b", false},
    };
    for (const auto& [stored, in_one_pass] : cases) {
        const auto plain = plain_ascii_text(stored);
        EXPECT_EQ(plain.has_value(), in_one_pass) << stored;
        if (plain) {
            EXPECT_EQ(without_trailing(*plain, ' '), without_trailing(from_stored_text(stored), ' ')) << stored;
        }
    }

    // The bytes are tested eight at a time: each place of a word, and of the rest behind the last whole one. A text
    // stored from one with an escaped code in any place comes back as it was.
    for (size_t at = 0; at < 19; ++at) {
        for (const char byte : {'\0', '\1', '\x1f', '\x80', '\xff', ' ', '~', '\x7f'}) {
            std::string stored = "supplier of things ";
            stored[at] = byte;
            const bool printable = static_cast<unsigned char>(byte) >= ' ' && static_cast<unsigned char>(byte) < 0x80;
            EXPECT_EQ(plain_ascii_text(stored), printable ? std::optional<std::string_view>(stored) : std::nullopt)
                << at << ' ' << static_cast<int>(byte);
            EXPECT_EQ(from_stored_text(to_stored_text(stored)), stored) << at << ' ' << static_cast<int>(byte);
        }
    }
}

}  // namespace
}  // namespace tarv::test
