/*
 * Tests how a session receives packed row actions for several tables, holds them until the needed
 * dictionaries have come, and runs them in the order of their sequence numbers. The helpers build
 * a request as a client would; serve() then receives and executes it with a recording function in
 * place of the row actions, while dispatch() sends it through the whole dispatcher. An answer can
 * name missing dictionaries, and the test then loads them and sends an update without tables to
 * resume the waiting rows. Both ways append one more byte to check that a request is read up to
 * its end.
 */
#include "driver/framework/server/updates.h"

#include "db/common/row_action.h"
#include "db/protocol/codec.h"
#include "db/query/rds.h"
#include "db/query/rds_transfer.h"
#include "db/query/wire_items.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/driver_test.h"
#include "driver/framework/server/dispatch.h"
#include "driver/framework/server/server.h"
#include "env/streams/memory_stream.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

// The action on deletion has its own bits in the mode, hence the shift.
constexpr ReferenceMode kCascadingDelete{static_cast<uint16_t>(ReferenceAction::kCascade)
                                         << ReferenceMode::kDeleteShift};

/// For the client's end of the test, whose traces would go to the driver log too.
const WireTrace kUntraced{[] { return false; }, [](std::string_view) {}};

class Updates : public DriverTest {
protected:
    static constexpr uint16_t kTextSize = 12;

    static TableDescription table(const char* name) { return describe(name, {{"text", QDM_STRING, kTextSize}}); }

    /// As a client packs them; each row's text is the table's last digit.
    static ReceivedActions actions(const char* name, std::initializer_list<int32_t> sequence_numbers) {
        const rds_column word = kRdsLongColumn;
        // The layout of a row: three words of header, the text, and two words more. The first word
        // holds the sequence number, and the others stay zero.
        const auto set = rds_open({word, word, word, {RdsType::kPackedText, kTextSize}, word, word}, kRdsPacked);
        for (const int32_t sequence : sequence_numbers) {
            std::string row(set->row_size, '\0');
            store_big_endian(row.data(), sequence);
            // Takes the last character of the name, so "tccom002" gives "2" and a recorded action
            // tells which table it belongs to.
            put_text(Row(row).subspan(kActionHeaderSize, kTextSize), name + kTableNameLength - 1);
            EXPECT_TRUE(rds_put_row(*set, row));
        }
        return {{name, 100}, *rds_to_block(*set)};
    }

    /// An EXE_UPDATE with these tables and their rows, its code first.
    std::string request(const std::vector<ReceivedActions>& tables, int32_t session_id = 0) const {
        const StreamPtr out = smemopen("w");
        sputc(EXE_UPDATE, *out);
        // A session id of 0 stands for the fixture's own session, so 0 itself cannot be sent.
        encode(*out, ExeUpdateRequest{session_id ? session_id : s_id, static_cast<uint16_t>(tables.size())}, kUntraced);
        for (const auto& [head, rows] : tables) {
            encode(*out, head, kUntraced);
            ItemWriter items;
            rds_send_block(rows, items);
            EXPECT_TRUE(items.send(*out));
        }
        return std::string(*smem_contents(*out));
    }

    /// Served as the dispatcher serves it, with the test's actions in place of the row actions. The request must be
    /// read up to its end, where a byte follows it.
    ExeUpdateAnswer serve(const std::string& bytes) {
        std::string sent = bytes + kFollowing;
        const StreamPtr in = smemopen_fixed(sent, "r");
        EXPECT_EQ(sgetc(*in), EXE_UPDATE);
        ExeUpdateRequest head;
        EXPECT_TRUE(decode(*in, head));
        // The error number outlives a request, and the answer takes its result from it; without
        // the reset, the failure of an earlier request would be reported again.
        dbs_errno = 0;
        const std::optional<dbs_session*> session = dbs_receive_updates(*in, head);
        EXPECT_TRUE(session);
        EXPECT_EQ(sgetc(*in), kFollowing);
        const auto execute = [&](dbs_cursor&, Row action) {
            // The number and the text are read before the row is overwritten. The overwriting
            // shows if a row is used twice: it would be recorded with '?' and not with its digit.
            const auto sequence = load_big_endian<int32_t>(action.data());
            executed.push_back(formatted("%c:%d", action[kActionHeaderSize], sequence));
            std::ranges::fill(action, '?');
            return sequence == failing_sequence ? dbs_fail(E_QDM_DUPLICATE) : 0;
        };
        ExeUpdateAnswer answer;
        // A request that failed while it was received is not executed, and its error is still
        // there for the answer.
        if (session && dbs_errno == 0) dbs_exec_update(**session, execute, answer);
        answer.retval = dbs_errno;
        return answer;
    }
    ExeUpdateAnswer update(const std::vector<ReceivedActions>& tables) { return serve(request(tables)); }

