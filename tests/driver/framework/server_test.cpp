#include "driver/framework/server/server.h"

#include <filesystem>

#include "driver/common/command_names.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/driver_test.h"
#include "driver/framework/server/admin_commands.h"
#include "driver/framework/server/blob_requests.h"
#include "driver/framework/server/dispatch.h"
#include "driver/framework/server/query_monitor.h"
#include "driver/framework/server/transaction.h"
#include "driver/framework/sql/cursor_calls.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/tools_version.h"
#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "env/trace/trace_log.h"
#include "ipc/combo.h"
#include "ipc/shared_memory.h"
#include "memory/report.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using namespace std::string_literals;

class Server : public DriverTest {
protected:
    ExeTblCntrAnswer act(TableCommand code, int32_t argument = 0) {
        return call(ExeTblCntrRequest{s_id, "tccom001", 100, table_command_word(code), argument});
    }

    ExeBlobRequest blob_request(BlobAction action, std::string data, const char* column = "pict") const {
        return {.s_id = s_id,
                .action = action,
                .table = "tccom001",
                .column = column,
                .compnr = 100,
                .offset = 1,
                .size = static_cast<int32_t>(data.size()),
                .uuid = std::string(22, 'u'),
                .data = data};
    }
};

TEST_F(Server, AnswersAnAttachWithItsLimits) {
    environment.write("lib/defaults/db_resource", "qdm_max_sessions:5\n");
    const AttServerAnswer answer = call(attach_request());
    EXPECT_EQ(std::tuple(answer.retval, answer.max_sessions, answer.level, answer.max_session_schedule),
              std::tuple(519, 5, 0xc1u, 3));
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, 519);

    AttServerRequest old_client = attach_request();
    old_client.sql_protocol = 9;
    EXPECT_EQ(call(old_client).retval, 511);
    EXPECT_THAT(environment.logs(), HasSubstr("versions of client (9) and server (10)"));
}

TEST(ServerAttach, AdoptsTheFirstToolsVersionThatItKnows) {
    const tarv::test::Environment environment;
    in_own_process([&] {
        start_driver_program();
        dbs_set_layer(std::make_unique<RecordingLayer>());
        AttServerRequest request = AttachedDriver::attach_request();
        for (const auto& [version, retval] : {std::pair("tools", E_QDM_CONFIG),
                                              {"da7.3_d", E_QDM_BAD_COMPNR},
                                              {"tools", E_QDM_BAD_COMPNR},
                                              {"du7.6_r", E_QDM_BAD_COMPNR}}) {
            request.tools_version = version;
            EXPECT_EQ(AttachedDriver::call(request).retval, retval) << version;
        }
        EXPECT_TRUE(al_dt_version_flag2());
        EXPECT_FALSE(al_dt_version_flag3());
        EXPECT_THAT(environment.logs(), HasSubstr("Can not set karnet mode belonging to tools version 'tools'"));
        dbs_detach_server();
    });
}

TEST(ServerCheckpoints, MarkEachRequestWithItsTypeAndReturnValueOnlyWhenAskedFor) {
    in_own_process([] {
        for (const bool asked : {false, true}) {
            const tarv::test::Environment environment;
            al_setenv("CHKPNT", asked ? "1" : "");
            al_setenv("CHKPNT_FILE", environment.path("chkpnt"));
            start_driver_program();
            dbs_set_layer(std::make_unique<RecordingLayer>());
            dbs_set_checkpoint_name("db.7");
            AttachedDriver::call(ExeSystemRequest{5, "\0\0\4\0"s});
            AttachedDriver::call(ExeSystemRequest{9, "\0\0\0f"s});
            if (asked) {
                EXPECT_THAT(environment.read("chkpnt"),
                            testing::ContainsRegex(":001:[0-9.:]*:db.7:DBS request type  7: retval = 511\n"
                                                   "[0-9.:]*:001:[0-9.:]*:db.7:DBS request type  7: retval = 0\n$"));
            } else {
                EXPECT_FALSE(std::filesystem::exists(environment.path("chkpnt")));
            }
            al_setenv("CHKPNT", "");
            al_setenv("CHKPNT_FILE", "");
        }
    });
}

