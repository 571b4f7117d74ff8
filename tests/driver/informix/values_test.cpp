// Values between the row form and the runtime's host variables; Python's base64 and calendar are the judges.
#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <string>

#include "driver/common/errors.h"
#include "driver/informix/esql/esql.h"
#include "driver/informix/values.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

template <class T>
T filled(const qdb_var& variable, int16_t host_type) {
    std::array<char, 64> host{};
    EXPECT_EQ(inf_fill_input(variable, host_type, host), 0);
    return load_native<T>(host.data());
}

qdb_var native(ValueType type, const void* value, uint32_t flags = 0) {
    qdb_var variable;
    variable.free_type = type;
    variable.free_size = 4;
    variable.value = static_cast<const char*>(value);
    variable.flags = kBindNative | flags;
    return variable;
}

// Informix holds the lowest smallint and integer as NULL: they go as the values above them, and ranges stop there.
TEST(Values, TheLowestIntegersGoAsTheOnesAboveThem) {
    const int32_t low16 = -32768, low32 = INT32_MIN, big = 70000;
    EXPECT_EQ(filled<int16_t>(native(ValueType::kShort, &low16), esql::kHostShort), -32767);
    EXPECT_EQ(filled<int32_t>(native(ValueType::kShort, &low16), esql::kHostInteger), -32768);
    EXPECT_EQ(filled<int32_t>(native(ValueType::kLong, &low32), esql::kHostInteger), -2147483647);
    EXPECT_EQ(filled<int16_t>(native(ValueType::kShort, &big, kBindClamped), esql::kHostShort), 32767);
    qdb_var high = native(ValueType::kLong, &big);
    high.range = BindRange::kHigh;
    EXPECT_EQ(filled<int32_t>(high, esql::kHostInteger), 2147483647);
    high.range = BindRange::kLow;
    EXPECT_EQ(filled<int32_t>(high, esql::kHostInteger), -2147483647);
    qdb_var low = native(ValueType::kShort, &big);
    low.range = BindRange::kLow;
    EXPECT_EQ(filled<int16_t>(low, esql::kHostShort), -32767);
}

TEST(Values, DaysCountFromTheLastDayOf1899) {
    const al_daynum first = al_date_to_days(1, 1, 1);
    const al_daynum base = al_date_to_days(1899, 12, 31);
    const struct {
        al_daynum day;
        std::optional<int32_t> date;
    } cases[] = {
        {kNoDay, first - base},      {1, std::nullopt},
        {2, first + 1 - base},       {al_date_to_days(2025, 1, 1), 45657},
        {kLastDay, kLastDay - base}, {kLastDay + 1, std::nullopt},
        {-5, std::nullopt},
    };
    for (const auto& c : cases) {
        dbs_errno = 0;
        EXPECT_EQ(inf_date_from_days(c.day), c.date) << c.day;
        if (!c.date) {
            EXPECT_EQ(dbs_errno, E_QDM_OUT_OF_RANGE);
        }
    }
    EXPECT_EQ(inf_date_to_days(first - base), kNoDay);
    EXPECT_EQ(inf_date_to_days(45657), al_date_to_days(2025, 1, 1));
    EXPECT_EQ(inf_date_to_days(1), al_date_to_days(1900, 1, 1));

    const int32_t beyond = kLastDay + 1, before = -3;
    EXPECT_EQ(filled<int32_t>(native(ValueType::kDate, &beyond, kBindClamped), esql::kHostInteger), kLastDay - base);
    EXPECT_EQ(filled<int32_t>(native(ValueType::kDate, &before, kBindClamped), esql::kHostInteger), first - base);
}

TEST(Values, RawTextIsBase64InItsOwnAlphabetWithBlanks) {
    std::string bytes(22, '\0');
    for (int i = 0; i < 22; ++i) bytes[i] = static_cast<char>(i);
    const struct {
        std::string bytes, text;
    } cases[] = {{bytes, "++20+kE3/UQ60Ec91+oC1l+F2VAI3E  "}, {"\xff", "zk  "}, {"ab", "MK6 "}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(inf_raw_encode(c.bytes), c.text);
        std::string back(c.bytes.size(), 'x');
        EXPECT_TRUE(inf_raw_decode(c.text, back));
        EXPECT_EQ(back, c.bytes);
    }
    std::string out(3, 'x');
    EXPECT_FALSE(inf_raw_decode("a=b!", out));
}

TEST(Values, StringsArePaddedFromTheirFirstNulAndLimitsDiffer) {
    qdb_var text;
    text.free_type = ValueType::kString;
    text.free_size = 6;
    text.value = "ab\0cd!";
    std::array<char, 8> host{};
    ASSERT_EQ(inf_fill_input(text, esql::kHostText, host), 0);
    EXPECT_EQ(std::string(host.data()), "ab    ");

    std::array<char, 8> lowest{}, highest{};
    text.range = BindRange::kLow;
    ASSERT_EQ(inf_fill_input(text, esql::kHostText, lowest), 0);
    text.range = BindRange::kHigh;
    ASSERT_EQ(inf_fill_input(text, esql::kHostText, highest), 0);
    for (const ValueType type : {ValueType::kString, ValueType::kTstring}) {
        text.free_type = type;
        text.range = BindRange::kLow;
        ASSERT_EQ(inf_fill_input(text, esql::kHostText, lowest), 0);
        text.range = BindRange::kHigh;
        ASSERT_EQ(inf_fill_input(text, esql::kHostText, highest), 0);
        // A range from the lowest text finds every row: its first character lies below the highest.
        EXPECT_LT(static_cast<uint8_t>(lowest[0]), static_cast<uint8_t>(highest[0])) << static_cast<int>(type);
    }
}

TEST(Values, TimesOutsideTheRowFormAreRefusedWithTheirNumber) {
    char row[4] = {};
    qdb_output output;
    output.free_type = ValueType::kTime;
    output.free_size = 4;
    output.data = row;
    const struct {
        const char* text;
        int result;
        int32_t seconds;
    } cases[] = {
        {"1970-01-01 00:00:00", 0, 0},  {"2038-01-19 03:14:07", 0, INT32_MAX}, {"2024-02-29 12:30:15", 0, 1709209815},
        {"2038-01-19 03:14:08", -1, 0}, {"1969-12-31 23:59:59", -1, 0},        {"2023-02-29 00:00:00", -1, 0},
    };
    for (const auto& c : cases) {
        dbs_errno = 0;
        std::memset(row, 0, sizeof row);
        EXPECT_EQ(inf_fill_output(output, esql::kHostText, std::string(c.text) + '\0'), c.result) << c.text;
        EXPECT_EQ(dbs_errno, c.result == 0 ? 0 : E_QDM_OUT_OF_RANGE) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(load_big_endian<int32_t>(row), c.seconds) << c.text;
        }
    }
    EXPECT_EQ(inf_utc_to_text(1709209815), "2024-02-29 12:30:15");
    EXPECT_EQ(inf_utc_to_text(-1), std::nullopt);
    for (const char* beyond : {"92691-1-31 23:59:59", "10000-01-01 00:00:00", "0-01-01 00:00:00"}) {
        EXPECT_EQ(inf_text_to_utc(beyond), std::nullopt) << beyond;
    }
    EXPECT_EQ(inf_text_to_utc("9999-12-31 23:59:59"), int64_t{253402300799});
}

}  // namespace
}  // namespace tarv::driver