    /// Served by the dispatcher itself; the answer's bytes, and whether the request was read up to its end.
    std::pair<ExeUpdateAnswer, bool> dispatch(const std::string& bytes) {
        std::string sent = bytes + kFollowing;
        const StreamPtr in = smemopen_fixed(sent, "r");
        const StreamPtr out = smemopen("w");
        EXPECT_TRUE(dbs_dispatch_request(*in, *out));
        std::string answer_bytes(*smem_contents(*out));
        ExeUpdateAnswer answer;
        EXPECT_TRUE(decode(*smemopen_fixed(answer_bytes, "r"), answer, kUntraced));
        // True if the next byte is the appended one: neither too little nor too much of the
        // request was read.
        return {answer, sgetc(*in) == kFollowing};
    }

    // Has the driver log to dbs.log in the test's environment, with the given bits choosing what
    // is logged.
    void log_to_file(uint32_t mask) {
        dbs_settings().dbslog_name = environment.path("dbs.log");
        dbs_settings().dbslog = static_cast<int32_t>(mask);
        dbs_log_start();
    }

    static constexpr char kFollowing = 'X';

    // Matches a list of missing dictionaries that holds this one table, for company 100.
    static auto only(const char* name) { return ElementsAre(dd_missing_entry{name, 100}); }

    // One entry for each executed action, in order, as table digit and sequence number: "2:3" is
    // number 3 of tccom002. It is kept across requests, so a later check also shows that nothing
    // ran too early.
    std::vector<std::string> executed;
    // The number whose action fails with a duplicate. The tests number their rows from 1, so 0
    // lets them all succeed.
    int32_t failing_sequence = 0;
};

TEST_F(Updates, RunInTheOrderOfTheirNumbersAcrossTables) {
    load(table("tccom001"));
    load(table("tccom002"));
    // Number 7 occurs in both tables, and tccom001 goes first although it was sent second.
    EXPECT_EQ(update({actions("tccom002", {2, 3, 7}), actions("tccom001", {1, 4, 7})}).retval, 0);
    EXPECT_THAT(executed, ElementsAre("1:1", "2:2", "2:3", "1:4", "1:7", "2:7"));
}

TEST_F(Updates, AFailureDropsTheRest) {
    load(table("tccom001"));
    failing_sequence = 2;
    EXPECT_EQ(update({actions("tccom001", {1, 2, 3})}).retval, 100);
    // A request without tables would run what was kept. Row 3 was dropped with the failure, so
    // nothing is added.
    EXPECT_EQ(update({}).retval, 0);
    EXPECT_THAT(executed, ElementsAre("1:1", "1:2"));
}

TEST_F(Updates, WaitForEveryDictionaryThatACascadeReaches) {
    TableDescription parent = table("tccom001");
    parent.references_in = {{"tccom002.text", kCascadingDelete}};
    TableDescription child = table("tccom002");
    // The second reference leads back to the parent, so the search for dictionaries meets a circle
    // and has to end all the same.
    child.references_in = {{"tccom003.text", kCascadingDelete}, {"tccom001.text", kCascadingDelete}};

    EXPECT_THAT(update({actions("tccom001", {1})}).missing, only("tccom001"));
    load(parent);
    EXPECT_THAT(update({}).missing, only("tccom002"));
    load(child);
    EXPECT_THAT(update({}).missing, only("tccom003"));
    EXPECT_THAT(executed, IsEmpty());
    // The dictionary of tccom003 has not been loaded, yet the row runs now, because it was asked
    // for in the answer before.
    EXPECT_EQ(update({}).retval, 0) << "a dictionary is asked for only once";
    EXPECT_THAT(executed, ElementsAre("1:1"));
}