TEST(ServerAttach, AnAuditServerCannotDoWithoutSharedMemory) {
    const tarv::test::Environment environment;
    start_driver_program();
    dbs_set_layer(std::make_unique<RecordingLayer>(kLevelAuditServer));
    AttServerRequest old_client = AttachedDriver::attach_request();
    old_client.sql_protocol = 9;
    EXPECT_EQ(AttachedDriver::call(old_client).retval, E_QDM_NO_SHARED_MEMORY) << "the shared memory comes first";
    EXPECT_EQ(AttachedDriver::call(AttachedDriver::attach_request()).retval, E_QDM_NO_SHARED_MEMORY);
    EXPECT_THAT(environment.logs(), HasSubstr("Cannot access shared memory for this QRV (errno "));
    EXPECT_EQ(AttachedDriver::call(AttSessionRequest{"main"}).retval, E_QDM_NO_SERVER);
}

/// Whether the file came before the deadline.
bool comes(const std::string& path) {
    const auto deadline = platform::monotonic_time() + std::chrono::seconds(60);
    while (!platform::file_exists(path) && platform::monotonic_time() < deadline) {
        platform::sleep_for(std::chrono::milliseconds(1));
    }
    return platform::file_exists(path);
}

TEST(ServerAttach, InProcessTakesTheSharedMemoryOfItsHostAsItStands) {
    const tarv::test::Environment environment;
    start_driver_program();
    IpcDirSetCombo(nullptr, nullptr, nullptr, nullptr, nullptr);
    dbs_set_layer(std::make_unique<RecordingLayer>());

    // Another process holds the segment; the host runs without it, as one in install mode does.
    const std::string made = environment.path("made"), done = environment.path("done");
    tarv::test::ForkedProcess server([&] {
        // At an address that the other process leaves free, as the segment's server maps it.
        if (!shm_create(1 << 20, 1, reinterpret_cast<void*>(uintptr_t{0x30000000}), nullptr)) return 1;
        environment.write("made", "");
        const bool told = comes(done);
        return shm_remove() == 0 && told ? 0 : 2;
    });
    ASSERT_TRUE(comes(made));
    EXPECT_EQ(AttachedDriver::call(AttachedDriver::attach_request()).retval, E_QDM_BAD_COMPNR);
    EXPECT_TRUE(shm_is_detached()) << "the driver attached its host to the segment";
    EXPECT_EQ(AttachedDriver::call(DetServerRequest{}).retval, 0);
    environment.write("done", "");
    EXPECT_EQ(server.wait(), 0);

    ASSERT_TRUE(shm_create(1 << 20, 1, nullptr, nullptr));
    EXPECT_EQ(AttachedDriver::call(AttachedDriver::attach_request()).retval, E_QDM_BAD_COMPNR);
    EXPECT_EQ(shm_link_count(), 2) << "the driver takes a link of its host's";
    EXPECT_EQ(AttachedDriver::call(DetServerRequest{}).retval, 0);
    EXPECT_EQ(shm_link_count(), 1);
    EXPECT_EQ(shm_remove(), 0);
}

