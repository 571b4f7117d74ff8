// Sessions of the driver: their logons and their transactions.
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/driver_ops.h"
#include "driver/informix/failing_call.h"
#include "driver/informix/group_commands.h"
#include "driver/informix/informix_test.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Drives logons, session transactions and the group's own connection, and judges them by return
// values, by the flags in the driver's state and by the statements in the trace log. Transaction
// commands go to the session through exec_session() or the fixture's end(), and group commands
// through inf_group_command() with the session they are made for. The two kinds meet in the abort,
// which also rolls back the group's open work. Log checks often start at a remembered length, so
// that text written earlier cannot satisfy them. This helper counts matches that do not overlap
// and needs a part that is not empty.
size_t occurrences(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class Sessions : public InformixTest {};

TEST_F(Sessions, ALogonWrittenAsThisMachineBackslashTheUserConnects) {
    connect("inf_init:02000\n");
    // A transaction begun and committed shows that the session can work, beyond the logon having
    // returned.
    EXPECT_EQ(end(D_START_TRANS), 0);
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
}

TEST_F(Sessions, WithoutATransactionACommitOrAnAbortSendsNothing) {
    connect();
    // The commit stands before and after the abort, so each is also tried once the other has found
    // nothing to end.
    for (const TransactionCommand command : {D_READONLY, D_COMMIT, D_ABORT, D_COMMIT}) {
        EXPECT_EQ(end(command), 0) << static_cast<int>(command) << environment.logs();
    }
}

// The parameter is the SQLCODE that the commit is made to return.
class FailedCommits : public InformixTest, public testing::WithParamInterface<int32_t> {};

TEST_P(FailedCommits, KeepTheTransactionForTheAbortThatFollows) {
    connect("dbslog:01400\ndbslog_name:" + environment.path("ends.log") + "\n");
    // Calls the layer directly to see its bare result, 0 or -1.
    const auto run = [&](TransactionCommand command) {
        return dbs_layer().exec_session(session(), transaction_command_word(command));
    };
    ASSERT_EQ(run(D_START_TRANS), 0);
    {
        // Only this one commit is refused; the block ends before the abort, whose rollback reaches
        // the database.
        const FailingCall<&EsqlCalls::esql_commit_work> refused({GetParam()});
        EXPECT_EQ(run(D_COMMIT), -1);
        EXPECT_THAT(environment.read("ends.log"), HasSubstr("EXECUTE DB TRANS ERROR " + std::to_string(GetParam())));
    }
    // The flag has to survive the failed commit: were it cleared, the abort would find no
    // transaction and send no rollback, leaving the work open in the database.
    EXPECT_TRUE(static_cast<const inf_session&>(*session().layer_data).open_transaction);
    const size_t before = environment.read("ends.log").size();
    EXPECT_EQ(run(D_ABORT), 0) << environment.logs();
    EXPECT_THAT(environment.read("ends.log").substr(before), HasSubstr("SQL> rollback work;\n"));
    EXPECT_EQ(run(D_START_TRANS), 0) << "the transaction has ended" << environment.logs();
    EXPECT_EQ(run(D_COMMIT), 0) << environment.logs();
}

// A refusal, and the SQLCODE 100 of a statement that found no work.
INSTANTIATE_TEST_SUITE_P(Sessions, FailedCommits, testing::Values(-255, 100));

TEST_F(Sessions, ALockTimeOutOfNoneSetsNoLockModeAndAnyOtherSetsItsOwn) {
    connect("infenv_lock_timeout:0\ndbslog:01400\ndbslog_name:" + environment.path("logons.log") + "\n");
    EXPECT_THAT(environment.read("logons.log"), Not(HasSubstr("set lock mode"))) << "the server's own mode stays";
    // Changed after the first logon, the value takes effect with the next one, because the lock
    // mode is set for each session as it is opened.
    inf_resources().infenv_lock_timeout = 4;
    open_session("second");
    EXPECT_THAT(environment.read("logons.log"), HasSubstr("SQL> set lock mode to wait 4;\n"));
}

TEST_F(Sessions, TheGroupBeginsItsWorkOnceEndsItOnceAndRunsItsOtherStatementsInIt) {
    connect("dbslog:01400\ndbslog_name:" + environment.path("group.log") + "\n");
    const inf_session& own = static_cast<const inf_session&>(*session().layer_data);
    const inf_server& server = *inf_server_state();
    const size_t before = environment.read("group.log").size();  // the group's table of one row was made
    EXPECT_EQ(server.group.name, inf_accounts().group.name) << "the group's logon is remembered";
    EXPECT_EQ(server.group.password, inf_accounts().group.password);
    EXPECT_FALSE(server.group.name.empty());
    // No work is open yet, so this succeeds without a statement; the counts at the end include no
    // rollback for it.
    EXPECT_EQ(inf_group_command(StatementCode::kRollbackWork, own), 0) << "nothing to roll back";
    EXPECT_EQ(server.current, 1) << "the group's connection stays current";
    EXPECT_EQ(inf_group_command(StatementCode::kBeginWork, own), 0);
    EXPECT_EQ(inf_group_command(StatementCode::kBeginWork, own), 0) << "a second one is skipped";
    EXPECT_EQ(inf_group_command(StatementCode::kLockWait, own, {.number = 3}), 0);
    EXPECT_TRUE(server.flags & kInfGroupTransaction) << "a statement of the work leaves it open";
    EXPECT_EQ(inf_group_command(StatementCode::kCommitWork, own), 0);
    EXPECT_FALSE(server.flags & kInfGroupTransaction);
    EXPECT_EQ(inf_group_command(StatementCode::kCommitWork, own), 0) << "skipped";

    // The table is described to the driver but never created, so the DROP reaches the database and
    // fails there.
    ASSERT_TRUE(dbs_handle_ddinfo(describe("tcnot001", {{"key", QDM_LONG}})));
    const dbs_dd& missing = *dbs_dd_get("tcnot001", 100);
    EXPECT_EQ(inf_group_command(StatementCode::kDropTable, own, {.dd = &missing}), -1);
    EXPECT_EQ(dbs_errno, E_QDM_NO_TABLE);
    // Without a table there is no statement to build, so the command is refused with a different
    // error from that of a table that does not exist.
    EXPECT_EQ(inf_group_command(StatementCode::kCountRows, own), -1) << "a table is needed";
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);

    // Both the session and the group now have work open, and the single abort below must end both.
    EXPECT_EQ(end(D_START_TRANS), 0);
    EXPECT_EQ(inf_group_command(StatementCode::kBeginWork, own), 0);
    EXPECT_EQ(dbs_layer().exec_session(session(), transaction_command_word(D_ABORT)), 0)
        << "the group's work is rolled back with the session's";
    EXPECT_FALSE(server.flags & kInfGroupTransaction);
    const std::string log = environment.read("group.log").substr(before);
    // The begins are the group's two and the session's one; the second begin in a row was skipped
    // and left no line. The only commit is the group's, and the two rollbacks both come from the
    // abort.
    EXPECT_EQ(occurrences(log, "SQL> begin work;\n"), 3u) << "two of the group's and the session's";
    EXPECT_EQ(occurrences(log, "SQL> commit work;\n"), 1u);
    EXPECT_EQ(occurrences(log, "SQL> rollback work;\n"), 2u);
    EXPECT_THAT(log, HasSubstr("SQL> set lock mode to wait 3;\n"));
    EXPECT_THAT(log, HasSubstr("SQL> drop table \"tarv\".ttcnot001100;\n"));
    EXPECT_THAT(log, HasSubstr(" opr 3\n"));
    EXPECT_THAT(log, HasSubstr("EXECUTE IMMEDIATE ERROR "));

    // Nothing is open on either side now, yet the abort succeeds and still leaves the trace of its
    // call to the group.
    const size_t aborted = environment.read("group.log").size();
    EXPECT_EQ(dbs_layer().exec_session(session(), transaction_command_word(D_ABORT)), 0);
    EXPECT_THAT(environment.read("group.log").substr(aborted), HasSubstr(" opr 3\n"))
        << "an abort asks the group's connection for its rollback whenever it is made";
}

}  // namespace
}  // namespace tarv::driver::test
