/*
 * Checks how single values go into ODBC bind buffers and come back into rows: ranges, clamping,
 * padding and null. A test wraps a native value in a qdb_var, msql_fill_bind writes it to the
 * buffer of a Bound, and the test then reads the bytes or the indicator; msql_fill_row goes the
 * other way. A refused value gives -1 and sets dbs_errno. No statement is run.
 */
#include "driver/msql/values.h"

#include <sqlext.h>

#include <cstring>

#include "driver/msql/diagnostics.h"
#include "driver/msql/msql_test.h"
#include "util/calendar.h"

namespace tarv::driver::test {
namespace {

/// One bind buffer of one row.
struct Bound {
    Bound(int32_t sql_type, int32_t size) : data(static_cast<size_t>(size) + 8, '\0') {
        buffer.db = {sql_type, size};
        buffer.stride = size;
        // The buffer points into this object's own string and indicator, so a Bound has to stay
        // where it was made: a copy would still point into the first.
        buffer.data = data.data();
        buffer.indicators = &indicator;
    }

    std::string data;
    int64_t indicator = 0;
    qdb_buffer buffer;
};

class Values : public MsqlTest {
protected:
    // Attaching is enough here, since no test needs a session.
    void SetUp() override { ASSERT_EQ(attach(), 0) << environment.logs(); }
    // Ends a message that a refusal may have left open, so it does not run into the next test.
    void TearDown() override { msql_mesg_end(); }

    // Only the pointer to the value is kept, so the value must outlive the variable.
    static qdb_var native(ValueType type, const void* value, uint32_t flags = 0) {
        qdb_var variable;
        variable.free_type = type;
        variable.value = static_cast<const char*>(value);
        variable.flags = kBindNative | flags;
        return variable;
    }
};

TEST_F(Values, KeepDatesWithinWhatTheDatabaseHolds) {
    // SQL Server's DATETIME begins on this day, and the driver uses it for the empty date. A real
    // 1753-01-01 would read back as empty, so it is moved to the 2nd when clamped and refused
    // otherwise.
    const int32_t first = al_date_to_days(1753, 1, 1);
    Bound bound(SQL_TYPE_TIMESTAMP, sizeof(SQL_DATE_STRUCT));
    const auto date = [&] { return load_native<SQL_DATE_STRUCT>(bound.data.data()); };

    ASSERT_EQ(msql_fill_bind(native(ValueType::kDate, &first, kBindClamped), bound.buffer, 0), 0);
    EXPECT_EQ(date().day, 2) << "the first day stands for the empty date";
    EXPECT_EQ(msql_fill_bind(native(ValueType::kDate, &first), bound.buffer, 0), -1);
    EXPECT_EQ(dbs_errno, E_QDM_OUT_OF_RANGE);
    msql_mesg_end();

    const int32_t empty = 0;
    ASSERT_EQ(msql_fill_bind(native(ValueType::kDate, &empty), bound.buffer, 0), 0);
    EXPECT_EQ(date().year, 1753);
    // Filled with other bytes than zero, so that the 0 expected below can only have been written
    // by msql_fill_row.
    std::string row(4, '\x7f');
    qdb_output output;
    output.free_type = ValueType::kDate;
    output.free_size = 4;
    output.data = row.data();
    qdb_buffers buffers;
    // The copied buffer still points to the same bytes, so the row is read from what the bind has
    // just written.
    buffers.entries.push_back(bound.buffer);
    ASSERT_EQ(msql_fill_row({&output, 1}, buffers, 0), FilledRow::kComplete);
    EXPECT_EQ(load_big_endian<int32_t>(row.data()), 0) << "and reads back as the empty date";
}

TEST_F(Values, RefuseAnIntegerOutOfRangeUnlessClamped) {
    // The four bytes of the buffer could hold 40000. The limit is that of the value's own type, a
    // short, which ends at 32767.
    const int32_t large = 40000;
    Bound bound(SQL_INTEGER, 4);
    EXPECT_EQ(msql_fill_bind(native(ValueType::kShort, &large), bound.buffer, 0), -1);
    EXPECT_EQ(dbs_errno, E_QDM_OUT_OF_RANGE);
    msql_mesg_end();
    EXPECT_THAT(environment.logs(), HasSubstr("value 40000 is out of range"));
    ASSERT_EQ(msql_fill_bind(native(ValueType::kShort, &large, kBindClamped), bound.buffer, 0), 0);
    EXPECT_EQ(load_native<int32_t>(bound.data.data()), 32767);
}

TEST_F(Values, PadTextOnlyForFixedLengthColumns) {
    const char text[] = "ab";
    // Of the 11 bytes, 10 are for text. The varying column gets the true length 2, the fixed one
    // is filled up with spaces to 10.
    Bound variable(SQL_VARCHAR, 11), fixed(SQL_CHAR, 11);
    ASSERT_EQ(msql_fill_bind(native(ValueType::kString, text), variable.buffer, 0), 0);
    EXPECT_EQ(variable.indicator, 2);
    ASSERT_EQ(msql_fill_bind(native(ValueType::kString, text), fixed.buffer, 0), 0);
    EXPECT_EQ(fixed.indicator, 10);
    EXPECT_EQ(fixed.data.substr(0, 10), "ab        ");
}

TEST_F(Values, RefuseAMomentAfterTheLastThatTheDatabaseHolds) {
    // A double holds this number exactly, while a signed 32-bit integer ends one below it.
    const double after = 2147483648.0;  // 2038-01-19 03:14:08
    Bound bound(SQL_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
    EXPECT_EQ(msql_fill_bind(native(ValueType::kTime, &after, kBindHeldAsDouble), bound.buffer, 0), -1);
    EXPECT_EQ(dbs_errno, E_QDM_OUT_OF_RANGE);
    msql_mesg_end();
    const double last = 2147483647.0;
    ASSERT_EQ(msql_fill_bind(native(ValueType::kTime, &last, kBindHeldAsDouble), bound.buffer, 0), 0);
    const auto time = load_native<SQL_TIMESTAMP_STRUCT>(bound.data.data());
    EXPECT_EQ(time.year, 2038);
    EXPECT_EQ(time.second, 7);
}

TEST_F(Values, BindNullAsNull) {
    Bound bound(SQL_INTEGER, 4);
    // There is no value to read here, so the flag alone has to decide.
    qdb_var variable = native(ValueType::kLong, nullptr, kBindNull);
    ASSERT_EQ(msql_fill_bind(variable, bound.buffer, 0), 0);
    EXPECT_EQ(bound.indicator, SQL_NULL_DATA);
}

}  // namespace
}  // namespace tarv::driver::test
