#include "util/padding.h"

#include <gtest/gtest.h>

#include <string>

namespace tarv {
namespace {

/// The library's own search is the judge, for runs shorter, as long as and longer than the words that are compared.
TEST(Padding, OnlyTheRunAtTheEndGoes) {
    for (const char padding : {' ', '\0'}) {
        for (const std::string& head : std::initializer_list<std::string>{"", "a", std::string(1, padding) + "x",
                                                                          "seven c", "eight ch", "nine char"}) {
            for (size_t run = 0; run <= 25; ++run) {
                const std::string text = head + std::string(run, padding);
                const std::string_view trimmed = without_trailing(text, padding);
                EXPECT_EQ(trimmed, std::string_view(text).substr(0, text.find_last_not_of(padding) + 1))
                    << '"' << head << "\" and " << run << " of " << int{padding};
                EXPECT_EQ(trimmed.data(), text.data());
            }
        }
    }
}

TEST(Padding, OtherBytesInAWordOfPaddingStop) {
    using namespace std::string_view_literals;
    EXPECT_EQ(without_trailing("x       y        ", ' '), "x       y"sv);
    EXPECT_EQ(without_trailing("\0 \0\0\0\0\0\0\0\0"sv, '\0'), "\0 "sv);
}

}  // namespace
}  // namespace tarv
