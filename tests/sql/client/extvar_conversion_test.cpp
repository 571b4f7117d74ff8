/*
 * Checks how SQL values turn into the bytes that a variable holds in a row, and which values are
 * refused. sql_convert_to_extvar() is tested against literal bytes first. sql_extvar_integer(),
 * sql_extvar_double() and sql_extvar_text() reach the same result without the detour, so their
 * tests use the general conversion as the reference, both for the value and for whether it is
 * refused.
 */
#include "sql/client/extvar_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "db/common/column_type.h"
#include "db/common/row.h"
#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

std::string converted(int32_t type, int32_t size, const SQLValueStore& value, int32_t elements = 1) {
    std::string out;
    sql_convert_to_extvar(type, size, elements, value, out);
    return out;
}

// Gives the SQL state of the refusal, or "accepted", which cannot be mistaken for a state of five
// characters. The native error is the same for each refusal tested through here, so it is checked
// in this one place.
std::string state_of_refusal(int32_t type, int32_t size, const SQLValueStore& value) {
    try {
        converted(type, size, value);
    } catch (const SQLException& exception) {
        EXPECT_EQ(exception.GetNativeError(), 205);
        return exception.GetSQLState();
    }
    return "accepted";
}

SQLValueStore integer(int32_t value) {
    SQLValueStore store;
    store.SetInteger(value);
    return store;
}

SQLValueStore text(std::string_view value) {
    SQLValueStore store;
    store.SetString(value);
    return store;
}

// The view carries its length, so zero bytes within the value are kept. A caller has to pass a
// string with an explicit size for those, since a plain literal would end at the first zero.
SQLValueStore raw(std::string_view value) {
    SQLValueStore store;
    store.SetRaw(value);
    return store;
}

