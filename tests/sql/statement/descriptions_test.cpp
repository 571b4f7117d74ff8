/*
 * Drives the calls that describe a prepared statement against one small query and checks their
 * answers, refusals, list sharing and trace text. The fixture fills the tree data and the
 * parameter entries first and attaches the description last. Requests take a statement call made
 * by Call(), which packs a statement number, a state and the fixture's record list, so a test
 * picks the state per call and reads a refusal from that same list afterwards. Answers come back
 * through output pointers, with 0 returned for success and -1 for refusal.
 */
#include "sql/statement/descriptions.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <functional>
#include <string>
#include <vector>

#include "sql/base/value_types.h"
#include "sql/support/sql_settings.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// A pointer as the statement trace writes it: in hexadecimal, as the SQL logger writes pointers.
std::string hexadecimal(const void* pointer) {
    // The integer cast fits the PRIxPTR format and leaves out any 0x prefix; a null pointer
    // becomes a plain 0, as in pParameterCount=0 in the expected trace.
    return formatted("%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
}

// Holds copies of what one Get returned, so they stay valid when a later call changes the list.
struct Record {
    int32_t result;
    std::string state;
    std::string message;
};

Record first_record(const pSQLDiagRecList& records) {
    // Five characters of SQLSTATE plus the terminator. Both buffers start empty, so they are
    // readable strings even if Get writes nothing.
    char state[6] = "";
    char message[256] = "";
    int32_t result = records.Get(1, state, nullptr, message, sizeof message, nullptr, nullptr);
    return {result, state, message};
}

// A query "select a, b + 1 from t" with one named and one positional parameter.
class Description : public testing::Test {
protected:
    Description() {
        // Column 0 is the plain column a. Column 1 is the expression b + 1, which has no name of
        // its own.
        data_.SetResultDescriptors({ColumnDescriptor("a", QUARL_INTEGER, 0), ColumnDescriptor("", QUARL_REAL, 0)});
        // The targets follow the order of the columns. The second argument comes back as the
        // derived flag of GetResultColParameterName: 0 for a, 1 for the expression.
        data_.AddNamedItem("a", 0);
        data_.AddNamedItem(std::nullopt, 1);
        for (int32_t type : {QUARL_STRING, QUARL_DATE}) {
            prepared_.push_back(std::make_unique<SQLParameter>());
            prepared_.back()->SetType(type, 0, 1);
        }
        std::vector<SQLParameter*> pointers{prepared_[0].get(), prepared_[1].get()};
        // Runs parallel to the pointers: parameter 0 is called ord, and the nullopt makes
        // parameter 1 positional, so its name is answered as null.
        std::vector<std::optional<std::string>> names{"ord", std::nullopt};
        parameters_.Build(pointers, names);
        description_.Attach(data_);
    }
    // The 3 is the statement number that the trace lines show in brackets. The record list goes
    // along with each call, so a refusal can be read from records_ afterwards.
    SQLStatementCall Call(SQLStatementState state = SQLStatementState::kPrepared) { return {3, state, records_}; }

    SQLVTreeData data_;
    // Owns the parameters that parameters_ is built from by raw pointer. Members are destroyed in
    // reverse order, so declaring this one first keeps the parameters alive until the entries are
    // gone.
    std::vector<std::unique_ptr<SQLParameter>> prepared_;
    SQLParameterEntries parameters_;
    SQLStatementDescription description_;
    pSQLDiagRecList records_;
};

TEST_F(Description, AnswersParametersColumnsAndTargets) {
    // No statement has -1 parameters, so reading 2 afterwards proves that the call wrote the
    // count.
    int32_t count = -1;
    ASSERT_EQ(description_.NumParameters(Call(), parameters_, &count), 0);
    EXPECT_EQ(count, 2);
    // The output pointer is optional here: a null one still gives success.
    EXPECT_EQ(description_.NumParameters(Call(), parameters_, nullptr), 0);
    const char* name = "x";
    int32_t type = 0;
    ASSERT_EQ(description_.GetParameterName(Call(), parameters_, 0, &name, &type), 0);
    EXPECT_STREQ(name, "ord");
    EXPECT_EQ(type, QUARL_STRING);
    // A soft-closed statement still answers GetParameterName, while NumParameters is refused in
    // that state, as the next test shows.
    ASSERT_EQ(description_.GetParameterName(Call(SQLStatementState::kSoftClosed), parameters_, 1, &name, &type), 0);
    // The variable held "ord" from the call before, so null here was written by this call.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(type, QUARL_DATE);

    ASSERT_EQ(description_.GetStatementType(Call(), &type), 0);
    EXPECT_EQ(type, 0);
    ASSERT_EQ(description_.NumResultCols(Call(SQLStatementState::kExecuted), &count), 0);
    EXPECT_EQ(count, 2);
    const ColumnDescriptor* descriptor = nullptr;
    // Column numbers start at 0, so 1 is the REAL expression.
    ASSERT_EQ(description_.GetColumnDescriptor(Call(), 1, &descriptor), 0);
    EXPECT_EQ(descriptor->type, QUARL_REAL);
    int32_t derived = -1;
    ASSERT_EQ(description_.GetResultColParameterName(Call(), 0, &name, &derived), 0);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(derived, 0);
    ASSERT_EQ(description_.GetResultColParameterName(Call(), 1, &name, &derived), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(derived, 1);
    const SQLSelectStarTables* tables = &*std::make_shared<SQLSelectStarTables>();
    // No star table list was made for this query, so the call succeeds and hands out null.
    ASSERT_EQ(description_.GetSelectStarTables(Call(), &tables), 0);
    EXPECT_EQ(tables, nullptr);
    EXPECT_EQ(records_.Count(), 0U);
}

// Runs every row of a table of invalid calls in one loop. A row passes when the call returns -1
// and leaves exactly one record, with the expected state and text.
TEST_F(Description, RefusesEachCallWithOneRecordAndLeavesItsOutput) {
    struct Case {
        const char* what;
        // Takes the statement call as an argument, so that the loop can build it from the state in
        // the row.
        std::function<int32_t(SQLStatementCall)> call;
        SQLStatementState state;
        const char* sqlstate;
        const char* message;
    };
    // Marker values that no answer for this query would give. The lambdas capture them by
    // reference, and they are compared once more after the loop.
    int32_t number = 77;
    const char* name = "kept";
    const ColumnDescriptor* descriptor = nullptr;
    SQLValueStore* store = nullptr;
    const SQLSelectStarTables* tables = nullptr;
    using enum SQLStatementState;
    // Parameters and columns are both numbered 0 and 1, so 2 is the first number past the end. A
    // wrong parameter number gives HYS02, a wrong column number HYS01 and a wrong state HY010. The
    // texts are compared character by character.
    const std::vector<Case> cases = {
        {"count allocated", [&](auto c) { return description_.NumParameters(c, parameters_, &number); }, kAllocated,
         "HY010", "Function sequence error - NumParameters called out of sequence"},
        {"count soft-closed", [&](auto c) { return description_.NumParameters(c, parameters_, &number); }, kSoftClosed,
         "HY010", "Function sequence error - NumParameters called out of sequence"},
        {"parameter range", [&](auto c) { return description_.GetParameterName(c, parameters_, 2, &name, &number); },
         kPrepared, "HYS02", "Invalid parameter number 2"},
        {"negative parameter",
         [&](auto c) { return description_.GetParameterName(c, parameters_, -1, &name, &number); }, kPrepared, "HYS02",
         "Invalid parameter number -1"},
        {"type allocated", [&](auto c) { return description_.GetStatementType(c, &number); }, kAllocated, "HY010",
         "Function sequence error - GetStatementType called out of sequence"},
        {"columns soft-closed", [&](auto c) { return description_.NumResultCols(c, &number); }, kSoftClosed, "HY010",
         "Function sequence error - NumResultCols called out of sequence"},
        {"descriptor range", [&](auto c) { return description_.GetColumnDescriptor(c, 2, &descriptor); }, kPrepared,
         "HYS01", "Invalid column numnber 2"},
        {"target range", [&](auto c) { return description_.GetResultColParameterName(c, 2, &name, &number); },
         kExecuted, "HYS01", "Invalid column number 2"},
        {"star tables allocated", [&](auto c) { return description_.GetSelectStarTables(c, &tables); }, kAllocated,
         "HY010", "Function sequence error - GetSelectStarTables  called out of sequence"},
        {"store before exec", [&](auto c) { return description_.GetValueStoreAddr(c, nullptr, 0, &store); }, kPrepared,
         "HY010", "Function sequence error - GetValueStoreAddr called out of sequence"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Planted so that the count below has something to prove: it is 1 only if the refused call
        // removed this record before it added its own.
        records_.Add("HY000", 0, "stale", 0);
        EXPECT_EQ(each.call(Call(each.state)), -1);
        EXPECT_EQ(records_.Count(), 1U);
        Record record = first_record(records_);
        EXPECT_EQ(record.state, each.sqlstate);
        EXPECT_EQ(record.message, each.message);
    }
    // The rows share these variables, so a write by any one of the refused calls would show up
    // here.
    EXPECT_EQ(number, 77);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(descriptor, nullptr);
}

TEST_F(Description, AnUpdateHasNoColumnsAndRefusesColumnCalls) {
    SQLVTreeData update;
    update.statement_type = SQLVTreeData::kUpdate;
    // Attaching again replaces the query that the fixture attached.
    description_.Attach(update);
    int32_t count = -1;
    ASSERT_EQ(description_.NumResultCols(Call(), &count), 0);
    // Asking for the number of columns is valid for an update and gives 0; only the calls for a
    // particular column are refused.
    EXPECT_EQ(count, 0);
    ASSERT_EQ(description_.GetStatementType(Call(), &count), 0);
    // The variable now holds the statement type: 1 for this update, where the query gave 0.
    EXPECT_EQ(count, 1);
    const ColumnDescriptor* descriptor = nullptr;
    // With no columns, number 0 would be out of range too. The record speaks of the kind of
    // statement, so that check comes before the range check.
    EXPECT_EQ(description_.GetColumnDescriptor(Call(), 0, &descriptor), -1);
    EXPECT_EQ(first_record(records_).message,
              "Prepared statement is not a cursor specification - invalid call to GetColumnDescriptor");
    const char* name = nullptr;
    EXPECT_EQ(description_.GetResultColParameterName(Call(), 0, &name, nullptr), -1);
    EXPECT_EQ(first_record(records_).message,
              "Prepared statement is not a cursor specification - invalid call to DescribeResultCol");
}

TEST_F(Description, SharesTheListsOfThePreparedStatement) {
    data_.NewSelectStarTableList();
    data_.AddSelectStarTable(4, "tdsls400", 1);
    // The list was made after the fixture had attached, so the description is attached again to
    // pick it up.
    description_.Attach(data_);
    const SQLSelectStarTables* tables = nullptr;
    ASSERT_EQ(description_.GetSelectStarTables(Call(), &tables), 0);
    // The same address on both sides shows that the list is shared and not copied.
    EXPECT_EQ(tables, data_.GetSelectStarTables().get());
    const std::weak_ptr<SQLSelectStarTables> list = data_.GetSelectStarTables();
    // The two owners are data_ and description_. The weak pointer watches the list without adding
    // to the count.
    EXPECT_EQ(list.use_count(), 2);
    description_.Detach();
    EXPECT_EQ(list.use_count(), 1);
}

// Compares the complete trace, so a change to any blank, name or order of lines in the trace fails
// this test.
TEST_F(Description, TracesEachCallOnEntryAndExitUnderTheValuesBit) {
    int32_t count = 0;
    const char* name = nullptr;
    int32_t derived = 0;
    const ColumnDescriptor* descriptor = nullptr;
    // This bit traces the bind calls of the parameter entries but must leave the describing calls
    // silent; those answer to 0x800.
    test::set_sql_trace(0x400);
    testing::internal::CaptureStderr();
    description_.NumParameters(Call(), parameters_, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    test::set_sql_trace(0x800);
    testing::internal::CaptureStderr();
    description_.NumParameters(Call(), parameters_, nullptr);
    description_.GetParameterName(Call(), parameters_, 1, &name, &count);
    // Number 5 is out of range, so the exit line carries no name and returns -1.
    description_.GetParameterName(Call(), parameters_, 5, &name, &count);
    description_.GetStatementType(Call(), &count);
    // The allocated state makes this call fail, yet its exit line still shows the column count of
    // 2.
    description_.NumResultCols(Call(SQLStatementState::kAllocated), nullptr);
    description_.GetColumnDescriptor(Call(), 0, &descriptor);
    description_.GetResultColParameterName(Call(), 1, &name, &derived);
    // Reading the text also ends the capture. The trace mask is set back to 0 before the checks,
    // so that it does not stay on for later tests.
    const std::string trace = testing::internal::GetCapturedStderr();
    test::set_sql_trace(0);
    // The entry line shows the address of the variable, the exit line the address stored in it.
    // The latter is known only after the call, so it is converted here.
    const std::string column = hexadecimal(descriptor);
    // Each call writes an entry line and an exit line, and the two column calls put an indented
    // line with their answer in between. A missing name shows as '' from GetParameterName but as
    // 'NULL' from GetResultColParameterName.
    EXPECT_EQ(trace,
              "[3] SQLStatement::NumParameters( pParameterCount=0 )\n"
              "[3] SQLStatement::NumParameters( ParameterCount=2 ) returns 0\n"
              "[3] SQLStatement::GetParameterName( ParameterNumber=1 pParameterName=" +
                  hexadecimal(&name) +
                  " )\n"
                  "[3] SQLStatement::GetParameterName(ParameterName='') returns 0\n"
                  "[3] SQLStatement::GetParameterName( ParameterNumber=5 pParameterName=" +
                  hexadecimal(&name) +
                  " )\n"
                  "[3] SQLStatement::GetParameterName() returns -1\n"
                  "[3] SQLStatement::GetStatementType( pStmtType=" +
                  hexadecimal(&count) +
                  " )\n"
                  "[3] SQLStatement::GetStatementType(StmtType='Select') returns 0\n"
                  "[3] SQLStatement::NumResultCols( pColumnCount=0 )\n"
                  "[3] SQLStatement::NumResultCols( ColumnCount=2 ) returns -1\n"
                  "[3] SQLStatement::GetColumnDescriptor( ColumnNumber=0 pColumnDesc=" +
                  hexadecimal(&descriptor) +
                  " )\n"
                  "   ColumnDescriptor(\"a\",QUARL_INTEGER,length=0,depth=1)\n"
                  "[3] SQLStatement::GetColumnDescriptor( ColumnDesc=" +
                  column +
                  " ) returns 0\n"
                  "[3] SQLStatement::GetResultColParameterName( ColumnNumber=1 pParameterName=" +
                  hexadecimal(&name) +
                  " )\n"
                  "   ParameterName: 'NULL' IsDerived: True\n"
                  "[3] SQLStatement::GetSelectTarget() returns 0\n");
}

}  // namespace
}  // namespace tarv
