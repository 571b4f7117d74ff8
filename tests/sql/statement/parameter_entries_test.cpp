/*
 * Binds values of many kinds to the parameter entries of a prepared statement and checks what is
 * stored, what is refused and what is traced. Prepare() makes the parameters and builds the
 * entries over them; a bind then puts a value in its entry and marks it bound. Before execution,
 * ReportUnbound looks for entries without a value, and AssignToPrepared passes the bound values on
 * to the prepared parameters. Successful binds clear the record list, and a refused one leaves
 * just its own record there.
 */
#include "sql/statement/parameter_entries.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "sql/base/value_types.h"
#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct FirstRecord {
    int32_t result;
    std::string state;
    int32_t native;
    std::string message;
};

// The result is kept along with the texts because kSQLNoData is how the tests see that the list is
// empty.
FirstRecord first_record(const pSQLDiagRecList& records) {
    char state[6] = "";
    char message[1024] = "";
    int32_t native = -1;
    int32_t result = records.Get(1, state, &native, message, sizeof message, nullptr, nullptr);
    return {result, state, native, message};
}

// Prepared parameters of the given types; the first is named "ord", the others are positional.
class Bindings : public testing::Test {
protected:
    // A weak type gives way to the type of the bound value: an integer bound to a weak REAL stays
    // an integer, and becomes 5.0 when weak is false.
    void Prepare(std::initializer_list<int32_t> types, bool weak = true) {
        // The old parameters are destroyed here and the entries get the new ones only in Build, so
        // no entry may be used in between.
        prepared_.clear();
        std::vector<SQLParameter*> pointers;
        std::vector<std::optional<std::string>> names;
        for (int32_t type : types) {
            prepared_.push_back(std::make_unique<SQLParameter>());
            prepared_.back()->SetType(type, 0, 1);
            prepared_.back()->SetWeak(weak);
            pointers.push_back(prepared_.back().get());
            // The list of names is empty only in the first round, so parameter 0 becomes ord and
            // the rest have no name.
            names.push_back(names.empty() ? std::optional<std::string>("ord") : std::nullopt);
        }
        entries_.Build(pointers, names);
    }
    SQLStatementCall Call(SQLStatementState state = SQLStatementState::kPrepared) { return {7, state, records_}; }
    // Reads the value held in the entry. The prepared parameter does not have it until
    // AssignToPrepared runs.
    const SQLValueStore& Value(int32_t number) { return entries_.Entry(number).value->GetValueStore(); }

    // Declared before entries_ so that the parameters outlive the entries that point to them.
    std::vector<std::unique_ptr<SQLParameter>> prepared_;
    SQLParameterEntries entries_;
    pSQLDiagRecList records_;
};

TEST_F(Bindings, StoreEachKindOfValueInTheTypesThatTakeIt) {
    // The position in this list is the parameter number used below, from 0 for INTEGER to 7 for
    // INTERVAL_SECONDS.
    Prepare({QUARL_INTEGER, QUARL_REAL, QUARL_STRING, QUARL_DATE, QUARL_TIMESTAMP, QUARL_RAW, QUARL_INTERVAL_DAYS,
             QUARL_INTERVAL_SECONDS});
    EXPECT_EQ(entries_.BindInteger(Call(), 0, 42), 0);
    EXPECT_EQ(Value(0).GetInteger(), 42);
    EXPECT_EQ(entries_.BindInteger(Call(SQLStatementState::kExecuted), 1, 5), 0);
    EXPECT_EQ(Value(1).GetType(), QUARL_INTEGER) << "the weak REAL keeps the integer";
    // The length of 4 is passed explicitly, so the zero byte inside the text does not end it.
    EXPECT_EQ(entries_.BindString(Call(SQLStatementState::kSoftClosed), 2, "ab\0c", 4), 0);
    EXPECT_EQ(std::string(Value(2).GetBytes()), std::string("ab\0c", 4));
    // A real bound to a date loses its fraction towards zero: -2.7 becomes -2, where rounding down
    // would give -3.
    EXPECT_EQ(entries_.BindReal(Call(), 3, -2.7), 0);
    EXPECT_EQ(Value(3).GetDate(), -2);
    EXPECT_EQ(entries_.BindTimestamp(Call(), 4, 0), 0);
    EXPECT_EQ(entries_.BindInteger(Call(), 4, -5), 0) << "an integer timestamp may be negative";
    EXPECT_EQ(Value(4).GetTimestamp(), -5);
    EXPECT_EQ(entries_.BindRaw(Call(), 5, "\x01\xFF", 2), 0);
    EXPECT_EQ(Value(5).GetLength(), 2);
    EXPECT_EQ(entries_.BindInteger(Call(), 6, -3), 0);
    // 3e9 is above 2147483647, the largest signed 32-bit number, so this also checks that the
    // seconds are kept in something wider.
    EXPECT_EQ(entries_.BindReal(Call(), 7, 3e9), 0);
    EXPECT_EQ(Value(7).GetTimestamp(), 3000000000);
    for (int32_t number = 0; number < entries_.Count(); ++number) EXPECT_TRUE(entries_.Entry(number).bound);
    EXPECT_EQ(first_record(records_).result, kSQLNoData);

    // Binding NULL over the two raw bytes replaces them, and the entry still counts as bound.
    EXPECT_EQ(entries_.BindNull(Call(), 5), 0);
    EXPECT_TRUE(Value(5).IsNullValue());
    EXPECT_TRUE(entries_.Entry(5).bound);

    Prepare({QUARL_REAL}, false);
    EXPECT_EQ(entries_.BindInteger(Call(), 0, 5), 0);
    EXPECT_EQ(Value(0).GetType(), QUARL_REAL);
    EXPECT_EQ(Value(0).GetReal(), 5.0);
}