TEST_F(Updates, OnAnAuditServerWaitForNoDictionary) {
    TableDescription parent = table("tccom001");
    parent.references_in = {{"tccom002.text", kCascadingDelete}};
    load(parent);
    // On this level the row runs although the dictionary that the cascade reaches is missing; in
    // the test before, the same reference made it wait.
    dbs_get_server().level |= kLevelAuditServer;
    log_to_file(kDbsLogDebug);
    EXPECT_EQ(update({actions("tccom001", {1})}).retval, 0);
    EXPECT_THAT(executed, ElementsAre("1:1"));
    const std::string log = environment.read("dbs.log");
    EXPECT_THAT(log, HasSubstr("\ncleanup_pending_dd: tccom001100"));
    EXPECT_THAT(log, testing::Not(HasSubstr("detect_pending_dd returns")));
}

TEST_F(Updates, AskForAtMost256DictionariesAtATime) {
    TableDescription parent = table("tccom001");
    // These references carry no action and are asked for nonetheless, 300 different tables in all.
    for (int i = 0; i < 300; ++i) parent.references_in.push_back({formatted("tdsls%03d.text", i), {}});
    load(parent);
    TableDescription other = table("tccom002");
    // This table is on the full list already, but the log must show that the second dictionary was
    // scanned too.
    other.references_in = {{"tdsls000.text", {}}};
    load(other);
    log_to_file(kDbsLogDebug);
    const ExeUpdateAnswer first = update({actions("tccom001", {1}), actions("tccom002", {2})});
    ASSERT_EQ(first.missing.size(), 256u);
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("find_missing_dds: tccom002100 misses tdsls000"))
        << "a full list ends the scan of one dictionary only";
    for (const dd_missing_entry& entry : first.missing) load(table(entry.table.c_str()));
    // The first answer held 256 of the 300 tables, and 300 - 256 = 44 are left for the next. The
    // loaded ones have no references that could add to them.
    EXPECT_EQ(update({}).missing.size(), 44u);
}

TEST_F(Updates, OfATableWhoseDictionaryHasComeAreKeptWhileAnotherStillWaits) {
    // The missing tables are named in the reverse of the order in which they were sent.
    EXPECT_THAT(update({actions("tccom001", {1, 3}), actions("tccom002", {2})}).missing,
                ElementsAre(dd_missing_entry{"tccom002", 100}, dd_missing_entry{"tccom001", 100}));
    load(table("tccom001"));
    EXPECT_THAT(update({}).missing, only("tccom002"));
    load(table("tccom002"));
    EXPECT_EQ(update({}).retval, 0);
    // Row 1 could have run as soon as tccom001 was loaded. All of them wait, or number 3 could
    // come before number 2 of the other table.
    EXPECT_THAT(executed, ElementsAre("1:1", "2:2", "1:3"));
}

TEST_F(Updates, ThatWaitAreGoneAfterAnAbort) {
    load(table("tccom001"));
    // 513 is the result while dictionaries are missing. The rows of tccom001, whose dictionary is
    // there, wait as well and are gone with the abort.
    EXPECT_EQ(update({actions("tccom001", {1}), actions("tccom002", {2})}).retval, 513);
    command(D_ABORT);
    load(table("tccom002"));
    EXPECT_EQ(update({}).retval, 0);
    EXPECT_THAT(executed, IsEmpty());
}

TEST_F(Updates, OfATableThatSendsNoRowsLeaveItsBufferEmptyAndTheNextTableIsRead) {
    load(table("tccom001"));
    load(table("tccom002"));
    const ReceivedActions second = actions("tccom002", {1, 2});
    // The first table has its head and an empty block, so the reader has to find the second head
    // right behind it.
    std::string bytes = request({{{"tccom001", 100}, {}}, second});
    EXPECT_EQ(serve(bytes).retval, 0);
    EXPECT_THAT(executed, ElementsAre("2:1", "2:2"));

    // One byte short: the stream ends inside the last block, and no session comes back. The code
    // byte is skipped first, as the head starts after it.
    bytes.resize(bytes.size() - 1);
    const StreamPtr in = smemopen_fixed(bytes, "r");
    sgetc(*in);
    ExeUpdateRequest head;
    ASSERT_TRUE(decode(*in, head));
    EXPECT_FALSE(dbs_receive_updates(*in, head)) << "a request cut off in its last table";
}

TEST_F(Updates, ThatAreCutOffAreAnError) {
    load(table("tccom001"));
    const ReceivedActions whole = actions("tccom001", {1});
    // Starts at 1, because a block of no bytes is a valid table without rows. The request around
    // the cut block is whole, so serve() still finds its following byte, and the error comes from
    // the block's contents.
    for (size_t size = 1; size < whole.rows.bytes.size(); ++size) {
        ReceivedActions cut = whole;
        cut.rows.bytes.resize(size);
        ASSERT_EQ(update({cut}).retval, 102);
    }
    EXPECT_THAT(executed, IsEmpty());
}

