/*
 * Checks how cursors are opened, shared and closed by a client whose servers are scripted drivers.
 * A test first logs on with the servers that hold its tables, then starts a session and opens a
 * cursor on that session's transaction. The cursor's state holds one copy per server, and the
 * tests look into it to see what an open, a close or a buffered change did to the copies. Refusals
 * are read from `qdm_errno` and the log.
 */
#include "db/client/cursors.h"

#include <deque>

#include "db/client/fixture.h"
#include "db/client/handles.h"
#include "db/client/references/errors.h"
#include "db/client/update_buffer.h"
#include "db/common/debug.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;
using Cursors = ClientFixture;

TEST_F(Cursors, ATableWithoutDictionaryIsNotOpened) {
    log_on("db2(a)");
    const int32_t id = qdm_start_session("main");
    EXPECT_EQ(qdm_open("tcxyz001", 100, Row(), id), nullptr);
    EXPECT_EQ(qdm_errno, E_QDM_NO_DD);
    EXPECT_THAT(environment.logs(), HasSubstr("No DD found for tcxyz001"));
    EXPECT_EQ(qdm_open("", 100, Row(), id), nullptr);
    EXPECT_THAT(environment.logs(), HasSubstr("No table-name specified"));
}

TEST_F(Cursors, ARestrictionCheckNeedsAKindOfChangeAndACompany) {
    log_on("db2(a)");
    dbc_table_handle* const handle = qdm_open("tccom001", kNoCompnr, Row(), qdm_start_session("main"));
    ASSERT_TRUE(handle);
    // The text starts filled, so that finding it empty after the refused call proves the check
    // clears it before it returns, on a bad argument too.
    std::string text = "left over";
    EXPECT_EQ(c_check_restricted(*handle, static_cast<ParentChange>(3), text, 100), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BAD_ARGUMENT);
    EXPECT_EQ(text, "");
    // Both are refused, but they print differently in the log: the absence of a company appears
    // there as -1.
    for (const Compnr compnr : {kNoCompnr, Compnr{1000}}) {
        EXPECT_EQ(c_check_restricted(*handle, ParentChange::kDelete, text, compnr), -1) << compnr;
        EXPECT_EQ(qdm_errno, E_QDM_BAD_COMPNR) << compnr;
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown compnr 1000 for db_check_restricted on 'tccom001'."));
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown compnr -1 for db_check_restricted on 'tccom001'."));
}

TEST_F(Cursors, AMirroredTableGetsACopyOnEachServerButABlobTableNone) {
    // The `&` joins two servers in one table definition, which is what makes each table mirrored
    // here.
    log_on("db2(a)&db2(b)");
    const dbc_cursor* const cursor = open(start());
    ASSERT_TRUE(cursor) << environment.logs();
    EXPECT_EQ(cursor->state->cursors.size(), 2U);
    EXPECT_EQ(cursor, &cursor->state->cursors.front()) << "the caller holds the cursor on the first server";
    EXPECT_EQ(c_count_servers(), 2);

    EXPECT_EQ(open(start(), "tctst002"), nullptr);
    EXPECT_EQ(qdm_errno, E_QDM_CONFIG);
    EXPECT_THAT(environment.logs(), HasSubstr("Mirroring of a table containing a BLOB column is not supported"));
}

/// Copies on servers whose definitions have the given words, as `qdm_open_internal` lays them out.
class Copies {
public:
    // Each copy needs a chain of objects, linked from the definition up: copy, session table,
    // session, server, definition. They are linked by address while the containers still grow, so
    // the loop relies on a deque's `emplace_back` leaving earlier elements in place.
    explicit Copies(std::initializer_list<uint32_t> words) {
        for (const uint32_t word : words) {
            const qpd_server& definition = definitions_.emplace_back(qpd_server{word, "db2", ""});
            dbc_server& server = servers_.emplace_back();
            server.definition = &definition;
            dbc_session& session = sessions_.emplace_back();
            session.server = &server;
            tables_.emplace_back().session = &session;
            copies_.push_back({&tables_.back(), nullptr});
        }
    }

    // Turns the chosen copy back into its position. That works because the function returns a
    // reference to an element of `copies_` itself, whose elements are contiguous.
    size_t reader() { return static_cast<size_t>(&c_reading_copy(copies_) - copies_.data()); }

private:
    std::deque<qpd_server> definitions_;
    std::deque<dbc_server> servers_;
    std::deque<dbc_session> sessions_;
    std::deque<dbc_session_table> tables_;
    // A vector may move its elements as it grows, which does no harm here: nothing points at a
    // copy until the constructor has finished.
    std::vector<dbc_cursor> copies_;
};

TEST(ReadingCopy, IsTheFirstServersUnlessAnotherIsMarkedOrHasTheSmallerDefinitionWord) {
    constexpr uint32_t kDriver = qpd_server::kDriver;
    constexpr uint32_t kRemote = qpd_server::kDriver | qpd_server::kHostQualified;
    constexpr uint32_t kMarked = qpd_server::kPreferred;
    EXPECT_EQ(Copies({kRemote}).reader(), 0U);
    EXPECT_EQ(Copies({kDriver, kDriver}).reader(), 0U) << "the earlier of equals";
    // The first server's word has the host bit on top of the driver bit, so it is the larger one;
    // of the two equal smaller words the earlier is taken.
    EXPECT_EQ(Copies({kRemote, kDriver, kDriver}).reader(), 1U);
    EXPECT_EQ(Copies({kRemote | kMarked, kDriver}).reader(), 0U);
    // The mark goes before the size of the word: the third server wins although the first has the
    // smallest word.
    EXPECT_EQ(Copies({kDriver, kRemote, kRemote | kMarked}).reader(), 2U);
}

TEST_F(Cursors, AMappedCompanyIsTracedOnlyWhenItChanges) {
    // Company 100 is stored as 200, while 300 has no line and stays as it is.
    environment.write("lib/compnr6.2", "tc:200:100\n");
    log_on("db2(a)");
    qdm_debug = kQdmDebugState;
    // Capturing has to start before the opens, as the warning is written during them.
    testing::internal::CaptureStderr();
    dbc_transaction& transaction = start();
    const dbc_cursor* const mapped = open(transaction);
    // Calls the inner function directly because the fixture's `open` is fixed to company 100.
    const DbResult<dbc_cursor*> opened = qdm_open_internal(*qpd_get_table("tccom001"), 300, transaction);
    const dbc_cursor* const plain = opened ? *opened : nullptr;
    const std::string traces = testing::internal::GetCapturedStderr();
    // The debug flag is global and is put back before the assertion, which would otherwise leave
    // the test with tracing still on for those that follow.
    qdm_debug = 0;
    ASSERT_TRUE(mapped && plain) << environment.logs();
    EXPECT_EQ(mapped->state->phys_compnr, 200);
    EXPECT_EQ(plain->state->phys_compnr, 300);
    EXPECT_THAT(traces, HasSubstr("Warning: compnr 100 mapped to 200 for tccom001\n"));
    EXPECT_THAT(traces, Not(HasSubstr("compnr 300")));
}

TEST_F(Cursors, ACursorClosedWithBufferedChangesIsTakenUpByTheNextOpen) {
    log_on("db2(a)&db2(b)");
    dbc_transaction& transaction = start();
    dbc_cursor* const cursor = open(transaction);
    ASSERT_TRUE(cursor);
    // Kept from before the close, since the test goes on to look at the state through it. The
    // pending changes keep the cursor with its transaction.
    const dbc_cursor_state* const state = cursor->state;
    // `Flush::kLater` leaves the insert in the buffer; the close then finds something unsent and
    // sets the cursor aside as pending.
    ASSERT_TRUE(c_buffer_update(*cursor, kActionInsert, 0, cursor->table().default_row, Flush::kLater));
    EXPECT_TRUE(qdm_close(*cursor));
    EXPECT_TRUE(state->pending);
    for (const dbc_cursor& copy : state->cursors) EXPECT_EQ(copy.session_table->pending.size(), 1U);

    dbc_cursor* const again = open(transaction);
    EXPECT_EQ(again, cursor);
    EXPECT_FALSE(state->pending);
    // Taking up the cursor moves the entry of each server's copy from the pending list of its
    // session table back to the active one.
    for (const dbc_cursor& copy : state->cursors) {
        EXPECT_EQ(copy.session_table->pending.size(), 0U);
        EXPECT_EQ(copy.session_table->active.size(), 1U);
    }
    // Still one cursor: the second open added none to the transaction.
    EXPECT_EQ(transaction.cursors.size(), 1U);
}

TEST_F(Cursors, AReferenceErrorTellsAtMostFourKilobytesOfItsSubject) {
    log_on("db2(a)");
    dbc_cursor& cursor = *open(start());
    EXPECT_EQ(c_ref_error(cursor, E_QDM_REF_UNDEFINED, std::string(5000, 'x')).error, E_QDM_REF_UNDEFINED);
    // The limit counts the subject alone: 4096 of the 5000 characters remain, and the words before
    // them come on top.
    EXPECT_EQ(cursor.state->references.error_text, "Undefined reference for column " + std::string(4096, 'x'));
    // A plain lock error is turned into the one for references, while the undefined reference
    // above keeps its code.
    EXPECT_EQ(c_ref_error(cursor, E_QDM_LOCKED, "held").error, E_QDM_REF_LOCKED);
}

}  // namespace
}  // namespace tarv