TEST_F(Bindings, RefuseWithOneRecordAndLeaveTheEntryAsItWas) {
    // Parameter 3 has no type at all, and 7 is the first number past the end.
    Prepare({QUARL_DATE, QUARL_STRING, QUARL_INTEGER, QUARL_UNDEFINED, QUARL_RAW, QUARL_DATE, QUARL_INTERVAL_DAYS});
    struct Row {
        std::function<int32_t()> bind;
        std::string state;
        int32_t native;
        std::string message;
    };
    // Number 99 with an allocated statement gives HY010, so the state is checked before the
    // number. An empty RAW for the STRING parameter gives the type error and not QP011, so the
    // type is checked before the length. Range errors repeat the number as passed, but type errors
    // count from 1: entry 1 is reported as parameter number 2. A named parameter is reported by
    // its name.
    const Row kRows[] = {
        {[&] { return entries_.BindInteger(Call(SQLStatementState::kAllocated), 99, 1); }, "HY010", 0,
         "Function sequence error - BindInteger called out of sequence"},
        {[&] { return entries_.BindInteger(Call(), 7, 1); }, "HYS02", 0, "Invalid parameter number 7"},
        {[&] { return entries_.BindNull(Call(), -1); }, "HYS02", 0, "Invalid parameter number -1"},
        {[&] { return entries_.BindTimestamp(Call(), 0, -1); }, "22501", 0,
         "Timestamp -1 is out of range. It should be at least 0"},
        {[&] { return entries_.BindString(Call(), 0, "1", 1); }, "QP010", 0,
         "Parameter 'ord' should be of type DATE instead of type STRING"},
        {[&] { return entries_.BindReal(Call(), 1, 1.5); }, "QP010", 0,
         "Parameter number 2 should be of type STRING instead of type REAL"},
        {[&] { return entries_.BindReal(Call(), 2, 1.5); }, "QP010", 0,
         "Parameter number 3 should be of type INTEGER instead of type REAL"},
        {[&] { return entries_.BindString(Call(), 3, "x", 1); }, "QP010", 0,
         "No appropriate type could be derived for parameter number 4"},
        {[&] { return entries_.BindRaw(Call(), 4, "", 0); }, "QP011", 316, "Bound RAW value of zero length"},
        {[&] { return entries_.BindRaw(Call(), 1, "", 0); }, "QP010", 0,
         "Parameter number 2 should be of type STRING instead of type RAW"},
        {[&] { return entries_.BindDate(Call(), 2, 1); }, "QP010", 0,
         "Parameter number 3 should be of type INTEGER instead of type DATE"},
        {[&] { return entries_.BindReal(Call(), 5, 1e10); }, "22008", 205, "Out of range"},
        {[&] { return entries_.BindReal(Call(), 6, -std::nan("")); }, "22008", 205, "Out of range"},
    };
    for (const Row& row : kRows) {
        EXPECT_EQ(row.bind(), -1) << row.message;
        FirstRecord record = first_record(records_);
        EXPECT_EQ(record.state, row.state) << row.message;
        EXPECT_EQ(record.native, row.native) << row.message;
        EXPECT_EQ(record.message, row.message);
        // Nothing clears the list between rows, so a count of 1 means that each refusal dropped
        // the record of the row before.
        EXPECT_EQ(records_.Count(), 1u);
    }
    // After all these refusals no entry may be marked bound or hold part of a value.
    for (int32_t number = 0; number < entries_.Count(); ++number) {
        EXPECT_FALSE(entries_.Entry(number).bound);
        EXPECT_FALSE(entries_.Entry(number).value->IsValueSet());
    }
    EXPECT_EQ(entries_.BindDate(Call(), 0, 738000), 0);
    EXPECT_EQ(first_record(records_).result, kSQLNoData) << "a successful bind clears the records";
    // This is the parameter without a type, which refused a string above.
    EXPECT_EQ(entries_.BindNull(Call(), 3), 0) << "NULL needs no type";
}