TEST_F(Updates, OfAnUnknownSessionAreRefusedAsTheyComeAndTheirTablesAreRead) {
    load(table("tccom001"));
    log_to_file(kDbsLogDebug);
    const auto [answer, read_to_end] = dispatch(request({actions("tccom001", {1}), actions("tccom002", {2})}, 4711));
    EXPECT_EQ(answer.retval, E_QDM_NO_SERVER);
    // The tables have to be read although they are refused; otherwise their bytes would be taken
    // for the next request.
    EXPECT_TRUE(read_to_end);
    EXPECT_THAT(environment.logs(), HasSubstr("Illegal session id 4711 mapped to"));
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("(not called, dbs_errno = 505)"));
    EXPECT_TRUE(session().tables.empty()) << "no table is attached for the unknown session";
}

// The first table is attached already, from an earlier request, and the second waits for its dictionary; the third
// cannot be attached, so the fourth is not even looked up.
TEST_F(Updates, AfterATableHasFailedTheRowsOfThoseThatFollowAreDropped) {
    load(table("tccom000"));
    load(table("tccom002"));
    load(table("tccom003"));
    // Attaches tccom000, so that its rows in the request below do not use up the failure set for
    // the next attaching.
    EXPECT_EQ(update({actions("tccom000", {1})}).retval, 0);
    executed.clear();
    layer->fail_next("attach_cursor", E_QDM_BAD_CURSOR);
    log_to_file(kDbsLogDebug | kDbsLogProtocol);
    const auto [answer, read_to_end] = dispatch(request({actions("tccom000", {7}), actions("tccom001", {1, 4}),
                                                         actions("tccom002", {2}), actions("tccom003", {3, 5, 6})}));
    EXPECT_EQ(answer.retval, E_QDM_BAD_CURSOR);
    // tccom001 does lack its dictionary, but the error of tccom002 takes precedence, and the
    // client is not asked to send it.
    EXPECT_THAT(answer.missing, IsEmpty());
    EXPECT_TRUE(read_to_end);
    const std::string log = environment.read("dbs.log");
    EXPECT_THAT(log, HasSubstr("(not called, dbs_errno = 509)"));
    EXPECT_THAT(log, HasSubstr("(Bu2)4 "));
    // The fourth table's head is traced, so it was read, while the missing search message shows
    // that nothing was done with it.
    EXPECT_THAT(log, HasSubstr("(M8)tccom003 (Bu2)100 (Bu4)"));
    EXPECT_THAT(log, testing::Not(HasSubstr("Search for 'tccom003")));
    EXPECT_THAT(log, HasSubstr("(bu4)509 "));

    // The client drops the rows of a refused request, so a later repetition finds none of them.
    EXPECT_THAT(session().missing_tables, IsEmpty());
    load(table("tccom001"));
    EXPECT_EQ(update({}).retval, 0);
    EXPECT_THAT(executed, IsEmpty());
}

TEST_F(Updates, AreTracedUnderTheProtocolFamilyAndNotUnderTheQueryTrace) {
    // The query trace is on, but the log mask lacks the protocol family, so the table heads must
    // not appear.
    TT_SQL_TRACE = kQpTraceWire;
    log_to_file(kDbsLogDebug | kDbsLogQps);
    EXPECT_EQ(dispatch(request({actions("tccom001", {1})})).first.retval, E_QDM_NO_DD);
    EXPECT_THAT(environment.read("dbs.log"), testing::Not(HasSubstr("tccom001 (Bu2)")));

    TT_SQL_TRACE = 0U;
    log_to_file(kDbsLogProtocol);
    EXPECT_THAT(dispatch(request({actions("tccom001", {1})})).first.missing, only("tccom001"));
    const std::string log = environment.read("dbs.log");
    EXPECT_THAT(log, HasSubstr("(Bu2)1 (M8)tccom001 (Bu2)100 (Bu4)"));
    // Capital type letters mark what was read, small ones what is answered: here result 513, one
    // missing entry, its table and company 100.
    EXPECT_THAT(log, HasSubstr("(bu4)513 (bu4)1 (m8)tccom001 (bu2)100 "));
}

}  // namespace
}  // namespace tarv::driver::test
