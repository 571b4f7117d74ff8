/*
 * Checks how values travel between rows, bind buffers and the Db2 columns. Part of the tests
 * insert rows and read them back for both kinds of store; the others call the bind, fetch and dump
 * functions directly and look into the buffers. A row holds its integers, dates and times in
 * big-endian order and its floating numbers in native order, whereas a native bind takes machine
 * values, so the helpers for the two are not interchangeable. The limits of dates deserve most
 * care: day 0 is the empty date, and day 1 would have the same form in the database.
 */
#include <array>
#include <cfloat>
#include <cmath>

#include "driver/common/resources.h"
#include "driver/db2/db2_test.h"
#include "driver/db2/row_dumps.h"
#include "driver/db2/values.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/sql/cursor_calls.h"
#include "driver/support/query_builder.h"
#include "env/system/tools_version.h"
#include "text/support/text_environment.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/hex.h"

namespace tarv::driver::test {
namespace {

using tarv::test::tss;
using namespace std::string_literals;

// Gives the bytes of an integer as a row stores them, most significant first.
template <class T>
std::string big_endian(T value) {
    std::string bytes;
    ByteWriter(bytes).write<T>(value);
    return bytes;
}

// Copies the bytes as the machine holds them, the form that floating fields have in a row and that
// a fetch delivers.
template <class T>
std::string native(T value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    while (count-- > 0) text += piece;
    return text;
}

// The store is the parameter, so its tests run once on a classic and once on a Unicode database.
class Values : public Db2Test, public testing::WithParamInterface<Store> {
protected:
    Values() : Db2Test(GetParam()) {}