TEST(ExtvarConversion, EncodesEachTypeAsARowHoldsIt) {
    // Integers are written with the high byte first, whatever the machine. Doubles and floats keep
    // the machine's own byte order, which is why their expected bytes are read from a local
    // variable.
    EXPECT_EQ(converted(QDM_LONG, 4, integer(0x01020304)), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(converted(QDM_SHORT, 2, integer(-32768)), std::string("\x80\x00", 2));
    EXPECT_EQ(converted(QDM_CHAR, 1, integer(255)), "\xff");
    SQLValueStore real;
    real.SetReal(2.5);
    const double twice_and_a_half = 2.5;
    EXPECT_EQ(converted(QDM_DOUBLE, 8, real), std::string(reinterpret_cast<const char*>(&twice_and_a_half), 8));
    // An integer value into a real variable is converted.
    const float seven = 7;
    EXPECT_EQ(converted(QDM_FLOAT, 4, integer(7)), std::string(reinterpret_cast<const char*>(&seven), 4));
    SQLValueStore timestamp;
    timestamp.SetTimestamp(86400);
    // 86400 is 0x00015180.
    EXPECT_EQ(converted(QDM_TIME, 4, timestamp), std::string("\x00\x01\x51\x80", 4));
    // Six characters go into five, which is allowed because only a blank is lost. With size 0, as
    // in the next check, there is no fixed length, and the trailing blank stays.
    EXPECT_EQ(converted(QDM_STRING, 5, text("abc   ")), "abc  ");
    EXPECT_EQ(converted(QDM_STRING, 0, text("abc ")), "abc ");
    EXPECT_EQ(converted(QDM_RAW, 3, raw(std::string("\x00\x01\x02", 3))), std::string("\x00\x01\x02", 3));
}

TEST(ExtvarConversion, RefusesWhatTheVariableCannotHold) {
    EXPECT_EQ(state_of_refusal(QDM_SHORT, 2, integer(40000)), "22003");
    EXPECT_EQ(state_of_refusal(QDM_CHAR, 1, integer(-1)), "22003");
    SQLValueStore huge;
    huge.SetReal(1e32);
    EXPECT_EQ(state_of_refusal(QDM_FLOAT, 4, huge), "22003");
    EXPECT_EQ(state_of_refusal(QDM_STRING, 5, text("abcdefg")), "22001");
    // Raw bytes have to match the size exactly: three bytes for four are refused and not padded as
    // a text would be, and three for two are not cut.
    EXPECT_EQ(state_of_refusal(QDM_RAW, 4, raw("abc")), "22026");
    EXPECT_EQ(state_of_refusal(QDM_RAW, 2, raw("abc")), "22001");
}

// A single number reaches a variable that takes it straight as the number its bytes encode, with the same refusals.
TEST(ExtvarConversion, GivesANumberAsItsBytesEncodeIt) {
    SQLValueStore null;
    null.SetNull();
    SQLValueStore real;
    real.SetReal(300.75);
    SQLValueStore timestamp;
    timestamp.SetTimestamp(86400);
    // Several types appear with values on both sides of their limit, such as 255 and 256 for
    // QDM_CHAR, so that the loop passes through the refusals as well as the comparisons.
    const struct {
        ColumnType type;
        SQLValueStore value;
    } cases[] = {
        {QDM_CHAR, integer(255)},
        {QDM_CHAR, integer(256)},
        {QDM_ENUM, integer(-1)},
        {QDM_ENUM, integer(7)},
        {QDM_SHORT, integer(-32768)},
        {QDM_SHORT, integer(32768)},
        {QDM_LONG, integer(-1)},
        {QDM_DATE, integer(738000)},
        {QDM_TIME, timestamp},
        {QDM_BSET, integer(0x7fff0001)},
        {QDM_LONG, real},
        {QDM_SHORT, null},
        {QDM_LONG_U, text("12")},
    };
    for (const auto& [type, value] : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{type});
        const std::string state = state_of_refusal(type, number_size(type), value);
        if (state != "accepted") {
            EXPECT_THROW(sql_extvar_integer(type, value), SQLException);
            continue;
        }
        // The expected number is decoded from the converted bytes and not written out in the
        // table, so both ways are held to the same meaning for each type.
        const std::string bytes = converted(type, number_size(type), value);
        EXPECT_EQ(sql_extvar_integer(type, value), get_integer(type, ConstRow(bytes.data(), bytes.size())));
    }
    for (const SQLValueStore* value : {&real, &null, &timestamp}) {
        const std::string bytes = converted(QDM_DOUBLE, 8, *value);
        EXPECT_EQ(sql_extvar_double(*value), get_real(QDM_DOUBLE, ConstRow(bytes.data(), bytes.size())));
    }
    const SQLValueStore seven = integer(7);
    EXPECT_EQ(sql_extvar_double(seven), 7.0);
}

// A single text reaches a variable in the bytes that the conversion writes, its own where they fit the size.
TEST(ExtvarConversion, GivesATextAsItsBytes) {
    // Has a text before it is made null, so that a conversion which overlooked the null would give
    // itself away by "xyz".
    SQLValueStore null = text("xyz");
    null.SetNull();
    const struct {
        ColumnType type;
        int32_t size;
        SQLValueStore value;
        // Whether the result has to point into the value's own storage. That works if the bytes
        // are a leading part of the text, as for "abc   " at size 3; "abc" at size 5 needs padding
        // and is built in `room`.
        bool own_bytes;
    } cases[] = {
        {QDM_STRING, 5, text("abcde"), true},
        {QDM_STRING, 5, text("abc"), false},
        {QDM_STRING, 3, text("abc   "), true},
        {QDM_STRING, 3, text("abcd"), false},
        {QDM_STRING, 0, text("abc "), true},
        {QDM_STRING, -1, text(""), true},
        {QDM_STRING, 4, null, false},
        {QDM_MBSTRING, 4, text("\x9b\xc1\x81\x82"), true},
        {QDM_MBSTRING, 6, text("\x9b\xc1\x81\x82"), false},
    };
    for (const auto& [type, size, value, own_bytes] : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{type} << ", size " << size);
        // Filled beforehand, to show that old contents do not end up in the result.
        std::string room = "left over";
        const std::string state = state_of_refusal(type, size, value);
        if (state != "accepted") {
            EXPECT_THROW(sql_extvar_text(size, value, room), SQLException);
            continue;
        }
        // The view points into either `value` or `room`, so both must stay alive and unchanged
        // while it is used.
        const std::string_view given = sql_extvar_text(size, value, room);
        EXPECT_EQ(given, converted(type, size, value));
        EXPECT_EQ(given.data() == value.GetData(), own_bytes);
    }
}