TEST_F(Bindings, ReportEveryUnboundEntryAndAssignTheBoundOnes) {
    Prepare({QUARL_INTEGER, QUARL_STRING, QUARL_DATE});
    EXPECT_EQ(entries_.BindString(Call(), 1, "abc", 3), 0);
    // Entries 0 and 2 are still unbound. The check goes on after the first one and adds a record
    // for each.
    EXPECT_FALSE(entries_.ReportUnbound(records_));
    ASSERT_EQ(records_.Count(), 2u);
    EXPECT_EQ(first_record(records_).message, "Parameter 'ord' not bound before exec");
    char message[64];
    // Null is passed for the outputs that are not wanted.
    records_.Get(2, nullptr, nullptr, message, sizeof message, nullptr, nullptr);
    EXPECT_STREQ(message, "Parameter number 3 not bound before exec");

    records_.Clear();
    EXPECT_EQ(entries_.BindInteger(Call(), 0, 9), 0);
    // An entry bound to NULL is not reported as unbound.
    EXPECT_EQ(entries_.BindNull(Call(), 2), 0);
    EXPECT_TRUE(entries_.ReportUnbound(records_));
    entries_.AssignToPrepared();
    // Read from the prepared parameters themselves, which shows that the values have left the
    // entries' own storage.
    EXPECT_EQ(prepared_[0]->GetInteger(), 9);
    EXPECT_EQ(std::string(prepared_[1]->GetValueStore().GetBytes()), "abc");
    EXPECT_EQ(prepared_[1]->GetStrLength(), 3);
    EXPECT_TRUE(prepared_[2]->IsNull());
}

TEST_F(Bindings, TraceTheirCallsAndResults) {
    // Bind calls are traced under this bit, whereas the calls that describe a statement use 0x800.
    test::set_sql_trace(0x400);
    Prepare({QUARL_RAW, QUARL_REAL, QUARL_STRING});
    CaptureStderr();
    entries_.BindRaw(Call(), 0, "\x0A\xBC", 2);
    entries_.BindReal(Call(), 1, 2.5);
    entries_.BindString(Call(), 2, "it", 2);
    // Refused because of its state, yet it is traced with its arguments like the others, and its
    // exit line shows -1.
    entries_.BindTimestamp(Call(SQLStatementState::kAllocated), 0, 17);
    std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    // Raw bytes are written as upper-case hexadecimal digits and reals with six decimals. The 7 in
    // brackets is the statement number from Call().
    EXPECT_EQ(trace,
              "[7] SQLStatement::BindRaw( ParameterNumber=0 Raw=X'0ABC' Length=2)\n"
              "[7] SQLStatement::BindRaw() returns 0\n"
              "[7] SQLStatement::BindReal( ParameterNumber=1 Real=2.500000)\n"
              "[7] SQLStatement::BindReal() returns 0\n"
              "[7] SQLStatement::BindString( ParameterNumber=2 Str='it' Length=2)\n"
              "[7] SQLStatement::BindString() returns 0\n"
              "[7] SQLStatement::BindTimestamp( ParameterNumber=0 Timestamp=17)\n"
              "[7] SQLStatement::BindTimestamp() returns -1\n");
}

}  // namespace
}  // namespace tarv
