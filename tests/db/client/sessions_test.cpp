/*
 * Runs the client's session layer against scripted drivers, separate processes that note their
 * requests and misbehave as the words of their server specification say. A test logs on, starts a
 * transaction, opens a cursor and compares requests() with the exact order expected. Each call of
 * requests() returns what was noted since the last one, so a bare call discards the lines of the
 * preparation. In a specification | separates servers that are tried in turn, and & separates
 * mirrors that are used together.
 */
#include "db/client/sessions.h"

#include "db/client/fixture.h"
#include "db/client/requests.h"
#include "db/client/resources.h"
#include "db/client/server_settings.h"
#include "db/client/table_requests.h"
#include "db/client/transaction_commands.h"
#include "db/client/update_buffer.h"
#include "db/common/debug.h"
#include "env/settings/variables.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using Sessions = ClientFixture;
using TableRequests = ClientFixture;

/// The failure's number, or 0.
int32_t run(dbc_cursor& cursor, TableCommand command, int32_t argument = 0) {
    // The driver's answer is written back into the argument, here a by-value copy, so it is lost;
    // a test that needs it calls c_exe_tbl_cntr itself.
    return c_exe_tbl_cntr(cursor, table_command_word(command), argument).error();
}

TEST_F(Sessions, AServerIsToldEverythingBeforeItsFirstSession) {
    // This line leads company 100 to the physical company 200 and is the one mapping counted in
    // "maps 1".
    environment.write("lib/compnr6.2", "tc:200:100\n");
    c_add_server_setting("DBSLOG=1");
    log_on("db2(a)");
    const dbc_cursor* cursor = open(start());
    ASSERT_TRUE(cursor) << environment.logs();
    EXPECT_EQ(cursor->state->phys_compnr, 200);
    EXPECT_EQ(qdm_logoff(), 0);
    EXPECT_EQ(requests(), "a DBSLOG=1; a attach; a roles 0; a maps 1; a open main; a close 1; a detach");
}

TEST_F(Sessions, AServerThatDoesNotFitIsDetachedAndTheNextOneTried) {
    log_on("db2(a,protocol)|db2(b,unicode)|db2(c,permission)|db2(d)");
    ASSERT_TRUE(open(start()));
    // A server is dropped at the first step it fails: a and b on their answer to the attach, c
    // when it refuses the roles. Each gets its detach before the next one starts.
    EXPECT_EQ(requests(),
              "a attach; a detach; b attach; b detach; c attach; c roles 0; c detach; "
              "d attach; d roles 0; d maps 0; d open main");
    EXPECT_THAT(environment.logs(), HasSubstr("Incompatible TssMode for server db2"));
}

TEST_F(Sessions, ADriverOfAnotherProtocolIsAskedForBothItsTextsAndDetached) {
    // The driver reads this file as it starts, so it must exist before the first open; the words
    // of a specification would arrive too late for the version question.
    environment.write("tmp/early_script", "old\n");
    log_on("db2(a)");
    EXPECT_FALSE(open(start()));
    EXPECT_EQ(qdm_errno, E_QDM_WRONG_VERSION);
    EXPECT_EQ(c_driver_version(), "unknown, probably 7.1 or older");
    EXPECT_EQ(c_driver_ident_q(), "text q");
    // The driver signs as "audit" until a specification reaches it, and here none does.
    EXPECT_EQ(requests(), "audit inquire p; audit inquire q; audit detach");
}