TEST(ServerAttach, RefusesDataLanguagesThatCouldNotBeRead) {
    const tarv::test::Environment environment;
    start_driver_program();
    dbs_set_layer(std::make_unique<RecordingLayer>());
    using Languages = std::vector<AttServerRequest::Language>;
    for (const Languages& languages :
         {Languages{{"en", 'a'}}, Languages{{"en", 'b'}, {"nl", 'b'}}, Languages{{"en", 'b'}, {"EN", 'a'}},
          Languages{{"und", 'b'}}, Languages{{"e\nn", 'b'}}, Languages{{"en", '\n'}}, Languages{{"", 'b'}},
          Languages{{"nl", 'x'}}}) {
        AttServerRequest request = AttachedDriver::attach_request();
        request.languages = languages;
        EXPECT_EQ(AttachedDriver::call(request).retval, E_QDM_CONFIG_CORRUPT) << languages.front().code;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Data languages of the client refused: "));

    // However many the client sends, the check of the data languages judges them.
    AttServerRequest many = AttachedDriver::attach_request();
    many.languages = {{"en", 'b'}};
    const auto code = [](int i) { return formatted("q%c%c", 'a' + i / 26, 'a' + i % 26); };
    for (int i = 1; i < 255; ++i) many.languages.push_back({code(i), 'a'});
    std::string bytes = request_bytes(many);
    const size_t count = bytes.rfind(std::string("\0\0\0\xff", 4));
    ASSERT_NE(count, std::string::npos);
    bytes.replace(count, 4, std::string("\0\0\x01\x2c", 4));
    for (int i = 255; i < 300; ++i) bytes += code(i) + '\0' + 'a';
    const std::optional<std::string> answer = AttachedDriver::exchange(bytes);
    ASSERT_TRUE(answer) << "the conversation goes on";
    EXPECT_THAT(environment.logs(), HasSubstr("Data languages of the client refused: 300 available languages"));
    AttServerRequest request = AttachedDriver::attach_request();
    request.languages = {{"en", 'b'}, {"nl", 'a'}, {"de", 'x'}};
    EXPECT_EQ(AttachedDriver::call(request).retval, E_QDM_BAD_COMPNR) << "attached, and waiting for company maps";
    EXPECT_EQ(al_lang_count(), 2);
    dbs_detach_server();
}

TEST(IdTable, GivesTheLowestFreeIdAndFindsOnlyTheKindThatHoldsIt) {
    dbs_id_table ids;
    std::vector<dbs_session> sessions(129);
    for (dbs_session& session : sessions) session.id = ids.add(&session);
    EXPECT_EQ(sessions.back().id, 129);
    EXPECT_EQ(ids.release(5), 0);
    EXPECT_EQ(ids.release(5), 0);
    EXPECT_EQ(ids.release(200), 0) << "in the second block of 128";
    EXPECT_EQ(ids.release(257), 1) << "beyond the blocks";
    EXPECT_EQ(ids.release(0), 1);
    EXPECT_EQ(ids.find<dbs_session>(5), nullptr);
    dbs_session other;
    EXPECT_EQ(ids.add(&other), 5);
    EXPECT_EQ(ids.find<dbs_session>(5), &other);
    EXPECT_EQ(ids.add(&other), 130);
    EXPECT_EQ(ids.find<dbs_session>(129), &sessions.back());
    for (const int32_t id : {0, -1, 131}) EXPECT_EQ(ids.find<dbs_session>(id), nullptr) << id;
    EXPECT_EQ(ids.find<dbs_cursor>(129), nullptr);
    EXPECT_EQ(ids.find<qps_query>(129), nullptr);
}

struct UnicodeCase {
    const char* tools_version;
    bool layer_allows_unicode;
    const char* refusal;  // null when the attach is accepted
};

class UnicodeAttach : public testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeAttach, IsRefusedWhenTheToolsOrTheLayerDoNotAllowUnicode) {
    const auto& [tools_version, layer_allows_unicode, refusal] = GetParam();
    const tarv::test::Environment environment(tarv::test::Store::kUnicode);
    in_own_process([&] {
        start_driver_program();
        dbs_set_layer(std::make_unique<RecordingLayer>());
        if (layer_allows_unicode) dbs_properties().sql_flags |= kSqlSupportsUnicodeMode;
        AttServerRequest request = AttachedDriver::attach_request();
        request.tools_version = tools_version;
        const AttServerAnswer answer = AttachedDriver::call(request);
        if (!refusal) {
            EXPECT_EQ(std::tuple(answer.retval, answer.level), std::tuple(E_QDM_BAD_COMPNR, 0x2c1u))
                << environment.logs();
            EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("TssMode Unicode")));
        } else {
            EXPECT_EQ(answer.retval, E_QDM_CONFIG);
            EXPECT_THAT(environment.logs(), HasSubstr(refusal));
            EXPECT_EQ(AttachedDriver::call(AttSessionRequest{"main"}).retval, E_QDM_NO_SERVER) << "still detached";
            // The first client's tools decide for the process.
            request.tools_version = "du7.6_r";
            EXPECT_EQ(AttachedDriver::call(request).retval, E_QDM_CONFIG);
        }
        dbs_detach_server();
    });
}

INSTANTIATE_TEST_SUITE_P(
    ToolsVersions, UnicodeAttach,
    testing::Values(UnicodeCase{"da7.1_z", true, nullptr}, UnicodeCase{"Install", true, nullptr},
                    UnicodeCase{"da7.1_y", true, "Tools version 'da7.1_y' does not support TssMode Unicode\n"},
                    UnicodeCase{"tt7.0_c", true, "Tools version 'tt7.0_c' does not support TssMode Unicode\n"},
                    UnicodeCase{"ttK50", true, "Tools version 'ttK50' does not support TssMode Unicode\n"},
                    UnicodeCase{"du7.6_r", false, "This database driver does not support TssMode Unicode\n"}));

/// Answers each SQL message by its own packets, marked, so that whatever an earlier message left would show.
class EchoingAgent : public SqlAgent {
public:
    void handle_packets(std::string& packets) override { packets = "<" + packets + ">"; }
    void release_session(int32_t) override {}
    void release_server() override {}
};

