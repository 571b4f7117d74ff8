/*
 * Checks how a row held on the client is matched to a key: is_value_of compares one field with one
 * key value, and last_row_of_key uses a row number and a field callback to find the last row of a
 * page that has the key. The fields are built by hand in binary form, so no server is needed. NULL
 * matches nothing in either function.
 */
#include "standins/call_level/held_read.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "standins/call_level/rows_behind.h"

namespace tarv::call_level {
namespace {

using postgres::Type;

postgres::Field field(Type type, std::optional<std::string_view> bytes) {
    return {type, bytes};
}

// With as_text the bytes are the value's written form, to be compared by value with a binary
// field.
postgres::Parameter value(Type type, std::optional<std::string> bytes, bool as_text = false) {
    return {type, std::move(bytes), as_text};
}

struct KeyCase {
    const char* what;
    postgres::Field field;
    postgres::Parameter value;
    bool same;
};

TEST(HeldRead, AFieldIsTheKeysValueOnlyWhenEveryByteOfItIs) {
    const std::string long_text(40, 'k');
    const std::string begun = long_text.substr(0, 39), long_other = begun + 'l';
    // The lengths are explicit because the first NUL would otherwise end the string. Read in
    // big-endian order the bytes are 1 * 256 + 2 = 258 and 259; the text case below sends 258 as
    // digits.
    const std::string integer("\0\0\1\2", 4), next_integer("\0\0\1\3", 4);
    const std::string big("\0\0\0\0\0\0\1\2", 8), next_big("\0\0\0\0\0\0\1\3", 8);
    // These are +0.0 and -0.0, which differ only in the sign bit. They are equal as numbers, but
    // not as keys.
    const std::string zero("\0\0\0\0\0\0\0\0", 8), minus_zero("\x80\0\0\0\0\0\0\0", 8);
    const KeyCase cases[] = {
        {"an integer", field(Type::kInteger, integer), value(Type::kInteger, integer), true},
        {"an integer differing in its last byte", field(Type::kInteger, integer), value(Type::kInteger, next_integer),
         false},
        {"a big integer", field(Type::kBigInteger, big), value(Type::kBigInteger, big), true},
        {"a big integer differing in its last byte", field(Type::kBigInteger, big), value(Type::kBigInteger, next_big),
         false},
        {"a double's two zeros are two values", field(Type::kDouble, zero), value(Type::kDouble, minus_zero), false},
        {"a long text", field(Type::kText, long_text), value(Type::kText, long_text), true},
        {"a long text differing past its first bytes", field(Type::kText, long_text), value(Type::kText, long_other),
         false},
        {"a text that the other begins", field(Type::kText, long_text), value(Type::kText, begun), false},
        {"a text that begins the other", field(Type::kText, begun), value(Type::kText, long_text), false},
        {"an empty text", field(Type::kText, ""), value(Type::kText, ""), true},
        {"an empty text and a blank", field(Type::kText, ""), value(Type::kText, " "), false},
        {"a padded text and the text without its blanks", field(Type::kPaddedText, "ab  "), value(Type::kText, "ab"),
         true},
        {"a padded text and another", field(Type::kPaddedText, "ab  "), value(Type::kText, "abc"), false},
        {"a NULL field", field(Type::kInteger, std::nullopt), value(Type::kInteger, integer), false},
        {"a NULL key", field(Type::kInteger, integer), value(Type::kInteger, std::nullopt), false},
        {"NULL and NULL", field(Type::kInteger, std::nullopt), value(Type::kInteger, std::nullopt), false},
        {"an integer and the same bytes of another type", field(Type::kInteger, integer), value(Type::kText, integer),
         false},
        {"an integer sent as its text", field(Type::kInteger, integer), value(Type::kText, "258", true), true},
    };
    for (const KeyCase& key : cases) EXPECT_EQ(is_value_of(key.field, key.value), key.same) << key.what;
}

TEST(HeldRead, TheLastRowOfAKeyIsFoundInADescendingPageToo) {
    // One key column, descending, with two rows of each key; the keys differ only in their last byte.
    const std::vector<std::string> keys = {std::string("\0\0\0\3", 4), std::string("\0\0\0\3", 4),
                                           std::string("\0\0\0\2", 4), std::string("\0\0\0\2", 4),
                                           std::string("\0\0\0\1", 4)};
    // The column number is ignored because there is only one key column.
    const auto field_of = [&](int row, int) { return field(Type::kInteger, keys[static_cast<size_t>(row)]); };
    const std::vector<int> columns = {0};
    // The current row is only a starting point for the search: the calls below pass a row of
    // another key, one past the page and -1, and still get the right row.
    const auto last_of = [&](const std::string& key, int current) {
        return last_row_of_key(columns, {value(Type::kInteger, key)}, static_cast<int>(keys.size()), current, field_of);
    };
    // Rows 0 to 4 hold the keys 3, 3, 2, 2, 1, so the last row with key 2 is row 3.
    EXPECT_EQ(last_of(keys[2], 2), 3);
    EXPECT_EQ(last_of(keys[2], 0), 3) << "the current row has another key";
    EXPECT_EQ(last_of(keys[0], 9), 1) << "current past the page";
    EXPECT_EQ(last_of(keys[4], -1), 4);
    // The key 259 ends in the same byte as the key 3 of rows 0 and 1, but differs in the byte
    // before it, so no row is found.
    EXPECT_EQ(last_of(std::string("\0\0\1\3", 4), 0), -1);
    EXPECT_EQ(last_row_of_key(columns, {value(Type::kInteger, std::nullopt)}, 5, 0, field_of), -1);
}

}  // namespace
}  // namespace tarv::call_level