TEST_F(Sessions, AServerThatRefusesItsFirstSessionIsDetachedAndTheNextOneTriedUnlessTheDetachFails) {
    log_on("db2(a,no_session,no_detach)|db2(b)", "tccom:*:db2(c,no_session)|db2(d)\n");
    dbc_transaction& transaction = start("one");
    ASSERT_TRUE(open(transaction, "tccom001"));
    EXPECT_EQ(requests(),
              "c attach; c roles 0; c maps 0; c open one; c detach; d attach; d roles 0; d maps 0; d open one");
    EXPECT_FALSE(open(transaction, "tcsls001"));
    // This is the error of the detach, not the E_QDM_NO_RESOURCE of the refused session, and b is
    // not started.
    EXPECT_EQ(qdm_errno, E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(requests(), "a attach; a roles 0; a maps 0; a open one; a detach");
    EXPECT_EQ(c_count_servers(), 1);
}

TEST_F(Sessions, ALogoffClosesTheNewestTransactionFirst) {
    log_on("db2(a)");
    ASSERT_TRUE(open(start("first")));
    ASSERT_TRUE(open(start("second")));
    requests();
    EXPECT_EQ(qdm_logoff(), 0);
    EXPECT_EQ(requests(), "a close 2; a close 1; a detach");
}

TEST_F(Sessions, ADriverThatRefusesItsDetachStaysAttachedAndIsAskedAgain) {
    log_on("db2(a,no_detach)");
    ASSERT_TRUE(open(start()));
    requests();
    EXPECT_EQ(qdm_logoff(), -1);
    EXPECT_EQ(qdm_errno, E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(c_count_servers(), 1);
    // The session was closed at the first attempt, so the second sends just the detach.
    EXPECT_EQ(qdm_logoff(), -1);
    EXPECT_EQ(requests(), "a close 1; a detach; a detach");
}

TEST_F(Sessions, WithoutAServerTheFirstErrorCounts) {
    // Both servers fail, and the error of a is kept: the later failure does not replace it.
    log_on("db2(a,protocol)|oracle");
    EXPECT_FALSE(open(start()));
    EXPECT_EQ(qdm_errno, E_QDM_WRONG_VERSION);
    EXPECT_EQ(c_count_servers(), 0);
}

TEST_F(Sessions, AnEndedTransactionIsTakenOverWithItsSessions) {
    log_on("db2(a)");
    open(start("one"));
    open(start("two"));
    requests();
    ASSERT_EQ(c_end_transaction(1) + c_end_transaction(2), 0);
    EXPECT_EQ(c_end_transaction(2), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BAD_SESSION);

    EXPECT_EQ(qdm_start_session("one"), 1) << "by its name, before the newer one";
    ASSERT_EQ(c_end_transaction(1), 0);
    EXPECT_EQ(qdm_start_session("two"), 2);
    // Transaction 2 is taken, so the free 1 is used under the new name. Its session stays open,
    // which is why the driver sees a rename and no close or open.
    EXPECT_EQ(qdm_start_session("two"), 1);
    EXPECT_EQ(requests(), "a rename two");
    open(start("three"));
    EXPECT_EQ(c_count_servers(), 2) << "a scripted driver takes two sessions";

    // Ids 1 to 3 are in use; the rest are handed out in order, and when they run out the answer is
    // 0, which is not a valid id.
    for (int id = 4; id <= kMaxTransactions; ++id) ASSERT_EQ(qdm_start_session("many"), id);
    EXPECT_EQ(qdm_start_session("many"), 0);
    EXPECT_EQ(qdm_errno, E_QDM_NO_RESOURCE);
}

TEST_F(Sessions, ALongNameIsKeptAsItsFirstFifteenCharactersAndFindsItsTransactionAgain) {
    log_on("db2(a)");
    const int32_t lower = qdm_start_session("other");
    const int32_t id = qdm_start_session("vekta(a_long_session_name)");
    EXPECT_EQ(c_find_transaction(id)->name, "vekta(a_long_se");
    ASSERT_TRUE(open(*c_find_transaction(id)));
    EXPECT_THAT(requests(), testing::EndsWith("a open vekta(a_long_s")) << "a driver is told fourteen of them";
    ASSERT_EQ(c_end_transaction(lower) + c_end_transaction(id), 0);
    // The search must cut the name as well; the full name would not match the fifteen characters
    // kept.
    EXPECT_EQ(qdm_start_session("vekta(a_long_session_name)"), id) << "by its name, before the lower free one";
}

TEST_F(Sessions, ALogoffForgetsTheTransactionsButNotTheIdsInUse) {
    log_on("db2(a)");
    const int32_t id = qdm_start_session("one");
    ASSERT_EQ(c_set_transaction_timeout(id, 5), 0);
    ASSERT_TRUE(open(*c_find_transaction(id)));
    ASSERT_EQ(qdm_logoff(), 0);
    const dbc_transaction* const transaction = c_find_transaction(id);
    ASSERT_TRUE(transaction) << "the id is still in use";
    EXPECT_EQ(transaction->name, "");
    EXPECT_EQ(c_get_transaction_timeout(id), 0);
    EXPECT_EQ(qdm_start_session("one"), id + 1);
}

TEST_F(Sessions, ACommandOnAnEndedTransactionHasNothingToDoAndAnUnknownIdIsRefused) {
    log_on("db2(a)");
    open(start("one"));
    ASSERT_EQ(c_end_transaction(1), 0);
    requests();
    for (const int command : {D_COMMIT, D_ABORT, D_FLUSH}) {
        // A marker: the 0 found afterwards proves that the command reset the number itself.
        qdm_errno = 999;
        EXPECT_EQ(c_exec_flags(command, 1), 0) << command;
        EXPECT_EQ(qdm_errno, 0) << command;
    }
    EXPECT_EQ(c_ex_fet_check_transaction(1), 0);
    std::string name = "renamed";
    EXPECT_TRUE(c_exe_session_all(1, name));
    EXPECT_EQ(requests(), "");
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("Invalid transaction id 1 specified.")));

    // Unlike 1, which was started and ended, these ids were not handed out.
    for (const int32_t id : {0, 2, 256}) {
        EXPECT_EQ(c_exec_flags(D_COMMIT, id), -1) << id;
        EXPECT_EQ(qdm_errno, E_QDM_BAD_SESSION) << id;
        EXPECT_EQ(c_ex_fet_check_transaction(id), -1) << id;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Invalid transaction id 256 specified."));
}

TEST_F(Sessions, TheSweepRemovesOnlyWhatHasBeenIdleLongEnough) {
    log_on("db2(a)");
    dbc_cursor& cursor = *open(start());
    requests();
    const auto sweep = [&](int times) {
        while (times-- > 0) EXPECT_EQ(c_remove_sessions(), 0);
        return requests();
    };
    EXPECT_EQ(sweep(5), "");
    dbc_session_table& table = *cursor.session_table;
    table.modified = true;
    ASSERT_TRUE(qdm_close(cursor));
    EXPECT_EQ(sweep(5), "");
    // With the cursor closed, modified was what held the session. Now the idle sweeps count: the
    // first does nothing, the session is closed by the third, and the fourth detaches the driver.
    table.modified = false;
    EXPECT_EQ(sweep(1), "");
    EXPECT_EQ(sweep(2), "a close 1");
    EXPECT_EQ(sweep(1), "a detach");
}

TEST_F(Sessions, ALostDriverEndsTheProcess) {
    log_on("db2(a,dies)");
    // The statement runs in a child process. The empty pattern accepts any output, so the reason
    // is looked up in the log.
    EXPECT_EXIT(static_cast<void>(c_exe_db_cntr(open(start())->session(), D_COMMIT)), testing::ExitedWithCode(1), "");
    EXPECT_THAT(environment.logs(), HasSubstr("Detected server disconnection"));
}

TEST_F(Sessions, ADriverLostWhileACommitIsAbortedIsLoggedWithTheFailureOfTheCommit) {
    log_on("db2(a,update,dies)");
    // The refused flush turns the commit into an abort, and the driver is lost on that.
    const auto commit = [] {
        dbc_transaction& transaction = start();
        dbc_cursor& cursor = *open(transaction);
        std::string row(as_text(cursor.table().default_row));
        put_text(cursor.table().primary_key_column->place(row), "c1");
        // kLater keeps the insert in the buffer, so the driver first meets it at the commit. It
        // refuses the flush because of "update" and exits on the abort because of "dies".
        static_cast<void>(c_buffer_update(cursor, kActionInsert, 0, row, Flush::kLater));
        c_exec_flags(D_COMMIT, transaction.trans_id);
    };
    EXPECT_EXIT(commit(), testing::ExitedWithCode(1), "");
    const std::string logs = environment.logs();
    for (const char* keyword : {"keyword: IPC", "keyword: server_death"}) {
        const size_t message = logs.find(keyword);
        ASSERT_NE(message, std::string::npos) << keyword << '\n' << logs;
        // Takes the first number logged after the keyword, so it belongs to that message. It must
        // be the 520 of the commit, not a number for the lost connection.
        const size_t head = logs.find("qdm_errno ", message);
        EXPECT_EQ(logs.substr(head, logs.find('\n', head) - head), "qdm_errno 520 (Error during buffered updates)")
            << keyword;
    }
}

TEST_F(Sessions, AServerThatIsOutOfStepIsAskedNothingMore) {
    log_on("db2(a)");
    dbc_session& session = open(start())->session();
    requests();
    int32_t view_id = 0;
    // Both steps of the exchange fail, after which the stream cannot be relied on. The commit is
    // then refused without being sent, and the logoff succeeds without a close or a detach.
    const auto fails = [](al_stream&) { return false; };
    EXPECT_EQ(c_sql_view_message(session, nullptr, view_id, fails, fails), -1);
    EXPECT_EQ(c_exe_db_cntr(session, D_COMMIT).error(), E_QDM_CONNECTION_LOST);
    EXPECT_EQ(qdm_logoff(), 0);
    EXPECT_EQ(requests(), "");
}

TEST_F(Sessions, AServerInfoNamesOnlyAServerThatIsThere) {
    log_on("db2(a)&db2(b,create_table)");
    ASSERT_TRUE(open(start()));
    EXPECT_EQ(c_server_info(1, kServerInfoName), "db2");
    EXPECT_EQ(c_server_info(1, kServerInfoSpecification), "a") << "the mirrors are attached from the last";
    EXPECT_EQ(c_server_info(2, kServerInfoSpecification), "b,create_table");
    // Servers are numbered from 1, so with two of them 0 and 3 lie just outside.
    for (const int n : {0, 3}) {
        qdm_errno = 0;
        EXPECT_EQ(c_server_info(n, kServerInfoName), std::nullopt) << n;
        EXPECT_EQ(qdm_errno, E_QDM_NO_SERVER) << n;
    }
}

TEST_F(Sessions, ResourcesComeFromFilesAndVariablesAndSomeMayChange) {
    // The user's file replaces 7 by 9 and the variable replaces 04 by 0100, while ssts_set_rows
    // keeps its 8 because nothing overrides it.
    environment.write("lib/defaults/db_resource", "rds_full:7\nssts_set_rows:8\nqdm_debug:04\n");
    environment.write("lib/mine", "rds_full:9\n");
    al_setenv("USR_DBC_RES", "lib/mine");
    al_setenv("QDM_DEBUG", "0100");
    log_on("db2(a)");
    EXPECT_EQ(db_resources().rds_full, 9);
    EXPECT_EQ(db_resources().ssts_set_rows, 8);
    EXPECT_EQ(db_resources().tarv_sql_cacherows, -1);
    EXPECT_EQ(qdm_debug, 0100);

    // The plus adds to the value, in octal 0100 + 010 = 0110, and the variable follows. RDS_FULL
    // may not change while running, so its 9 stays.
    EXPECT_EQ(dbc_update_resources("QDM_DEBUG+010"), 0);
    EXPECT_EQ(al_getenv("QDM_DEBUG"), "0110");
    dbc_update_resources("RDS_FULL=1");
    EXPECT_EQ(db_resources().rds_full, 9);

    EXPECT_EQ(dbc_on_resource_change("rds_fuller", [] {}), -1);
    EXPECT_EQ(qdm_errno, E_QDM_ILLEGAL_STATE);
}

TEST_F(TableRequests, MirrorsAreAllLockedBeforeOneIsDropped) {
    log_on("db2(a)&db2(b):Y");
    dbc_cursor& cursor = *open(start());
    // The driver answers with its argument plus one. The request also brings the dictionary to
    // both mirrors, so the list below starts with the locks.
    int32_t count = 41;
    ASSERT_EQ(c_exe_tbl_cntr(cursor, table_command_word(T_NRROWS), count).error(), 0);
    EXPECT_EQ(count, 42);
    requests();
    // With both locks taken before the first drop, a mirror that refuses its lock stops the
    // command while the tables are still there.
    EXPECT_EQ(run(cursor, T_DRTBL), 0);
    EXPECT_EQ(requests(),
              "a lock_table 1; b lock_table 1; audit dd tccom001; audit drop_table 0; a drop_table 0; b drop_table 0");
}

TEST_F(TableRequests, TheTraceShowsTheMirrorsLocksArgumentSignedAndTheCommandsUnsigned) {
    log_on("db2(a)&db2(b)");
    dbc_cursor& cursor = *open(start());
    int32_t argument = -1;
    qdm_debug = kQdmDebugRequests;
    testing::internal::CaptureStderr();
    // The -1 is traced as 2^32 - 1 = 4294967295. The lock has an argument of its own, 2 for a
    // clear and 1 for a drop.
    const DbStatus locked = c_exe_tbl_cntr(cursor, table_command_word(T_CLTBL), argument);
    const std::string trace = testing::internal::GetCapturedStderr();
    qdm_debug = 0;
    ASSERT_TRUE(locked) << trace;
    EXPECT_THAT(trace, HasSubstr("(tccom001100) action lock_table arg 2\n"));
    EXPECT_THAT(trace, HasSubstr("(tccom001100) action clear_table arg 4294967295\n"));
    EXPECT_THAT(trace, testing::Not(HasSubstr("arg -1")));
}

TEST_F(TableRequests, AFailureOnAMirrorIsUndoneOnTheOthers) {
    log_on("db2(a)&db2(b,create_table,lock_table)");
    dbc_cursor& cursor = *open(start());
    requests();
    EXPECT_EQ(run(cursor, T_CRTBL), E_QDM_DATABASE_FULL);
    // The create succeeded on a and failed on b, so a alone has a table to drop.
    EXPECT_EQ(requests(), "a dd tccom001; a create_table 0; b dd tccom001; b create_table 0; a drop_table 0");
    EXPECT_EQ(run(cursor, T_CLTBL), E_QDM_DATABASE_FULL);
    // Here b fails at its lock, before anything is cleared, so an abort on a is enough.
    EXPECT_EQ(requests(), "a lock_table 2; b lock_table 2; a abort_trans");
}

TEST_F(TableRequests, ADriverCannotAskForADictionaryForever) {
    log_on("db2(a,forgetful)");
    // The driver forgets each dictionary it gets and asks again, so the client must limit its
    // attempts and return the error.
    EXPECT_EQ(run(*open(start()), T_NRROWS), E_QDM_NO_DD);
}

TEST_F(TableRequests, AReadThatBringsADictionaryFirstSendsItsRecordAgain) {
    log_on("db2(a)");
    dbc_cursor& cursor = *open(start(), "tccom002");
    std::string row(as_text(cursor.table().default_row));
    row.replace(0, 3, "key");
    requests();
    // The first answer carries no row. The record must survive it, since the second read sends the
    // same key.
    EXPECT_EQ(c_exe_row_cntr(cursor, READ_EQ, row).error(), 0);
    EXPECT_EQ(requests(), "a read key; a dd tccom002; a read key");
    // The driver turns blanks into stars; the last six bytes hold no blank and come back
    // unchanged.
    EXPECT_EQ(row, "key" + std::string(33, '*') + std::string("\0\0\0\0\xFF\xFF", 6));
}

TEST_F(TableRequests, AReadAnsweredWithoutARowFindsNone) {
    log_on("db2(a)");
    dbc_cursor& cursor = *open(start(), "tccom002");
    std::string row(as_text(cursor.table().default_row));
    row.replace(0, 4, "none");
    const std::string key = row;
    // Success without a row becomes E_QDM_NO_RECORD, and the caller's record keeps its key.
    EXPECT_EQ(c_exe_row_cntr(cursor, READ_EQ, row).error(), E_QDM_NO_RECORD);
    EXPECT_EQ(row, key);
}

TEST_F(TableRequests, ARowThatDoesNotFitIsRefused) {
    log_on("db2(a)&db2(b,overflows)");
    std::vector<dbc_cursor>& copies = open(start(), "tccom002")->state->cursors;
    std::string row(as_text(copies[0].table().default_row));
    // Here b doubles each blank: 36 become 72 stars, and with the other 6 bytes the answer has 78
    // bytes for a record of 42. The refusal leaves the row fit for the read on a.
    EXPECT_EQ(c_exe_row_cntr(copies[1], READ_EQ, row).error(), E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(c_exe_row_cntr(copies[0], READ_EQ, row).error(), 0);
    EXPECT_EQ(row, std::string(36, '*') + std::string("\0\0\0\0\xFF\xFF", 6));
}

}  // namespace
}  // namespace tarv