TEST_F(Server, AnswersEachSqlMessageByItsOwnPacketsWhateverCameBefore) {
    EchoingAgent agent;
    SqlAgent* const before = std::exchange(dbs_get_server().sql_agent, &agent);
    for (const std::string& packets : {std::string(70000, 'a'), "b"s, ""s, std::string(300, 'c'), "\0d\0"s}) {
        EXPECT_EQ(call(SqlMessage{packets}).packets, "<" + packets + ">") << packets.size();
    }
    // A message cut short ends the conversation; the next one is read as the first.
    const std::string whole = request_bytes(SqlMessage{std::string(500, 'e')});
    EXPECT_FALSE(exchange(whole.substr(0, 200)));
    EXPECT_EQ(call(SqlMessage{"f"}).packets, "<f>");
    dbs_get_server().sql_agent = before;
}

TEST_F(Server, AFailedAttachLeavesItDetached) {
    layer->fail_next("attach_server", 514);
    EXPECT_EQ(call(attach_request()).retval, 514);
    EXPECT_THAT(layer->take_calls(), ElementsAre("close_session", "detach_server", "attach_server", "detach_server"));
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, 505);
}

TEST_F(Server, CarriesOutSystemCommands) {
    EXPECT_EQ(call(ExeSystemRequest{5, "\0\0\4\1"s}).retval, 0);
    EXPECT_EQ(call(ExeSystemRequest{5, "\0\0\4\0"s}).retval, 511);
    EXPECT_EQ(call(ExeSystemRequest{8, "short"}).retval, 102);
    EXPECT_EQ(call(ExeSystemRequest{6, "\x7f"}).retval, 102);
    EXPECT_EQ(call(ExeSystemRequest{9, "\0\0\0f"s}).text, "-.-");
    call(ExeSystemRequest{6, "\2dbA=1\1B=2"});
    call(ExeSystemRequest{1, "C=3\0"s});
    EXPECT_EQ(*al_getenv("A") + *al_getenv("B") + *al_getenv("C"), "123");
}

TEST_F(Server, LogsAndCountsCommandsOnceSwitchedOn) {
    environment.write("lib/defaults/db_resource", "dbslog_name:" + environment.path("dbs.log") +
                                                      "\nteststat:0\nteststat_name:" + environment.path("stat") + "\n");
    dbs_res_load();
    call(ExeSystemRequest{1, "DBSLOG=060"});
    call(ExeSystemRequest{1, "TESTSTAT=0"});
    load(describe("tccom001", {kKey}));
    layer->fail_next("T_NRROWS ttccom001100", 506);
    act(T_NRROWS);
    call(DetServerRequest{});
    EXPECT_THAT(
        environment.read("dbs.log"),
        testing::AllOf(HasSubstr("tarv [1]--------- T_NRROWS 0 on tccom001100 ------------\n\nError 506 NO_TABLE."),
                       HasSubstr("--------- D_ABORT on session")));
    EXPECT_THAT(environment.read("stat"),
                HasSubstr("NrRow\nCount           0         0         0         0         0         0         1\n"));
}

TEST_F(Server, AnswersAFailureWithoutAnErrorNumberAsAnInternalError) {
    ASSERT_EQ(dbs_session_begin(session()), 0);
    layer->fail_next("D_COMMIT", 0);
    EXPECT_EQ(command(D_COMMIT), 215);
    EXPECT_THAT(environment.logs(), HasSubstr("Msg type = 5 returned error without setting dbs_errno"));
}

TEST_F(Server, RefusesToNameASessionByAnotherCommandCode) {
    EXPECT_EQ(call(ExeSessionRequest{.s_id = s_id, .com_code = 3, .text = "other"}).retval, 215);
    EXPECT_THAT(environment.logs(), testing::AllOf(HasSubstr("Illegal com_code 3 for exec_session id 1."),
                                                   HasSubstr("Msg type = 6 returned error without setting dbs_errno")));
    EXPECT_EQ(session().name, "main");
}

TEST_F(Server, ASessionWithoutItsSingleRowTableIsAttachedAndItsClientNotTold) {
    layer->fail_next("create_single_row_table", 850);
    AttSessionAnswer answer;
    EXPECT_EQ(dbs_att_session(AttSessionRequest{"second"}, answer), 0);
    EXPECT_EQ(dbs_errno, 0) << "the failure is not the request's";
    EXPECT_NE(dbs_find_session(answer.s_id), nullptr);
    EXPECT_THAT(environment.logs(), HasSubstr("create_single_row_table failed (dbs_errno 850)"));
}

TEST_F(Server, AnswersWhatASuccessfulRequestLeftInTheErrorNumber) {
    ASSERT_EQ(dbs_session_begin(session()), 0);
    layer->warn_next("D_COMMIT", 850);
    EXPECT_EQ(command(D_COMMIT), 850);
    EXPECT_EQ(command(D_COMMIT), 0) << "cleared before each request";
    load(describe("tccom001", {kKey}));
    layer->warn_next("T_NRROWS ttccom001100", 506);
    const ExeTblCntrAnswer answer = act(T_NRROWS);
    EXPECT_EQ(std::pair(answer.retval, answer.argument), std::pair(506, RecordingLayer::kRowCount));
}

