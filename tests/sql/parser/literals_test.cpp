// The values of the grammar's literals and their refusals.
#include "sql/parser/literals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "util/calendar.h"

namespace tarv {
namespace {

struct Refusal {
    std::string state;
    std::string message;
    int32_t line = 0;
};

// Runs the conversion and turns a syntax error into plain values the tests can compare. The native
// error is checked here, so the tests need not repeat it. Another type of exception is not caught
// and reaches the test framework as a failure.
Refusal refusal(const std::function<void()>& convert) {
    try {
        convert();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_EQ(error.GetNativeError(), 302);
        return {error.GetSQLState(), error.GetMessage(), error.GetPosition()};
    }
    return {};
}

TEST(SQLLiterals, QuotedTextsLoseTheirQuotesAndEscapes) {
    // The outer pair of quotes goes, and a doubled quote inside becomes one: 'a''b' gives a'b.
    const std::pair<std::string, std::string> kQuoted[] = {
        {"'a''b'", "a'b"},
        {"\"x\"\"y\"", "x\"y"},
        {"''", ""},
        // A four-byte character is taken whole, a quote among its bytes included.
        {"'\x9B'ab'", "\x9B'ab"},
    };
    for (const auto& [quoted, text] : kQuoted) EXPECT_EQ(sql_unquote(quoted), text) << quoted;

    // An \x escape takes exactly two hex digits, so \x41b is A followed by b. With fewer digits
    // only the backslash is dropped, as it is before other characters: \n yields the letter n, not
    // a line break. A zero byte ends the text, which is why a\x00b yields a.
    const std::pair<std::string, std::string> kEscaped[] = {
        {"\\x41b", "Ab"}, {"\\x4a\\x4A", "JJ"}, {"a\\x00b", "a"}, {"\\x", "x"},
        {"\\xA", "xA"},   {"\\\\", "\\"},       {"\\'\\n", "'n"}, {"plain", "plain"},
    };
    for (const auto& [escaped, text] : kEscaped) EXPECT_EQ(sql_unescape(escaped), text) << escaped;

    // An odd last digit fills the high half of its byte: 0aF gives 0a and f0. The explicit length
    // of 2 matters in the next check, where a plain C string would stop before the zero byte.
    EXPECT_EQ(sql_raw_literal_bytes("X'0aF'"), std::string("\x0a\xf0", 2));
    EXPECT_EQ(sql_raw_literal_bytes("x\"ff00\""), std::string("\xff\x00", 2));
}

TEST(SQLLiterals, NumbersAreRefusedOutOfRange) {
    EXPECT_EQ(sql_integer_literal_value("2147483647", 1), 2147483647);
    // Ten digits are as many as the largest value has, so the range must be judged by the value
    // and not by the length.
    EXPECT_EQ(sql_integer_literal_value("0000000001", 1), 1);
    EXPECT_DOUBLE_EQ(sql_real_literal_value("1.5e2", 1), 150.0);
    EXPECT_DOUBLE_EQ(sql_real_literal_value(".5", 1), 0.5);
    // One past the largest 32-bit integer, then a real too large for a double and one too small.
    // Underflow is refused like overflow, not rounded to zero.
    const std::pair<const char*, std::function<void(const char*)>> kRows[] = {
        {"2147483648", [](const char* text) { sql_integer_literal_value(text, 4); }},
        {"1.0E999", [](const char* text) { sql_real_literal_value(text, 4); }},
        {"1.0E-999", [](const char* text) { sql_real_literal_value(text, 4); }},
    };
    for (const auto& [text, convert] : kRows) {
        Refusal refused = refusal([&] { convert(text); });
        EXPECT_EQ(refused.state, "42I05") << text;
        EXPECT_EQ(refused.message, "The value of the numeric literal '" + std::string(text) + "' is out of range");
        EXPECT_EQ(refused.line, 4);
    }
}

TEST(SQLLiterals, DatesAreDaysOfTheCalendar) {
    EXPECT_EQ(sql_date_literal_value("'2000-02-29'", 1), al_date_to_days(2000, 2, 29));
    // Day numbers start at 1 for the first day of year 1. Month and day may have a single digit,
    // and double quotes serve as well as single ones.
    EXPECT_EQ(sql_date_literal_value("\"0001-1-1\"", 1), 1);
    // These fail on their shape: a leading space, a sign, trailing text, a missing day, other
    // separators, no digits.
    for (const char* text : {"' 2000-01-01'", "'+2000-01-01'", "'2000-01-01x'", "'2000-01'", "'2000/01/01'", "'a'"}) {
        Refusal refused = refusal([&] { sql_date_literal_value(text, 2); });
        EXPECT_EQ(refused.state, "42I84") << text;
        EXPECT_EQ(refused.message, "Invalid date string " + std::string(text));
        EXPECT_EQ(refused.line, 2);
    }
    // The shape is right but 2001 has no 29 February, so the state differs from that of a
    // malformed string.
    Refusal refused = refusal([] { sql_date_literal_value("'2001-02-29'", 3); });
    EXPECT_EQ(refused.state, "42I24");
    EXPECT_EQ(refused.message, "Date string '2001-02-29' does not represent a valid date");
}

class SQLTimestampLiterals : public testing::Test {
protected:
    // Central European time: one hour ahead of UTC in winter.
    void SetUp() override { tz_set_zone_name("CET-1CEST,M3.5.0,M10.5.0/3"); }
    // The zone is set through a free function and not held by the fixture, so it is replaced after
    // each test.
    void TearDown() override { tz_set_zone_name(""); }
};

TEST_F(SQLTimestampLiterals, AreReadAsUtcOrAsLocalTime) {
    EXPECT_EQ(sql_timestamp_literal_value("'1970-01-01 00:00:10'", true, 1), 10);
    // The same instant as above: 01:00:10 local time less the zone's 3600 seconds is 10.
    EXPECT_EQ(sql_timestamp_literal_value("'1970-01-01 01:00:10'", false, 1), 10);
    EXPECT_EQ(sql_timestamp_literal_value("'2038-01-19 03:14:07'", true, 1), 2147483647);
    struct Row {
        const char* text;
        bool utc;
        const char* state;
        std::string message;
    };
    // The states separate three cases: 42I78 for a wrong shape, 42I77 for a well-formed text that
    // names no valid time, and 22501 for a real time before the epoch.
    const Row kRows[] = {
        {"'2020-01-02  03:04:05'", true, "42I78", "Invalid timestamp string '2020-01-02  03:04:05'"},
        {"'2020-01-02 03:04'", true, "42I78", "Invalid timestamp string '2020-01-02 03:04'"},
        {"'2020-01-02 03:04:05 '", true, "42I78", "Invalid timestamp string '2020-01-02 03:04:05 '"},
        {"'2020-01-02 24:00:00'", true, "42I77",
         "Timestamp string '2020-01-02 24:00:00' does not represent a valid timestamp"},
        {"'2021-02-29 00:00:00'", false, "42I77",
         "Timestamp string '2021-02-29 00:00:00' does not represent a valid timestamp"},
        // Past the last second that 32 bits hold: no conversion answers for it.
        {"'2038-01-19 03:14:08'", true, "42I77",
         "Timestamp string '2038-01-19 03:14:08' does not represent a valid timestamp"},
        // Before 1970 in UTC, and in local time once the zone's hour is taken off.
        {"'1969-12-31 23:59:59'", true, "22501",
         "Timestamp '1969-12-31 23:59:59' is out of range. Its UTC value should be at least 1970-1-1 0:0:0"},
        {"'1970-01-01 00:30:00'", false, "22501",
         "Timestamp '1970-01-01 00:30:00' is out of range. Its UTC value should be at least 1970-1-1 0:0:0"},
    };
    for (const Row& row : kRows) {
        Refusal refused = refusal([&] { sql_timestamp_literal_value(row.text, row.utc, 5); });
        EXPECT_EQ(refused.state, row.state) << row.text;
        EXPECT_EQ(refused.message, row.message);
        EXPECT_EQ(refused.line, 5);
    }
}

TEST(SQLLiterals, IntervalsAndEnumerationsAreCheckedByTheirWholeText) {
    // The result is the bare count; the unit is not multiplied in, so 5 DAY is 5.
    EXPECT_EQ(sql_interval_literal_value("'5' DAY", 1), 5);
    EXPECT_EQ(sql_interval_literal_value("'2147483647'\n  SECOND", 1), 2147483647);
    // Only digits may stand between the quotes, and at least one is needed.
    for (const char* text : {"'5x' DAY", "' 5' DAY", "'5 ' DAY", "'-5' DAY", "'' SECOND"}) {
        Refusal refused = refusal([&] { sql_interval_literal_value(text, 6); });
        EXPECT_EQ(refused.state, "42I92") << text;
        EXPECT_EQ(refused.message, "Invalid interval string " + std::string(text));
        EXPECT_EQ(refused.line, 6);
    }
    Refusal refused = refusal([] { sql_interval_literal_value("'2147483648' DAY", 1); });
    // The message puts quotes around the whole literal, which has its own, hence the two quotes in
    // a row.
    EXPECT_EQ(refused.message, "The value of the interval literal ''2147483648' DAY' is out of range");
    refused = refusal([] { sql_enum_literal_value("nodomain.none", 7); });
    EXPECT_EQ(refused.state, "42I28");
    EXPECT_EQ(refused.message, "Unknown enum value 'nodomain.none'");
    EXPECT_EQ(refused.line, 7);
}

}  // namespace
}  // namespace tarv
