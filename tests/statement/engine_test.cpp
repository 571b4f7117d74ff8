// The statement engine behind the handles, reading the rows that the client stored through the driver in this process.

#include "db/client/resources.h"
#include "sql/base/logger.h"
#include "statement/fixture.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The heading that the trace test looks for on stderr: its presence shows that a parse was traced.
constexpr const char* kParseTrace = "SQL validated tree after parse:";

class Engine : public StatementFixture {
protected:
    // Logs on before it creates the table, so a test that must change the resources first cannot
    // use this fixture.
    Engine() {
        log_on("*:*:db2lib\n");
        create("tccom001", {{"A", "Zeller", "1", "10"}, {"B", "Young", "2", "20"}, {"C", "Xavier", "5", "30.5"}});
    }

    Rows run(std::string_view text, uint32_t flags = kSqlDialectStatement) {
        // Drops the reports of an earlier run, so that the binder holds those of this statement
        // alone.
        binder.errors.clear();
        // The handle is a temporary that lives to the end of the full expression, so the raw
        // pointer stays valid while the rows are fetched.
        return execute(sql_parse(text, trans_id, flags, binder).get());
    }
};

TEST_F(Engine, ReadsTheRowsThatTheClientStored) {
    // The limit reads back with four decimals: 30.5 was stored and "30.5000" returns.
    EXPECT_EQ(run("select tccom001.cuno, tccom001.name, tccom001.limit from tccom001 order by 1"),
              (Rows{{"A", "Zeller", "10.0000"}, {"B", "Young", "20.0000"}, {"C", "Xavier", "30.5000"}}));
    EXPECT_EQ(run("select tccom001.name from tccom001 where tccom001.cuno = 'C'"), (Rows{{"Xavier"}}));
    EXPECT_EQ(run("select tccom001.cuno from tccom001 where tccom001.name = 'Young'"), (Rows{{"B"}}));
}

TEST_F(Engine, TracesFromTheStatementAfterTheTraceSettingChanges) {
    const auto trace_of = [this](std::string_view text) {
        testing::internal::CaptureStderr();
        // A wrong count does not leave the lambda, so the capture is still ended below.
        EXPECT_EQ(run(text).size(), 1U);
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_THAT(trace_of("select tccom001.name from tccom001 where tccom001.cuno = 'A'"), Not(HasSubstr(kParseTrace)));
    ASSERT_EQ(dbc_update_resources("TARV_SQL_TRACE=01"), 0);
    EXPECT_EQ(SQLLogger::Instance().GetFlags(), 1);
    EXPECT_THAT(trace_of("select tccom001.name from tccom001 where tccom001.cuno = 'B'"), HasSubstr(kParseTrace));
    // The minus takes the flag away again, where "=" had set it.
    ASSERT_EQ(dbc_update_resources("TARV_SQL_TRACE-01"), 0);
    EXPECT_THAT(trace_of("select tccom001.name from tccom001 where tccom001.cuno = 'C'"), Not(HasSubstr(kParseTrace)));
}

class TraceAtLogon : public StatementFixture {};

TEST_F(TraceAtLogon, TakesTheFlagsOfTheResourcesThatTheLogonRead) {
    // Must precede the logon, which reads these lines.
    environment.append("lib/defaults/db_resource", "tarv_sql_trace:01\ntt_sql_trace:040000\n");
    EXPECT_EQ(SQLLogger::Instance().GetFlags(), 0);
    log_on("*:*:db2lib\n");
    // 0x01 comes from the first setting, as in the test above, and 0x80 from the second.
    EXPECT_EQ(SQLLogger::Instance().GetFlags(), 0x81);
}

}  // namespace
}  // namespace tarv
