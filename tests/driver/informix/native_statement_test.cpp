// The native statement on the embedded-SQL stand-in: parameters that are selected back.
#include "driver/informix/native_statement.h"

#include <gmock/gmock.h>

#include "driver/informix/failing_call.h"
#include "driver/informix/informix_test.h"
#include "driver/informix/library.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"
#include "driver/informix/statement_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"
#include "support/programs.h"
#include "util/calendar.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;

class NativeStatement : public InformixTest {
protected:
    void SetUp() override {
        connect("dbslog:01000\ndbslog_name:" + environment.path("native.log") + "\n");
        std::string select = "select ";
        for (const auto& [type, length] : kShapes) {
            auto parameter = std::make_unique<SQLParameter>();
            parameter->SetType(type, length, 1);
            columns.emplace_back("", type, length, false, kLengthVariable, kColumnNullable, 1);
            parameters.push_back(parameter.get());
            owned.push_back(std::move(parameter));
            if (select.size() > 7) select += ", ";
            select += inf_parameter_marker_text(type, length, true);
        }
        for (SQLValueStore& value : values) stores.push_back(&value);
        statement = std::make_unique<SQLRSInformixStmt>(static_cast<inf_session&>(*session().layer_data));
        statement->Prepare((select + " from \"tarv\".tarvdual").c_str());
    }

    void set(int32_t number, const std::string& text, int32_t day, int64_t seconds, double real, int64_t interval,
             const std::string& raw) {
        parameters[0]->GetValueStore().SetInteger(number);
        parameters[1]->GetValueStore().SetString(text);
        parameters[2]->GetValueStore().SetDate(day);
        parameters[3]->GetValueStore().SetTimestamp(seconds);
        parameters[4]->GetValueStore().SetReal(real);
        parameters[5]->GetValueStore().SetIntervalSeconds(interval);
        parameters[6]->GetValueStore().SetRaw(raw);
    }

    /// Executes and fetches the one row.
    void run() {
        statement->BindParameters(parameters);
        statement->BindColumns(columns, stores);
        ASSERT_EQ(statement->Exec(), 0);
        ASSERT_EQ(statement->Fetch(), 1) << environment.logs();
        EXPECT_EQ(statement->Fetch(), 0);
        EXPECT_EQ(dbs_errno, 0) << "the end of the rows leaves no number for the request to answer";
        statement->Close();
    }

    static constexpr std::pair<int32_t, int32_t> kShapes[] = {
        {QUARL_INTEGER, 0}, {QUARL_STRING, 10},          {QUARL_DATE, 0}, {QUARL_TIMESTAMP, 0},
        {QUARL_REAL, 0},    {QUARL_INTERVAL_SECONDS, 0}, {QUARL_RAW, 4}};
    std::vector<std::unique_ptr<SQLParameter>> owned;
    std::vector<SQLParameter*> parameters;
    std::vector<ColumnDescriptor> columns;
    SQLValueStore values[7];
    std::vector<SQLValueStore*> stores;
    std::unique_ptr<SQLRSInformixStmt> statement;
};

TEST_F(NativeStatement, ValuesGoThroughTheHostVariablesAndComeBack) {
    const int32_t day = al_date_to_days(2010, 2, 28);
    set(INT32_MIN, "abc", day, 2147483647, 1.5, -(2 * 86400 + 3 * 3600 + 4 * 60 + 5), std::string("\0\xff\x10z", 4));
    run();
    EXPECT_EQ(values[0].GetInteger(), INT32_MIN + 1) << "the lowest integer is Informix's NULL";
    EXPECT_EQ(values[1].GetBytes(), "abc");
    EXPECT_EQ(values[2].GetDate(), day);
    EXPECT_EQ(values[3].GetTimestamp(), 2147483647);
    EXPECT_EQ(values[4].GetReal(), 1.5);
    EXPECT_EQ(values[5].GetIntervalSeconds(), -(2 * 86400 + 3 * 3600 + 4 * 60 + 5));
    EXPECT_EQ(values[6].GetBytes(), std::string("\0\xff\x10z", 4));
}

TEST_F(NativeStatement, EdgesOfDatesAndTimesAreKeptToWhatInformixHolds) {
    set(0, "", 0, -5, 0, 0, "ab");
    run();
    EXPECT_EQ(values[1].GetBytes(), " ") << "an empty string goes as one blank";
    EXPECT_EQ(values[2].GetDate(), 0);
    EXPECT_EQ(values[3].GetTimestamp(), 0);
    set(0, "x", kLastDay + 1, int64_t{1} << 40, 0, 0, "ab");
    run();
    EXPECT_EQ(values[2].GetDate(), kLastDay);
    EXPECT_EQ(values[3].GetTimestamp(), 2147483647);
    set(0, "x", 1, 0, 0, 0, "ab");
    try {
        statement->Exec();
        ADD_FAILURE() << "day 1 has no date";
    } catch (const SQLException& refused) {
        EXPECT_EQ(refused.GetNativeError(), 205);
        EXPECT_EQ(refused.GetMessage(), "Cannot convert date 1 to informix date");
    }
}