TEST_F(Server, ReportsTransactionsThatHeldTheirLocksTooLong) {
    al_setenv("DBSLOG_LOCK_PROF", "2");
    int64_t now = 1000;
    al_set_shared_clock([&]() -> std::optional<int64_t> { return now; });
    environment.write("lib/defaults/db_resource", "dbslog_name:" + environment.path("dbs.log") + "\n");
    dbs_res_load();
    call(ExeSystemRequest{1, "DBSLOG=0200000"});
    const dbs_dd& dd = load(describe("tccom001", {kKey}));
    for (const auto& [held, end] : {std::pair(1, D_COMMIT), {3, D_COMMIT}, {2, D_ABORT}}) {
        ASSERT_EQ(dbs_session_begin(session()), 0);
        dbs_note_lock(session(), dd);
        now += held;
        EXPECT_EQ(command(end), 0);
    }
    al_set_shared_clock([] { return std::optional<int64_t>(); });
    const std::string log = environment.read("dbs.log");
    EXPECT_THAT(log, HasSubstr(" tarv main tccom001100:Lock duration 3.000 sec:Committed\n"));
    EXPECT_THAT(log, HasSubstr(":Lock duration 2.000 sec:Aborted\n"));
    EXPECT_THAT(log, testing::Not(HasSubstr("1.000 sec")));
}