    // Builds a row in which only the key and one named column are set. A short value is filled up
    // with blanks in a text column and with zero bytes in another, so the result is what a later
    // read should return.
    static std::string with(const dbs_dd& dd, int32_t key, std::string_view name, std::string_view value) {
        const dbs_column& column = *dbs_dd_find_column(dd, name);
        const size_t size = dbs_col_size(column);
        return row_of(dd, {key}).replace(column.offset, size, padded(value, size, is_text(column.type) ? ' ' : '\0'));
    }
};

TEST_P(Values, ComeBackAsTheyWereStored) {
    connect();
    dbs_table& table = create(describe("tctst001", {kKey,
                                                    {"byte", QDM_CHAR},
                                                    {"short", QDM_SHORT},
                                                    {"long", QDM_LONG},
                                                    {"float", QDM_FLOAT},
                                                    {"double", QDM_DOUBLE},
                                                    {"date", QDM_DATE},
                                                    {"time", QDM_TIME},
                                                    {"string", QDM_STRING, 300},
                                                    {"raw", QDM_RAW, 300},
                                                    {"text", QDM_MBSTRING, 1200},
                                                    {"array", QDM_SHORT, 0, kColumnArray, 3}}));
    // What fits a multibyte column depends on the store. In the Unicode one, 100 times a character
    // of one UTF-16 unit and one of two units makes 300 units, the full width of the text column.
    const bool unicode = GetParam() == Store::kUnicode;
    // The smallest, the largest and the empty value of each type.
    const std::pair<const char*, std::string> cases[] = {
        {"byte", "\0"s},
        {"byte", "\xFF"},
        {"short", big_endian<int16_t>(INT16_MIN)},
        {"short", big_endian<int16_t>(INT16_MAX)},
        {"long", big_endian(INT32_MIN)},
        {"long", big_endian(INT32_MAX)},
        {"float", native(-1.25e31F)},
        {"float", native(0.1F)},
        {"float", native(0.0F)},
        {"float", native(-FLT_MAX)},
        {"float", native(FLT_MAX)},
        {"float", native(FLT_MIN)},
        {"float", native(std::nextafter(1.0F, 2.0F))},
        {"double", native(-DBL_MAX)},
        {"double", native(DBL_MIN)},
        {"double", native(DBL_MAX)},
        {"double", native(0.0)},
        {"date", big_endian(0)},
        {"date", big_endian(2)},
        {"date", big_endian(kLastDay)},
        {"time", big_endian(0)},
        {"time", big_endian(1)},
        {"time", big_endian(INT32_MAX)},
        {"string", ""},
        {"string", " it's \x01\t?"},
        {"string", repeated("\xFF~", 150)},
        {"raw", ""},
        {"raw", "\0 \xFF"s + repeated(" ", 297)},
        {"text", ""},
        {"text", tss("ÿes")},
        {"text", tss(unicode ? repeated("語😀", 100) : repeated("é", 1200))},
        {"array", big_endian<int16_t>(1) + big_endian<int16_t>(-2) + big_endian<int16_t>(3)},
    };
    // Each case gets a key of its own. Rows are compared whole and in hex, so a change in a
    // neighbouring column shows up too and unprintable bytes stay readable.
    int32_t key = 0;
    for (const auto& [name, value] : cases) {
        const std::string row = with(table.dd, ++key, name, value);
        ASSERT_EQ(insert(table, row), 0) << name << environment.logs();
        EXPECT_EQ(hex_encode(read(table, key)), hex_encode(row)) << name;
    }

    // Day 1 would be written as 0001-01-01, which already stands for the empty date 0, so it is
    // refused like the days outside the calendar and a negative time. Nothing is stored under key
    // 99, which is why it can be used again and again.
    for (const auto& [name, value] : {std::pair("date", 1), {"date", -1}, {"date", kLastDay + 1}, {"time", -1}}) {
        EXPECT_EQ(insert(table, with(table.dd, 99, name, big_endian(value))), E_QDM_OUT_OF_RANGE) << name << value;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("vekta date 01/01/0001 is not supported"));
    // What follows counts UTF-16 units and so applies to the Unicode store alone.
    if (!unicode) return;

    // One unit more than the 300 that the column holds.
    EXPECT_EQ(insert(table, with(table.dd, 99, "text", repeated("x", 301))), E_QDM_OUT_OF_RANGE);

    ASSERT_EQ(end(D_COMMIT), 0);

    // The first part would end between the halves of a surrogate pair.
    dbs_table& wide = create(describe("tctst002", {kKey, {"text", QDM_MBSTRING, 65400}}));
    // The case below makes sense only if the column really is stored in several parts.
    ASSERT_TRUE(wide.dd.columns[1].has(kColSplit));
    // The 16334 leading characters take one unit each, so the halves of the smiley are units 16335
    // and 16336 and the boundary falls between them. The short text leaves everything after the
    // first part blank.
    for (const std::string& text : {repeated("語", 16334) + "😀 end", "short"s}) {
        const std::string row = with(wide.dd, ++key, "text", tss(text));
        ASSERT_EQ(insert(wide, row), 0) << environment.logs();
        EXPECT_TRUE(read(wide, key) == row) << text.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, Values, testing::Values(Store::kClassic, Store::kUnicode));

using Bounds = Db2Test;

// The lowest and highest values of a range, and values clamped into it, as the buffers of the library hold them.
TEST_F(Bounds, OfEachTypeAreTheLowestAndHighestThatItsColumnsHold) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    // Fills one buffer for a variable and returns its bytes. Floating types, also the single one,
    // read their value as a double and the others as a 32-bit integer, so value and whole have to
    // outlive the fill call.
    const auto bound = [&](ValueType type, BindRange range, double value = 0, uint32_t flags = 0) {
        const int32_t whole = static_cast<int32_t>(value);
        qdb_var variable;
        variable.free_type = type;
        variable.free_size = 4;
        variable.value =
            is_floating(type) ? reinterpret_cast<const char*>(&value) : reinterpret_cast<const char*>(&whole);
        variable.flags = kBindNative | flags;
        variable.range = range;
        std::array<char, 16> buffer{};
        EXPECT_GT(db2_fill_column(variable, buffer, DateMode::kRefuseFirstDay), 0) << environment.logs();
        return buffer;
    };
    // Reads the buffer in the width in which the type is bound: a double for both floating types,
    // four bytes for a long, two bytes for a char or a short.
    const auto number = [&](ValueType type, BindRange range, double value = 0, uint32_t flags = 0) {
        const std::array<char, 16> buffer = bound(type, range, value, flags);
        if (is_floating(type)) return load_native<double>(buffer.data());
        return type == ValueType::kLong ? static_cast<double>(load_native<int32_t>(buffer.data()))
                                        : static_cast<double>(load_native<int16_t>(buffer.data()));
    };
    constexpr BindRange kLow = BindRange::kLow, kHigh = BindRange::kHigh, kValue = BindRange::kRecord;
    // For the lowest and highest bounds the value is not looked at and stands as 0. For the others
    // it is clamped: 300 in a char becomes 255, 70000 in a short 32767, and 1e40 in a float the
    // largest value used for its column.
    const struct {
        ValueType type;
        BindRange range;
        double value;
        double bound;
    } numbers[] = {
        // A char holds a byte: a range up to 127 would leave the rows of the bytes above it out.
        {ValueType::kChar, kLow, 0, 0},
        {ValueType::kChar, kHigh, 0, 255},
        {ValueType::kChar, kValue, 300, 255},
        {ValueType::kChar, kValue, -4, 0},
        {ValueType::kShort, kLow, 0, -32768},
        {ValueType::kShort, kHigh, 0, 32767},
        {ValueType::kShort, kValue, 70000, 32767},
        {ValueType::kLong, kLow, 0, INT32_MIN},
        {ValueType::kLong, kHigh, 0, INT32_MAX},
        {ValueType::kFloat, kLow, 0, -9.999999999999e+31},
        {ValueType::kFloat, kHigh, 0, 9.999999999999e+31},
        {ValueType::kFloat, kValue, 1e40, 9.999999999999e+31},
        {ValueType::kDouble, kLow, 0, -9.999999999999e+75},
        {ValueType::kDouble, kHigh, 0, 9.999999999999e+75},
        {ValueType::kDouble, kValue, -1e80, -9.999999999999e+75},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(number(c.type, c.range, c.value, kBindClamped), c.bound)
            << static_cast<int>(c.type) << " " << static_cast<int>(c.range) << " " << c.value;
    }

    // A date is bound as year, month and day. Days below 0 end at the empty date and days past the
    // last one at the end of year 9999.
    const auto date = [&](BindRange range, int32_t day = 0) {
        const auto bytes = bound(ValueType::kDate, range, day, kBindClamped);
        const auto fields = load_native<cli::DATE_STRUCT>(bytes.data());
        return std::array{int{fields.year}, int{fields.month}, int{fields.day}};
    };
    EXPECT_EQ(date(kLow), (std::array{1, 1, 1}));
    EXPECT_EQ(date(kHigh), (std::array{9999, 12, 31}));
    EXPECT_EQ(date(kValue, kLastDay + 9), (std::array{9999, 12, 31}));
    EXPECT_EQ(date(kValue, -9), (std::array{1, 1, 1}));

    // A time is bound as a full timestamp. Its range is that of a non-negative 32-bit count of
    // seconds since 1970, so the highest is 2038-01-19 03:14:07.
    const auto time = [&](BindRange range, int32_t seconds = 0) {
        const auto bytes = bound(ValueType::kTime, range, seconds, kBindClamped);
        const auto fields = load_native<cli::TIMESTAMP_STRUCT>(bytes.data());
        return std::array{int{fields.year}, int{fields.month},  int{fields.day},
                          int{fields.hour}, int{fields.minute}, int{fields.second}};
    };
    EXPECT_EQ(time(kLow), (std::array{1970, 1, 1, 0, 0, 0}));
    EXPECT_EQ(time(kHigh), (std::array{2038, 1, 19, 3, 14, 7}));
    EXPECT_EQ(time(kValue, -60), (std::array{1970, 1, 1, 0, 0, 0}));

    // Texts and bytes fill their buffer: blanks after the text, the lowest and the highest byte for the limits.
    const auto filled = [&](ValueType type, BindRange range, const char* value) {
        qdb_var variable;
        variable.free_type = type;
        variable.free_size = 5;
        variable.value = value;
        variable.range = range;
        std::array<char, 5> buffer{'#', '#', '#', '#', '#'};
        EXPECT_EQ(db2_fill_column(variable, buffer, DateMode::kRefuseFirstDay), 5) << environment.logs();
        return std::string(buffer.data(), buffer.size());
    };
    // A string ends at its first zero byte and the rest is blanked, while the raw value below
    // keeps its zero bytes and what follows them.
    EXPECT_EQ(filled(ValueType::kString, kValue, "ab\0cd"), "ab   ");
    EXPECT_EQ(filled(ValueType::kString, kLow, "ab"), std::string(5, '\0'));
    EXPECT_EQ(filled(ValueType::kString, kHigh, "ab"), std::string(5, '\xFF'));
    EXPECT_EQ(filled(ValueType::kRaw, kValue, "a\0b\0c"), "a\0b\0c"s);
    EXPECT_EQ(filled(ValueType::kRaw, kLow, "abcde"), std::string(5, '\0'));
    EXPECT_EQ(filled(ValueType::kRaw, kHigh, "abcde"), std::string(5, '\xFF'));

    // A NULL sets its indicator and leaves its buffer as it was.
    const int32_t whole = 7;
    const std::vector<qdb_var> list{
        qdb_var{{nullptr, ValueType::kLong, 4}, reinterpret_cast<const char*>(&whole), kBindNative | kBindNull}};
    qdb_buffers buffers;
    ASSERT_EQ(qdb_alloc_var_buffers(buffers, list, 1), 0);
    // The 99 is a mark: if the NULL were copied like a value, the buffer would hold 7 afterwards.
    store_native<int32_t>(buffers.entries[0].data, 99);
    ASSERT_EQ(db2_bind_values(list, buffers, 0, DateMode::kRefuseFirstDay), 0);
    EXPECT_EQ(db2_indicators(buffers.entries[0])[0], cli::SQL_NULL_DATA);
    EXPECT_EQ(load_native<int32_t>(buffers.entries[0].data), 99);
}

using Dates = Db2Test;

// The rows use their day as the key, so the keys found tell directly which days matched. Day 1 is
// left out because it cannot be stored.
TEST_F(Dates, TakeTheFirstDayAsTheSecondOnlyWhenTheyAreSearchedFor) {
    connect();
    dbs_table& table = create(describe("tctst001", {kKey, {"day", QDM_DATE}}));
    const dbs_column& day = *dbs_dd_find_column(table.dd, "day");
    for (const int32_t key : {0, 2, 3}) {
        ASSERT_EQ(insert(table, row_of(table.dd, {key, key})), 0) << environment.logs();
    }
    ASSERT_EQ(end(D_COMMIT), 0);

    // Selects the keys of the rows whose day compares with a bound value. If the cursor fails to
    // open or execute, the negated error comes back as the one key, so the failed match shows the
    // cause.
    const auto keys_where = [&](QpCode op, int32_t searched) {
        QueryBuilder builder;
        builder.request.session = &session();
        qps_table& from = builder.table(table.dd, "a");
        builder.select(from, "key");
        qps_holder holder;
        holder.assign(qp_value::of(searched));
        // The variable is tied to the day column, so the number is bound as a date and not as an
        // integer.
        qps_bind_var& value = holder.variable(builder.arena, &day);
        builder.where(builder.column(from, "day"), op, qp_new_operand(builder.arena, QpCode::kBindVar, value));
        std::vector<int32_t> keys;
        SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
        if (!cursor || dbs_sql_exec_cursor(*cursor) < 0) return std::vector<int32_t>{-dbs_errno};
        while (dbs_sql_fetch_cursor(*cursor) == 0) keys.push_back(load_big_endian<int32_t>(builder.results[0].data()));
        EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
        return keys;
    };
    // Searching for 1 becomes searching for 2. Equality then finds key 2, greater or equal finds 2
    // and 3, and less finds the empty date; with 0001-01-01 bound instead, equality would find the
    // empty date.
    EXPECT_THAT(keys_where(QpCode::kEqual, 1), ElementsAre(2)) << "0001-01-02, the first day that a row holds";
    EXPECT_THAT(keys_where(QpCode::kGreaterEqual, 1), ElementsAre(2, 3)) << environment.logs();
    EXPECT_THAT(keys_where(QpCode::kLess, 1), ElementsAre(0)) << "the empty date, 0001-01-01";
    EXPECT_THAT(keys_where(QpCode::kEqual, 0), ElementsAre(0));

    // A value to be stored refuses the day, clamped or not: it would read back as the second.
    const int32_t first = 1, key = 2;
    // The update would set the day of row 2 to 1. The value carries the clamping flag to show that
    // clamping does not rescue it, since 1 lies inside the range.
    qdb_var_list where{
        {qdb_var{{dbs_dd_find_column(table.dd, "key")}, reinterpret_cast<const char*>(&key), kBindNative}}};
    qdb_var_list values{{qdb_var{{&day}, reinterpret_cast<const char*>(&first), kBindNative | kBindClamped}}};
    dbs_sql_request update{
        .kind = StatementKind::kUpdate, .session = &session(), .dd = &table.dd, .where = &where, .values = &values};
    SqlCursorPtr cursor = dbs_sql_open_cursor(update);
    ASSERT_TRUE(cursor) << environment.logs();
    // The cursor opens without trouble, and the error comes only when the values are bound for the
    // execution.
    EXPECT_EQ(error_of(dbs_sql_exec_cursor(*cursor)), E_QDM_OUT_OF_RANGE);
    EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("vekta date 01/01/0001 is not supported"));
    // After the abort, row 2 is read to confirm that its day is still 2.
    ASSERT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(load_big_endian<int32_t>(read(table, 2).substr(day.offset, 4).data()), 2);
}

// The second argument turns clamping on, and the mode decides about day 1. The two are
// independent, and a day that neither of them admits gives an empty result.
TEST_F(Dates, OfANativeStatementAreClampedAndTakeTheFirstDayAsTheSecond) {
    const auto bound = [](int32_t day) {
        const cli::DATE_STRUCT date = *db2_bind_date(day, true, DateMode::kFirstDayAsSecond);
        return std::array{int{date.year}, int{date.month}, int{date.day}};
    };
    // Clamping comes to the empty date from below, and the first-day rule then leaves that date as
    // it is.
    EXPECT_EQ(bound(-5), (std::array{1, 1, 1}));
    EXPECT_EQ(bound(1), (std::array{1, 1, 2}));
    EXPECT_EQ(bound(kLastDay + 1), (std::array{9999, 12, 31}));
    EXPECT_FALSE(db2_bind_date(1, true, DateMode::kRefuseFirstDay)) << "clamping leaves the first day alone";
    EXPECT_FALSE(db2_bind_date(kLastDay + 1, false, DateMode::kFirstDayAsSecond));
    // Day 0 passes even in the refusing mode: it is the empty date, bound as 0001-01-01.
    EXPECT_EQ(db2_bind_date(0, false, DateMode::kRefuseFirstDay)->day, 1);
}

using Blobs = Db2Test;

// A BLOB column in a list of values is passed over without an error. Its buffer entry exists all
// the same, so positions in the list and in the buffers stay in step.
TEST_F(Blobs, AreNeverBound) {
    connect();
    dbs_table& table = create(describe("tctst002", {kKey, {"data", QDM_BLOB, 49}}));
    const dbs_column& blob = *dbs_dd_find_column(table.dd, "data");
    ASSERT_EQ(blob.c_type, QDM_BLOB);
    const std::string row = row_of(table.dd, {1});
    const std::vector<qdb_var> list{qdb_var{{&blob}, row.data() + blob.offset}};
    qdb_buffers buffers;
    ASSERT_EQ(qdb_alloc_var_buffers(buffers, list, 1), 0);
    // The indicator and the data get marks that a bind would overwrite; finding 77 and 49 times #
    // afterwards shows that neither was touched.
    db2_indicators(buffers.entries[0])[0] = 77;
    std::fill_n(buffers.entries[0].data, buffers.entries[0].db.size, '#');
    EXPECT_EQ(db2_bind_values(list, buffers, 0, DateMode::kRefuseFirstDay), 0);
    EXPECT_EQ(db2_indicators(buffers.entries[0])[0], 77);
    EXPECT_EQ(std::string(buffers.entries[0].data, buffers.entries[0].db.size), std::string(49, '#'));
}

using Markers = Db2Test;

// Several markers may stand for one value. The sources name, for each entry of the list, the entry
// whose buffer supplies it.
TEST_F(Markers, OfOneValueCopyTheFirstBufferWhereTheSourcesFitTheList) {
    connect();
    dbs_table& table = create(describe("tctst003", {kKey}));
    const dbs_column& key = *dbs_dd_find_column(table.dd, "key");
    const int32_t first = 7, second = 9;
    const std::vector<qdb_var> list{qdb_var{{&key}, reinterpret_cast<const char*>(&first), kBindNative},
                                    qdb_var{{&key}, reinterpret_cast<const char*>(&second), kBindNative}};
    qdb_buffers buffers;
    ASSERT_EQ(qdb_alloc_var_buffers(buffers, list, 1), 0);
    const auto bound = [&](size_t entry) { return load_native<int32_t>(buffers.entries[entry].data); };

    // Entry 1 names entry 0 as its source, so it gets 7 together with the indicator of that entry,
    // and its own 9 is not used.
    const size_t one_source[] = {0, 0};
    ASSERT_EQ(db2_bind_values(list, buffers, 0, DateMode::kRefuseFirstDay, one_source), 0);
    EXPECT_EQ(bound(0), 7);
    EXPECT_EQ(bound(1), 7);
    EXPECT_EQ(db2_indicators(buffers.entries[1])[0], db2_indicators(buffers.entries[0])[0]);

    // One source for two entries does not fit the list, so the sources are ignored. The second
    // buffer, which still held 7, is filled from its own value.
    const size_t too_few[] = {0};
    ASSERT_EQ(db2_bind_values(list, buffers, 0, DateMode::kRefuseFirstDay, too_few), 0);
    EXPECT_EQ(bound(1), 9);
}

// Text of a Unicode store is dumped from its UTF-16 bytes, and the limit counts characters instead
// of bytes. The classic store shows its text as it is, without the mark for the encoding.
TEST_P(Values, AreDumpedUpTo1024CharactersOfTheirText) {
    connect();
    const bool unicode = GetParam() == Store::kUnicode;
    const auto dump = [](std::string_view unit, int count) {
        return db2_dump_value(repeated(unit, count), ValueType::kTstring);
    };
    if (!unicode) {
        EXPECT_EQ(dump("ab", 2), "'abab'");
        return;
    }
    // The 2000 characters are cut to 1024 and the dump says so. The zero byte of each unit is
    // printed as a backslash and a 0.
    const std::string shown = dump("a\0"s, 2000);
    EXPECT_EQ(shown, "'" + repeated("a\\0", 1024) + "' > 1024 [utf-16]");
    // A pair of surrogates is one character.
    const std::string smiles = dump("\x3D\xD8\x00\xDE"s, 2000);
    // These 1024 characters are 2048 units or 4096 bytes. A limit in units would show only half of
    // them.
    EXPECT_EQ(smiles, "'" + repeated("=\xD8\\0\xDE", 1024) + "' > 1024 [utf-16]");
    // Exactly 1024 characters are shown whole and without the mark for a longer text.
    EXPECT_EQ(dump("a\0"s, 1024), "'" + repeated("a\\0", 1024) + "' [utf-16]");
}

using Floats = Db2Test;

// A number that the database computed as a double may lie between two floats, while a stored float
// comes back exactly. Only the first kind is rounded in decimal.
TEST_F(Floats, AreRoundedToTheDigitsOfAFloatOnlyWhenNoFloatHoldsThem) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    // The rounding depends on this setting and this version flag, so without them the expectations
    // below would not apply.
    ASSERT_TRUE(dbs_settings().round_floats_if_cast_to_double && al_dt_version_flag3());
    float stored = 0;
    qdb_output output;
    output.free_type = ValueType::kFloat;
    output.free_size = sizeof stored;
    output.data = reinterpret_cast<char*>(&stored);
    // Passes the eight bytes of a double to the fetch conversion and returns the float that it
    // wrote through output.data.
    const auto fetched = [&](double number) {
        EXPECT_EQ(fill_DBS_type(output, native(number)), 0);
        return stored;
    };
    // Floats just above 1 are about 0.00000012 apart, so a plain conversion of 1.00000007 would go
    // up to the next float. Rounding its decimal digits first gives 1.
    EXPECT_EQ(fetched(1.00000007), 1.0F) << "a sum or an average of the database";
    const float next = std::nextafter(1.0F, 2.0F);
    // The next float is held exactly by a double, so it must not be rounded down to 1.
    EXPECT_EQ(fetched(next), next) << "a float as it was stored";
}

class JapaneseValues : public Db2Test {};

// The leading x characters move the multibyte text by 0 to 3 bytes. A boundary between two parts
// of the column then falls at different places within a character, and the row still has to come
// back unchanged.
TEST_F(JapaneseValues, AreNeverSplitInsideACharacter) {
    connect("locale:SJIS\n");
    dbs_table& table = create(describe("tctst001", {kKey, {"text", QDM_MBSTRING, 600}}));
    for (int32_t lead = 0; lead < 4; ++lead) {
        const std::string text = padded(std::string(lead, 'x') + tss(repeated("語", 140) + "z"), 600);
        // The text starts behind the four bytes of the key.
        const std::string row = row_of(table.dd, {lead}).replace(4, 600, text);
        ASSERT_EQ(insert(table, row), 0) << environment.logs();
        EXPECT_EQ(hex_encode(read(table, lead)), hex_encode(row));
    }
    // The text runs from byte 4 to 603, so these are its last two bytes. The insert is refused
    // instead of storing them.
    EXPECT_EQ(insert(table, row_of(table.dd, {9}).replace(602, 2, "\x9B\x23")), E_QDM_OUT_OF_RANGE);
}

}  // namespace
}  // namespace tarv::driver::test