TEST(ExtvarConversion, NullGivesZerosAndBlanks) {
    SQLValueStore null_integer = integer(5);
    null_integer.SetNull();
    EXPECT_EQ(converted(QDM_LONG, 4, null_integer), std::string(4, '\0'));
    SQLValueStore null_text = text("xyz");
    null_text.SetNull();
    EXPECT_EQ(converted(QDM_STRING, 4, null_text), "    ");
    // A multi-language value has one byte more than its size, for the language. A null gets 0x7f
    // there, the same byte as the language "und" further down.
    EXPECT_EQ(converted(QDM_MULTI_LANGUAGE, 2, null_text), "  \x7f");
    SQLValueStore null_raw = raw("xyz");
    null_raw.SetNull();
    EXPECT_EQ(converted(QDM_RAW, 3, null_raw), std::string(3, '\0'));
}

TEST(ExtvarConversion, WritesTheElementsOfAnArrayOneAfterAnother) {
    SQLValueStore array;
    array.SetArray(2);
    array.GetElement(0).SetString("ab");
    array.GetElement(1).SetString("c");
    // Each element takes three bytes: "ab ", then "c  ". The array has two elements but three are
    // asked for, so the third is filled with blanks, nine bytes in all.
    EXPECT_EQ(converted(QDM_STRING, 3, array, 3), "ab c     ");
}

TEST(ExtvarConversion, MarksTheLanguageOfAMultiLanguageValue) {
    SQLValueStore own;
    own.SetMLString("     ", "ab", 2);
    // The text is padded to its size first and the language byte follows, so size 3 gives four
    // bytes.
    EXPECT_EQ(converted(QDM_MULTI_LANGUAGE, 3, own), "ab \xc0");
    SQLValueStore undefined;
    undefined.SetMLString("und  ", "ab", 2);
    EXPECT_EQ(converted(QDM_MULTI_LANGUAGE, 2, undefined), "ab\x7f");
    SQLValueStore unknown;
    unknown.SetMLString("zz_QQ", "ab", 2);
    try {
        converted(QDM_MULTI_LANGUAGE, 2, unknown);
        ADD_FAILURE() << "an unknown language was taken";
    } catch (const SQLException& exception) {
        // A language that is not available is refused and not stored with the byte for "und".
        EXPECT_STREQ(exception.GetSQLState(), "23000");
        EXPECT_EQ(exception.GetMessage(), "MLV constraint: lang zz_QQ not available");
    }
}

TEST(ExtvarConversion, CountsTheBytesOfTheLongestTextWithinTheColumn) {
    EXPECT_EQ(sql_extvar_text_size(10, 1, text("abc")), 3);
    EXPECT_EQ(sql_extvar_text_size(2, 1, text("abcdef")), 2);
    SQLValueStore array;
    array.SetArray(2);
    array.GetElement(0).SetString("a");
    array.GetElement(1).SetString("abcd");
    // The longest element decides, not the sum: 1 and 4 bytes give 4, which is below the column's
    // 10.
    EXPECT_EQ(sql_extvar_text_size(10, 2, array), 4);
}

}  // namespace
}  // namespace tarv