TEST_F(Server, ReusesTheConnectionOfADetachedSession) {
    ASSERT_EQ(dbs_session_begin(session()), 0);
    EXPECT_EQ(call(DetSessionRequest{s_id, 0}).retval, 0);
    EXPECT_EQ(command(D_COMMIT), 505);
    EXPECT_EQ(call(AttSessionRequest{"again"}).s_id, s_id);
    EXPECT_EQ(call(ExeSessionRequest{.s_id = s_id, .text = std::string(20, 'n')}).text, std::string(15, 'n'));
    EXPECT_EQ(call(DetSessionRequest{s_id}).retval, 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_START_TRANS", "D_ABORT", "close_session"));

    layer->fail_next("open_session", 540);
    EXPECT_EQ(call(AttSessionRequest{"refused"}).retval, 540);
    EXPECT_EQ(call(AttSessionRequest{"next"}).s_id, s_id);
}

TEST_F(Server, TakesNoOtherIdForThatOfASession) {
    load(describe("tccom001", {kKey}));
    const int32_t cursor_id = dbs_find_table(session(), "tccom001", 100, CursorUse::kRead)->id;
    for (const int32_t id : {cursor_id, 0, -1, 1000}) {
        EXPECT_EQ(call(DetSessionRequest{id}).retval, 505);
        EXPECT_EQ(call(ExeDbCntrRequest{id, transaction_command_word(D_COMMIT), {}}).retval, 505);
        EXPECT_EQ(call(DdInfoTableRequest{id, describe("tccom002", {kKey})}).retval, 505) << "refused, not ignored";
    }
    EXPECT_EQ(dbs_dd_find("tccom002", 100), nullptr);
}

TEST_F(Server, FollowsTheStateOfTheTransaction) {
    EXPECT_EQ(command(D_COMMIT), 0);
    EXPECT_THAT(layer->take_calls(), IsEmpty());
    dbs_session_begin(session());
    EXPECT_EQ(command(D_NOTACTIVE), 213);
    EXPECT_EQ(command(D_READONLY), 203);

    layer->fail_next("D_COMMIT", 850);
    EXPECT_EQ(command(D_COMMIT), 850);
    EXPECT_EQ(command(D_ABORT), 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_START_TRANS", "D_COMMIT", "D_ABORT"));

    load(describe("tccom001", {kKey}));
    EXPECT_EQ(command(D_READONLY), 0);
    EXPECT_EQ(act(T_CLTBL).retval, 204);
}

TEST_F(Server, ADetachEndsAtTheFirstSessionThatCannotBeRolledBack) {
    dbs_session_begin(session());
    const int32_t second = call(AttSessionRequest{"second"}).s_id;
    dbs_session_begin(*dbs_find_session(second));
    layer->take_calls();
    layer->fail_next("D_ABORT", 850);
    EXPECT_EQ(call(DetServerRequest{}).retval, 850);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_ABORT"));
    ASSERT_NE(dbs_find_session(second), nullptr) << "still attached, for the client to detach again";
    EXPECT_TRUE(dbs_find_session(second)->has(kSessionInTransaction));
    EXPECT_NE(dbs_find_session(s_id), nullptr);

    EXPECT_EQ(call(DetServerRequest{}).retval, 0);
    EXPECT_THAT(layer->take_calls(),
                ElementsAre("D_ABORT", "close_session", "D_ABORT", "close_session", "detach_server"));
    EXPECT_EQ(call(AttSessionRequest{"main"}).retval, 505) << "detached";
}

TEST_F(Server, ASessionThatCannotBeRolledBackStaysAttached) {
    dbs_session_begin(session());
    layer->take_calls();
    layer->fail_next("D_ABORT", 850);
    EXPECT_EQ(call(DetSessionRequest{s_id, DetSessionRequest::kClose}).retval, 850);
    ASSERT_NE(dbs_find_session(s_id), nullptr);
    EXPECT_TRUE(session().has(kSessionInTransaction));
    EXPECT_EQ(call(DetSessionRequest{s_id, DetSessionRequest::kClose}).retval, 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_ABORT", "D_ABORT", "close_session"));
    EXPECT_EQ(dbs_find_session(s_id), nullptr);
}

TEST_F(Server, KeepsAUsedCursorAttachedUntilTheCommit) {
    EXPECT_THAT(act(T_NRROWS).missing, ElementsAre(dd_missing_entry{"tccom001", 100}));
    const dbs_dd& dd = load(describe("tccom001", {kKey}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(act(T_NRROWS).argument, RecordingLayer::kRowCount);
    const dbs_table& table = session().tables.at(&dd);
    ASSERT_EQ(table.cursors.size(), 1u);
    EXPECT_TRUE(table.cursors[0]->has(kCursorAttached));
    command(D_COMMIT);
    EXPECT_FALSE(table.cursors[0]->has(kCursorAttached));

    // Nor does a transaction outlast the session that is detached for the next client.
    act(T_NRROWS);
    ASSERT_EQ(table.cursors[0]->status & (kCursorAttached | kCursorDetachDeferred),
              kCursorAttached | kCursorDetachDeferred);
    EXPECT_EQ(call(DetSessionRequest{s_id, 0}).retval, 0);
    EXPECT_EQ(table.cursors[0]->status & (kCursorAttached | kCursorUsedInTransaction), 0);
}

TEST_F(Server, VisitsTheTablesOfASessionByNameTheLastAddedFirst) {
    load(describe("tccom002", {kKey}));
    load(describe("tccom001", {kKey}));
    for (const auto& [table, compnr] : {std::pair("tccom001", 100), std::pair("tccom002", 100),
                                        std::pair("tccom001", 200), std::pair("tccom002", 100)}) {
        ASSERT_NE(dbs_find_table(session(), table, compnr, CursorUse::kRead), nullptr) << table << compnr;
    }
    std::vector<std::string> order;
    for (const auto& [dd, table] : session().tables) order.push_back(dd->key);
    EXPECT_THAT(order, ElementsAre("tccom001200", "tccom001100", "tccom002100"));
    EXPECT_EQ(&session().tables.at(dbs_dd_get("tccom002", 100)).dd, dbs_dd_get("tccom002", 100));
}

TEST_F(Server, RepeatsTableActionsOnTheShadowTable) {
    load(describe("tccom001", {kKey, kTranslated, {"rcd_utc", QDM_TIME}}));
    layer->fail_next("T_CRTBL stccom001100", 507);
    EXPECT_EQ(act(T_CRTBL).retval, 0);
    EXPECT_EQ(act(T_CRIDX, 9998).retval, 0);
    layer->fail_next("T_DRTBL ttccom001100", 506);
    EXPECT_EQ(act(T_DRTBL).retval, 506);
    EXPECT_THAT(layer->take_calls(),
                ElementsAre("T_CRTBL ttccom001100", "T_CRTBL stccom001100", "T_DRTBL stccom001100",
                            "T_CRTBL stccom001100", "T_CRIDX 2 ttccom001100", "T_CRIDX 3 ttccom001100",
                            "T_DRTBL ttccom001100", "T_DRTBL stccom001100"));
    EXPECT_EQ(act(T_LD_END).retval, 215);

    // An orphaned shadow table that cannot be dropped is still created again, and that decides.
    layer->fail_next("T_CRTBL stccom001100", 507);
    layer->fail_next("T_DRTBL stccom001100", 850);
    EXPECT_EQ(act(T_CRTBL).retval, 0);
    EXPECT_THAT(layer->take_calls(), ElementsAre("T_CRTBL ttccom001100", "T_CRTBL stccom001100", "T_DRTBL stccom001100",
                                                 "T_CRTBL stccom001100"));
}

TEST_F(Server, LogsTableActionsThatItDoesNotKnowAndLeavesThemToTheLayer) {
    load(describe("tccom001", {kKey}));
    for (const uint32_t word : {0u, 14u, 255u}) {
        const std::string table = formatted("tccom%03u", word);
        load(describe(table, {kKey}));
        EXPECT_EQ(call(ExeTblCntrRequest{s_id, table, 100, word}).retval, 0) << word;
        EXPECT_THAT(environment.logs(), HasSubstr(formatted("Illegal table operation %u\n", word)));
        EXPECT_THAT(layer->take_calls(),
                    ElementsAre(formatted("%s t%s100", dbs_table_action_name(word), table.c_str())));
    }
    EXPECT_EQ(call(ExeTblCntrRequest{s_id, "tccom001", 100, T_ALTER}).retval, 215);
    EXPECT_THAT(environment.logs(), HasSubstr("Illegal table operation 10\n"));
    EXPECT_THAT(layer->take_calls(), IsEmpty()) << "an alter table has a request of its own";
    EXPECT_EQ(act(T_NRROWS).retval, 0);
    layer->take_calls();
    EXPECT_EQ(call(ExeTblCntrRequest{s_id, "tccom001", 100, 14u}).retval, 0);
    const std::string logs = environment.logs();
    EXPECT_EQ(logs.find("Illegal table operation 14\n"), logs.rfind("Illegal table operation 14\n"))
        << "logged only where it opens the table";
}

TEST_F(Server, ADropThatTheLayerFailsWithoutANumberAnswersThatOfTheOpening) {
    load(describe("tccom001", {kKey}));
    load(describe("tccom002", {kKey}));
    // A drop goes on when its table does not match its dictionary, and a lock for a drop too.
    for (const auto& [table, code, argument] :
         {std::tuple("tccom001", T_DRTBL, 0), std::tuple("tccom002", T_LOCK, 1)}) {
        layer->fail_next("open_table", E_QDM_DD_CORRUPT);
        layer->fail_next_silently(formatted("%s t%s100", dbs_table_action_name(code), table));
        EXPECT_EQ(call(ExeTblCntrRequest{s_id, table, 100, table_command_word(code), argument}).retval,
                  E_QDM_DD_CORRUPT)
            << table;
    }
    // Past an opening that fails so, a drop and a lock for one that succeed answer no number.
    for (const auto& [table, code, argument] :
         {std::tuple("tccom003", T_DRTBL, 0), std::tuple("tccom004", T_LOCK, 1)}) {
        load(describe(table, {kKey}));
        layer->fail_next("open_table", E_QDM_DD_CORRUPT);
        EXPECT_EQ(call(ExeTblCntrRequest{s_id, table, 100, table_command_word(code), argument}).retval, 0) << table;
    }
    // Other actions start without a number.
    layer->fail_next_silently("T_CLTBL ttccom001100");
    EXPECT_EQ(act(T_CLTBL).retval, E_QDM_ILLEGAL_STATE);
}

TEST_F(Server, AFailedActionLeavesTheTransactionThatItStartedEvenWhenTheRollbackFails) {
    load(describe("tccom001", {kKey}));
    layer->fail_next("T_NRROWS ttccom001100", 850);
    layer->fail_next("D_ABORT", 851);
    EXPECT_EQ(act(T_NRROWS).retval, 850);
    EXPECT_EQ(session().flags & (kSessionInTransaction | kSessionLockedTable), 0u);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_START_TRANS", "T_NRROWS ttccom001100", "D_ABORT"));
}

TEST_F(Server, ALockEmptiesThePendingDictionariesWithoutCheckingThem) {
    load(describe("tccom001", {kKey}));
    dbs_settings().dbslog_name = environment.path("dbs.log");
    dbs_settings().dbslog = kDbsLogDebug;
    dbs_log_start();
    EXPECT_EQ(act(T_LOCK).retval, 0);
    EXPECT_THAT(environment.read("dbs.log"), testing::Not(HasSubstr("detect_pending_dd")));
    EXPECT_EQ(act(T_NRROWS).retval, 0);
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("detect_pending_dd"));
}

TEST_F(Server, ABlobWriteIsCommitted) {
    load(describe("tccom001", {kKey, {"pict", QDM_BLOB, 49}}));
    EXPECT_EQ(call(blob_request(kBlobAppend, "picture")).retval, 0);
    command(D_COMMIT);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_START_TRANS", "blob_append", "D_COMMIT"));
    EXPECT_EQ(call(blob_request(kBlobRead, std::string(100, ' '))).data, "picture");
    ExeBlobRequest huge = blob_request(kBlobRead, "");
    huge.size = 1 << 30;
    ExeBlobAnswer answer;
    ASSERT_EQ(dbs_exec_blob(huge, answer), 0);
    EXPECT_EQ(answer.data, "picture");
    EXPECT_LT(answer.data.capacity(), 1000U) << "the answer must take only what the BLOB holds";
    EXPECT_EQ(call(blob_request(kBlobRead, "", "key")).retval, 512);
    layer->take_calls();
    EXPECT_EQ(call(blob_request(kBlobClear, "")).retval, 0);
    command(D_COMMIT);
    EXPECT_THAT(layer->take_calls(), ElementsAre("D_START_TRANS", "blob_clear", "D_COMMIT"));
    EXPECT_EQ(call(blob_request(kBlobRead, std::string(100, ' '))).retval, E_QDM_NO_RECORD);
    command(D_READONLY);
    EXPECT_EQ(call(blob_request(kBlobAppend, "more")).retval, 204);
    EXPECT_EQ(call(blob_request(kBlobClear, "")).retval, 204);
}

TEST_F(Server, EndsTheConversationAtAnUnknownOrCutOffRequest) {
    for (const char* unknown : {"\x10", "\x13", "\xff"}) EXPECT_EQ(exchange(unknown), std::nullopt);
    const std::string whole = request_bytes(DdInfoTableRequest{s_id, describe("tccom001", {kKey})});
    for (size_t size = 0; size < whole.size(); ++size) ASSERT_EQ(exchange(whole.substr(0, size)), std::nullopt);
    EXPECT_EQ(dbs_dd_find("tccom001", 100), nullptr);
}

TEST_F(Server, ObeysOnlyTheCommandsThatAreMeantForIt) {
    dbs_settings().dbslog_name = environment.path("dbs.log");
    std::string replies;
    const auto issue = [&](int32_t number, const char* text) {
        ControlCommand command =
            ControlCommand::from_record(ControlCommand{.status = 1, .number = number, .text = text}.to_record());
        dbs_handle_command(
            command, [&](std::string_view line) { replies += line; }, "errors");
        return std::tuple(command.status, command.done, command.text);
    };
    EXPECT_EQ(issue(0x107, "DBSLOG=1"), std::tuple(0, false, "DBSLOG=1"));
    EXPECT_EQ(issue(7, "RDS_FULL=1"), std::tuple(0, false, "errors"));
    EXPECT_EQ(issue(1, ""), std::tuple(0, true, "errors"));
    EXPECT_EQ(issue(0x102, ""), std::tuple(0, false, ""));
    EXPECT_EQ(tarv::test::read_file(mal_report_path()), "");
    EXPECT_EQ(issue(2, ""), std::tuple(0, true, mal_report_path()));
    EXPECT_THAT(tarv::test::read_file(mal_report_path()), HasSubstr("dbs_server"));
    EXPECT_EQ(replies, "Unsupported command (ignored).\n");
}

TEST_F(Server, TracesSessionsTransactionsAndCursors) {
    in_own_process([&] {
        blat_open();
        blat_set_selection("log \"" + environment.path("trace") + "\" sess 2 trans 2 sql 01100 th 0");
        call(ExeSessionRequest{.s_id = s_id, .text = "named"});
        dbs_sql_request request{.session = &session()};
        SqlCursorPtr cursor = dbs_sql_open_cursor(request);
        dbs_sql_exec_cursor(*cursor);
        EXPECT_EQ(dbs_sql_skip_rows(*cursor, 5), RecordingLayer::kRowCount);
        {
            const MonitoredPhase slow(*cursor, QueryPhase::kBreak);
            al_sleep_ms(2);
        }
        dbs_sql_close_cursor(cursor);
        command(D_COMMIT);

        std::vector<std::pair<TraceArea, int>> events;
        const StreamPtr file = sopen_path(environment.path("trace"), "r");
        while (const std::optional<TraceRecord> record = blat_read(*file)) {
            if (record->area != kTraceProcess)
                events.emplace_back(record->area, ByteReader(record->data).read<uint16_t>());
        }
        using testing::Pair;
        EXPECT_THAT(events, ElementsAre(Pair(kTraceSession, 6), Pair(kTraceSql, 100), Pair(kTraceSql, 108),
                                        Pair(kTraceTransaction, 5)));
        EXPECT_THAT(environment.read("trace"), HasSubstr("SELECT 1"));
    });
}

}  // namespace
}  // namespace tarv::driver::test
