#include "util/text_search.h"

#include <gtest/gtest.h>

#include <random>

#include "util/strings.h"

namespace tarv {
namespace {

using namespace std::string_view_literals;

TEST(TextSearch, FindsOnlyWhatLiesWhollyBeforeTheFirstNul) {
    struct Case {
        std::string_view field, sought;
        size_t found;
    };
    constexpr size_t kNone = std::string_view::npos;
    const Case cases[] = {
        {"the quick brown fox"sv, "the"sv, 0},
        {"a quick brown the fox"sv, "the"sv, 14},
        {"abcdefghijklmnopq"sv, "q"sv, 16},   // the last byte, after two whole words
        {"abcdefghijklmnopq"sv, "pq"sv, 15},  // across the last word's end
        {"abcdefgh"sv, "gh"sv, 6},            // ends with the field
        {"abcdefgh"sv, "ghi"sv, kNone},       // would run past the field
        {"abcdefg\0hij"sv, "hi"sv, kNone},    // behind the NUL
        {"abcdefgh\0ij"sv, "gh"sv, 6},        // up to the NUL
        {"abcdefgh\0ij"sv, "h"sv, 7},
        {"abcdef\0\0\0\0\0\0\0gh"sv, "gh"sv, kNone},  // stale bytes in the NULs' word and after
        {"ttttttttttttthe"sv, "the"sv, 12},           // many first bytes that do not begin it
        {"aaaaaaaaaaaaaaaaaaaaaaab"sv, "aab"sv, 21},
        {"\xff\x80\x01 abc\x9b\xfe"sv, "\x9b\xfe"sv, 7},  // bytes above 0x7f borrow no mark
        {"abcabd"sv, "ab\0d"sv, 0},                       // what is sought ends at its NUL too
        {""sv, "a"sv, kNone},
        {"a"sv, "a"sv, 0},
    };
    for (const auto& [field, sought, found] : cases) {
        EXPECT_EQ(find_in_text(field, sought), found) << "'" << field << "' '" << sought << "'";
    }
}

TEST(TextSearch, AgreesWithAFindInTheTextBeforeItsNul) {
    std::mt19937 random(59);
    const auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
    for (int round = 0; round < 20000; ++round) {
        // Few letters, so that first bytes and partial matches are common; a NUL now and then in either.
        std::string field(below(40), 'a');
        for (char& c : field) c = "abc\0\xe1"[below(5)];
        std::string sought(1 + below(4), 'a');
        for (char& c : sought) c = "abc\0\xe1"[below(5)];
        sought.front() = 'a';
        const size_t start = below(field.size() + 1);
        const std::string_view view = std::string_view(field).substr(start);
        ASSERT_EQ(find_in_text(view, sought), up_to_nul(view).find(up_to_nul(sought))) << round;
    }
}

}  // namespace
}  // namespace tarv