TEST_F(NativeStatement, NullsComeBackAndALongerStringAsksForANewPrepare) {
    set(1, "abc", 2, 0, 0, 0, "ab");
    parameters[0]->GetValueStore().SetNull();
    run();
    EXPECT_TRUE(values[0].IsNullValue());
    parameters[1]->GetValueStore().SetString(std::string(40, 'y'));
    EXPECT_THROW(statement->Exec(), SQLExReprepareRequested);
    statement->BindParameters(parameters);
    ASSERT_EQ(statement->Exec(), 0);
    ASSERT_EQ(statement->Fetch(), 1);
    EXPECT_EQ(values[1].GetBytes(), std::string(10, 'y')) << "the column of the statement holds ten";
}

TEST_F(NativeStatement, NamesAreTheConnectionsNextPairAndAFailedPrepareSaysWhy) {
    const SQLRSInformixStmt other(static_cast<inf_session&>(*session().layer_data));
    EXPECT_EQ(other.statement_number(), statement->statement_number() + 1);
    EXPECT_EQ(other.cursor_number(), statement->cursor_number() + 1);
    SQLRSInformixStmt failing(static_cast<inf_session&>(*session().layer_data));
    try {
        failing.Prepare("select x from \"tarv\".nothere");
        ADD_FAILURE() << "the table is missing";
    } catch (const SQLException& refused) {
        EXPECT_EQ(refused.GetNativeError(), E_QDM_NO_TABLE);
        EXPECT_EQ(refused.GetMessage().rfind("[Informix]", 0), 0u) << refused.GetMessage();
    }
}

TEST_F(NativeStatement, TheEndFreesTheCursorAndThenTheStatementAndTracesBoth) {
    set(1, "abc", 2, 0, 0, 0, "ab");
    run();
    const std::string cursor = std::to_string(statement->cursor_number());
    const std::string prepared = std::to_string(statement->statement_number());
    statement.reset();
    const std::string log = environment.read("native.log");
    EXPECT_THAT(log, HasSubstr("\nESQL> exec sql free :c" + cursor + "\nESQL> exec sql free :s" + prepared +
                               "FREE CURSOR ID " + cursor + "\nFREE STMT ID : " + prepared + "\n"));
}

TEST_F(NativeStatement, AStatementThatCannotBeFreedIsToldWithItsCursorAndNeitherIsToldFreed) {
    const std::string cursor = std::to_string(statement->cursor_number());
    const std::string prepared = std::to_string(statement->statement_number());
    {
        const FailingCall<&EsqlCalls::esql_free> refused({std::nullopt, -400});
        statement.reset();
    }
    EXPECT_NE(dbs_errno, 0);
    const std::string log = environment.read("native.log");
    EXPECT_THAT(log, HasSubstr("FREE ID : (" + prepared + "," + cursor + ") ERROR\n"));
    EXPECT_THAT(log, testing::Not(HasSubstr("FREE CURSOR ID " + cursor + "\n")));
}

TEST_F(NativeStatement, RunsOnItsSessionsConnectionWhileAnotherIsCurrent) {
    // As this attach read it from lib/defaults/all: the connection is shared only from the next attach on.
    inf_resources().bonus_enable = 1;
    ASSERT_EQ(inf_resources().inf_init & kInfSharedConnection, 0u);
    dbs_table& table = create(describe("tcnat001", {{"key", QDM_LONG}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1})), 0);
    ASSERT_NE(call(AttSessionRequest{"other"}).s_id, 0) << "its connection is current now";
    SQLRSInformixStmt count(static_cast<inf_session&>(*session().layer_data));
    count.Prepare("select count(*) from \"tarv\".ttcnat001100");
    std::vector<ColumnDescriptor> described{{"", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1}};
    SQLValueStore counted;
    std::vector<SQLValueStore*> into{&counted};
    count.BindColumns(described, into);
    ASSERT_EQ(count.Exec(), 0);
    ASSERT_EQ(count.Fetch(), 1);
    EXPECT_EQ(counted.GetInteger(), 1) << "the row that its session's transaction holds";
    count.Close();
    EXPECT_EQ(end(D_ABORT), 0);
}

// In a process of its own: which connection is current stays from the cases before, and a switch to it is not made.
// A switch that fails is not the statement's failure: it goes on where the runtime stands, and is freed there.
TEST_F(NativeStatement, AConnectionThatCannotBeMadeCurrentLetsTheStatementGoOnAndFreeWhatItMade) {
    in_own_process([&] {
        ASSERT_NE(call(AttSessionRequest{"other"}).s_id, 0) << "its connection is current now";
        static decltype(esql_calls.esql_set_connection) real;
        real = esql_calls.esql_set_connection;
        esql_calls.esql_set_connection = [](const char*) { return real("conn_999"); };
        auto count = std::make_unique<SQLRSInformixStmt>(static_cast<inf_session&>(*session().layer_data));
        const std::string cursor = std::to_string(count->cursor_number());
        const std::string prepared = std::to_string(count->statement_number());
        EXPECT_NO_THROW(count->Prepare("select count(*) from \"tarv\".tarvdual")) << environment.logs();
        EXPECT_EQ(inf_server_state()->current, 0) << "the next operation switches again";
        count.reset();
        esql_calls.esql_set_connection = real;
        const std::string logs = environment.read("native.log");
        EXPECT_THAT(logs, HasSubstr("FREE CURSOR ID " + cursor + "\n"));
        EXPECT_THAT(logs, HasSubstr("FREE STMT ID : " + prepared + "\n"));
    });
}

}  // namespace
}  // namespace tarv::driver::test
