/*
 * Drives the client's database commands: row reads and changes, sets of rows, delayed locks,
 * reference checks, table commands and the ends of transactions. The Commands fixture logs on to
 * test drivers, and ListedRows takes the place of the SQL layer, so a query gets its rows from a
 * list that the test fills. A command goes from run() through c_check_command to such a query, and
 * what reaches the drivers is read back with requests(). Settings files and environment variables
 * must be written before connect(), which opens the session and the handle that the other helpers
 * use.
 */
#include "db/client/delayed_locks.h"
#include "db/client/find_commands.h"
#include "db/client/fixture.h"
#include "db/client/handles.h"
#include "db/client/lock_log.h"
#include "db/client/log_off.h"
#include "db/client/references/placement.h"
#include "db/client/row_actions.h"
#include "db/client/row_commands.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/common/debug.h"
#include "db/dictionary/defaults.h"
#include "env/settings/variables.h"
#include "env/system/host_addresses.h"
#include "env/trace/trace_log.h"
#include "env/trace/trace_position.h"
#include "env/users/roles.h"
#include "env/users/user_record.h"
#include "memory/allocator.h"
#include "memory/pool.h"
#include "support/programs.h"
#include "util/bytes.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

/// Every query finds the next rows of a list, and notes its text.
class ListedRows : public StatementFactory {
public:
    // The text is noted but not interpreted, so a query gets the next rows of the list whatever
    // its condition says. The test has to list just the keys that the condition would find.
    std::unique_ptr<ClientStatement> parse(std::string_view text, int32_t, StatementPurpose,
                                           RowBinder& binder) override {
        texts.emplace_back(text);
        return std::make_unique<Statement>(*this, binder);
    }

    // It must name a column of the table that is read next, since the fetch uses it without a
    // lookup failure in mind. The fetch writes no other column, so the remaining fields of the row
    // keep what the program put there.
    std::string column;
    // Used up from the front and shared by the statements of this factory: two cursors that read
    // in turn take alternate values.
    std::deque<std::string> values;
    std::vector<std::string> texts;
    std::vector<std::string> bound;  // the texts of the last execution's parameters, without their padding
    int executions = 0;
    // With the default the rows end only when the list is empty, and the client has to count by
    // itself when its set is full.
    size_t set_rows = SIZE_MAX;  // what one execution gives at most, as "AS SET WITH n ROWS" asks
    int32_t exec_error = 0;
    int32_t close_error = 0;
    int32_t fetch_error = 0;  // the next fetch fails with it, once

private:
    struct Statement : ClientStatement {
        Statement(ListedRows& rows, RowBinder& binder) : rows(rows), binder(binder) {}
        int bind_input(int number, const SqlInput& value, bool) override {
            // Parameter 1 starts a new list, so a query without parameters leaves the texts of the
            // one before it in place.
            if (number == 1) rows.bound.clear();
            const std::string_view* const text = std::get_if<std::string_view>(&value);
            const int32_t* const integer = std::get_if<int32_t>(&value);
            // A value that is neither a text nor a 32-bit integer is noted as an empty text, which
            // keeps one entry for each parameter.
            rows.bound.emplace_back(text      ? without_trailing_blanks(up_to_nul(*text))
                                    : integer ? std::to_string(*integer)
                                              : "");
            return 0;
        }
        int break_off() override { return 0; }
        int close() override { return rows.close_error != 0 ? qdm_fail(rows.close_error) : 0; }
        int exec(Compnr) override {
            // Counted before a failure is told, so an execution that fails counts as well.
            ++rows.executions;
            // The count begins anew at each execution, so `set_rows` limits one run and not the
            // life of the statement.
            fetched = 0;
            return rows.exec_error != 0 ? qdm_fail(rows.exec_error) : 0;
        }
        int fetch() override {
            // The exchange clears the error while it is told, and no value is taken from the list,
            // so the next fetch gets the row that this one would have had.
            if (rows.fetch_error != 0) return qdm_fail(std::exchange(rows.fetch_error, 0));
            // The count is compared before it is raised: with `set_rows` at 3, the first three
            // fetches see 0, 1 and 2 and serve a row, and the fourth sees 3 and ends the set.
            if (rows.values.empty() || fetched++ == rows.set_rows) return qdm_fail(E_QDM_END_OF_FILE);
            ColumnWriter(*binder.find_column(rows.column), QDM_STRING).write(binder.row(), rows.values.front());
            rows.values.pop_front();
            return 0;
        }

        ListedRows& rows;
        RowBinder& binder;
        size_t fetched = 0;
    };
};

class Commands : public ClientFixture {
protected:
    // The entries in `exceptions` put tables on another driver: with "tccom:*:db2(b)" the requests
    // for the tccom tables go to b while the rest go to a. A test can so tell from the requests
    // which server was asked, and in what order.
    void connect(std::string_view table = "tccom001", const std::string& exceptions = "",
                 std::string_view servers = "db2(a)") {
        log_on(servers, exceptions);
        // The factory has to be in place before the first query, and the session before the table,
        // because the handle is opened in it.
        c_set_statement_factory(&rows);
        rows.column = "tccom001.cuno";
        id = qdm_start_session("main");
        handle = open_table(table);
    }

    // The body of a destructor runs before the members go, so `rows` is still alive during the log
    // off.
    ~Commands() override { test::log_off_for_good(); }

    dbc_table_handle* open_table(std::string_view table) {
        dbc_table_handle* const opened = qdm_open(table, 100, Row(), id);
        c_company_cursor(*opened, 100);
        // Reading the requests also takes them away. What the opening sent is dropped here, so a
        // test compares only what its own commands send.
        requests();
        return opened;
    }

    void set(std::string_view column, std::string_view text) {
        // Changes the program's row alone, as a program does between two commands; neither the
        // list nor an entry of the delayed locks is touched.
        put_text(qpd_find_column(*handle->table, column)->place(handle->row), text);
    }

    int32_t run(int command, uint32_t flags = 0) {
        // The command itself tells only that it failed, and the reason stands in qdm_errno. Both
        // are folded into one number, so that a test compares with 0 or with an error.
        return c_check_command(*handle, command, flags) == 0 ? 0 : qdm_errno;
    }

    int32_t read(int command, std::string key) {
        // Replaces the whole list: values left from before are dropped, the command finds this one
        // key, and a further fetch finds the end.
        rows.values = {std::move(key)};
        return run(command);
    }

    /// The error that the head of the message about a lost driver names.
    std::string error_of_lost_driver() {
        const std::string logs = environment.logs();
        // Takes the first "qdm_errno" behind the keyword, up to the end of its line, for example
        // "qdm_errno 0". Without the message the whole log is returned, so that the failed
        // comparison shows it.
        const size_t message = logs.find("keyword: IPC");
        if (message == std::string::npos) return logs;
        const size_t head = logs.find("qdm_errno ", message);
        return logs.substr(head, logs.find('\n', head) - head);
    }

    ListedRows rows;
    int32_t id = 0;
    // Null until connect(). A test may point it at another open table, and set(), run() and read()
    // then work on that one.
    dbc_table_handle* handle = nullptr;
};

TEST_F(Commands, AChangeNeedsACurrentRowThatIsLocked) {
    connect();
    // Without a current row a step is refused. A search needs none: DB_FIRST reports the end of
    // the rows, and DB_GT that it found no record.
    EXPECT_EQ(run(DB_NEXT), E_QDM_NO_CURRENT);
    EXPECT_EQ(run(DB_FIRST), E_QDM_END_OF_FILE);
    EXPECT_EQ(run(DB_GT), E_QDM_NO_RECORD);
    EXPECT_EQ(read(DB_FIRST, "c1"), 0);
    // A plain read takes no lock, so neither form of the delete may go on. Like the read for
    // company 1000, they are refused before a driver hears of them, as the empty requests show.
    EXPECT_EQ(run(DB_DELETE), E_QDM_NOT_LOCKED);
    EXPECT_EQ(run(DB_DELETE_DELAYED), E_QDM_NOT_LOCKED);
    EXPECT_EQ(c_check_command(*handle, DB_FIRST, 0, 1000), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BAD_COMPNR);
    EXPECT_EQ(requests(), "");

    EXPECT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    set("cuno", "c9");
    // The cuno changed to "c9" does not count: the delete goes by the row as it was read under its
    // delayed lock, and the request names c1.
    EXPECT_EQ(run(DB_DELETE_DELAYED), 0);
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:6:c1");
    // The deleted row is no longer current, yet its place is kept, so the DB_NEXT after it still
    // has a key to start from.
    EXPECT_EQ(run(DB_CURR), E_QDM_NO_CURRENT);
    EXPECT_EQ(read(DB_NEXT, "c2"), 0);
}

TEST_F(Commands, OnALockedTableAChangeRereadsItsRowAndAMissingOneMayCountAsFound) {
    connect();
    EXPECT_EQ(read(DB_FIRST, "c1"), 0);
    EXPECT_EQ(run(DB_UPDATE), E_QDM_NOT_LOCKED);
    int32_t argument = 0;
    // From here on the table as a whole is locked, so the update below is accepted after a plain
    // read, which was refused above.
    ASSERT_EQ(c_check_compnr(*handle, T_LOCK, argument), 0);
    EXPECT_EQ(read(DB_FIRST, "c1"), 0);
    requests();
    // This value is for the update itself, which reads its row again before it changes it. With an
    // empty list it would find the row gone.
    rows.values = {"c1"};
    set("name", "renamed");
    EXPECT_EQ(run(DB_UPDATE), 0);
    EXPECT_TRUE(rows.values.empty()) << "the current row was read again, with a delayed lock";

    const dbc_position& position = handle->cursors.front()->state->position;
    EXPECT_EQ(run(DB_GT), E_QDM_NO_RECORD);
    EXPECT_FALSE(position.has_current || position.positioned);
    // The same search without a result has two outcomes. Plain, it leaves the cursor without a row
    // or a place; with kIgnoreNoRecord it counts as found, so the cursor has both although no row
    // was read.
    EXPECT_EQ(run(DB_GT, kIgnoreNoRecord), 0);
    EXPECT_TRUE(position.has_current && position.positioned);
}

TEST_F(Commands, ASetIsReadToItsEndBeforeTheNextQuery) {
    connect();
    int32_t index = 2;
    ASSERT_EQ(c_check_compnr(*handle, T_CHORD, index), 0);
    // Sets have 3 rows here, so c1 to c3 come from one execution and c4 needs a second one. The
    // list itself has no such limit: it is the client that counts.
    rows.values = {"c1", "c2", "c3", "c4"};
    for (const int command : {DB_FIRST, DB_NEXT, DB_NEXT}) EXPECT_EQ(run(command), 0);
    EXPECT_EQ(rows.executions, 1);
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_EQ(run(DB_NEXT), E_QDM_END_OF_FILE);
    // The second query starts behind the last row read. Index 2 may hold the same name more than
    // once, so it asks for a greater name, or for the same name with a greater primary key; a
    // plain "greater" would skip the other rows of that name.
    const std::string select = "SELECT tccom001.* FROM tccom001 WHERE tccom001._index2 ";
    const std::string order = "ORDER BY  tccom001.name ASC,  tccom001.cuno ASC AS SET WITH 3 ROWS";
    EXPECT_THAT(
        rows.texts,
        ElementsAre(select + ">= { :1 } " + order,
                    select + "> { :1 } OR ( tccom001._index2 = { :1 } AND tccom001._index1 > {:2 } ) " + order));
    // An index that the table does not have is refused by the change of order itself, not by the
    // read that follows.
    index = 3;
    EXPECT_EQ(c_check_compnr(*handle, T_CHORD, index), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BAD_KEY);
}

// Each row of a set saves its key over the last one's; a change of the fields in between moves no step.
TEST_F(Commands, ANewSetStartsFromTheKeyOfTheRowReadLastOnItsIndex) {
    environment.write("lib/defaults/db_resource", "ssts_set_rows:2\n");
    connect();
    rows.values = {"c1", "c2", "c3"};
    for (const int command : {DB_FIRST, DB_NEXT}) EXPECT_EQ(run(command), 0);
    set("cuno", "zz");
    // The set of 2 ended with c2, so this step runs a new query. It binds the c2 that was saved at
    // the read, although the field says "zz" by now.
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_THAT(rows.bound, ElementsAre("c2"));
    EXPECT_THAT(as_text(handle->row), testing::StartsWith("c3"));

    // On an index with duplicates the primary key follows the index's own.
    int32_t index = 2;
    ASSERT_EQ(c_check_compnr(*handle, T_CHORD, index), 0);
    set("name", "first");
    rows.values = {"d1", "d2", "d3"};
    EXPECT_EQ(run(DB_FIRST), 0);
    set("name", "second");
    // This read fills the second place of the set and saves the key as the row has it then:
    // "second" from the program and "d2" from the list. The "third" and "zz" written afterwards do
    // not reach the next query.
    EXPECT_EQ(run(DB_NEXT), 0);
    set("name", "third");
    set("cuno", "zz");
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_THAT(rows.bound, ElementsAre("second", "d2"));
    EXPECT_EQ(rows.executions, 4);
}

// A search that finds nothing but counts as found positions the cursor without a key of its own index: a step then
// starts from the fields, never from a key saved on the index before the change of order.
TEST_F(Commands, AStepAfterAChangeOfOrderNeverTakesTheKeyOfTheIndexBefore) {
    connect();
    EXPECT_EQ(read(DB_FIRST, "c1"), 0);
    int32_t index = 2;
    ASSERT_EQ(c_check_compnr(*handle, T_CHORD, index), 0);
    // The change of order takes the current row away, so a step has nothing to start from until a
    // search has run on the new index.
    EXPECT_EQ(run(DB_NEXT), E_QDM_NO_CURRENT);
    set("name", "wanted");
    set("cuno", "c5");
    // The list is empty, so the search reads no row and saves no key for index 2. The step below
    // has to take "wanted" and "c5" from the fields; the c1 saved on index 1 would be a place in
    // another order.
    EXPECT_EQ(run(DB_EQ, kIgnoreNoRecord), 0);
    rows.values = {"c6"};
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_THAT(rows.bound, ElementsAre("wanted", "c5"));
}

// A primary key of combined columns follows the index's own key part by part, each part the row's own bytes.
TEST_F(Commands, ANewSetStartsFromTheCombinedPrimaryKeyOfTheRowReadLast) {
    environment.write("lib/defaults/db_resource", "ssts_set_rows:2\n");
    connect("tcsls002");
    rows.column = "tcsls002.item";
    int32_t index = 2;
    ASSERT_EQ(c_check_compnr(*handle, T_CHORD, index), 0);
    // Writes a number in the column's own type, so the key parts have the bytes that the client
    // will compare and bind.
    const auto number = [&](std::string_view column, int32_t value) {
        const qpd_column& found = *qpd_find_column(*handle->table, column);
        put_integer(found.type, found.place(handle->row), value);
    };
    // The list supplies only the item. The orno and pono of each row are what the program wrote
    // before the read, so the second read saves i2 with 6 and -8, and the 9 and 9 written later
    // must not show up.
    rows.values = {"i1", "i2", "i3"};
    number("orno", 5);
    number("pono", 7);
    EXPECT_EQ(run(DB_FIRST), 0);
    number("orno", 6);
    number("pono", -8);
    EXPECT_EQ(run(DB_NEXT), 0);
    number("orno", 9);
    number("pono", 9);
    set("item", "zz");
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_THAT(rows.bound, ElementsAre("i2", "6", "-8"));
}

// A step takes the next row of the set at hand only where the last find of its cursor read that set on the index, in
// the step's own direction, and left it without a lock failure; any other step runs its query again.
TEST_F(Commands, AStepContinuesTheSetAtHandOnlyInItsOwnDirection) {
    connect();
    struct Case {
        std::vector<int> before;
        int32_t failure;  // of the last fetch before the step
        int step;
        int executions;
    };
    // The last number counts the executions of `before` and of the step together: 1 means that the
    // step took the next row of the set at hand, 2 that it had to run a query of its own.
    const Case cases[] = {
        {{DB_FIRST, DB_NEXT}, 0, DB_NEXT, 1},
        {{DB_LAST, DB_PREV}, 0, DB_PREV, 1},
        {{DB_GT}, 0, DB_NEXT, 1},
        {{DB_LT}, 0, DB_PREV, 1},
        {{DB_LE}, 0, DB_PREV, 1},
        {{DB_FIRST}, 0, DB_PREV, 2},
        {{DB_LAST}, 0, DB_NEXT, 2},
        {{DB_FIRST, DB_NEXT, DB_NEXT}, 0, DB_NEXT, 2},  // the set of 3 has ended
        {{DB_FIRST}, E_QDM_LOCKED, DB_NEXT, 2},
        {{DB_LAST}, E_QDM_LOCKED, DB_PREV, 2},
    };
    for (size_t at = 0; at < std::size(cases); ++at) {
        const Case& wanted = cases[at];
        rows.values = {"c1", "c2", "c3", "c4", "c5", "c6"};
        // The cursor keeps its state from one case to the next. That does no harm to the count,
        // because the first command of each `before` is a search, which starts a new set.
        rows.executions = 0;
        for (const int command : wanted.before) ASSERT_EQ(run(command), 0) << at;
        if (wanted.failure != 0) {
            // The failing step still reads from the old set and adds no execution. Asked again, it
            // may not go on with that set, so the repetition brings the count to 2.
            rows.fetch_error = wanted.failure;
            EXPECT_EQ(run(wanted.step), wanted.failure) << at;
        }
        EXPECT_EQ(run(wanted.step), 0) << at;
        EXPECT_EQ(rows.executions, wanted.executions) << at;
    }

    // A query that failed leaves no set to continue, though the set read before it on the slot had rows left.
    dbc_cursor& cursor = *handle->cursors.front();
    rows.values = {"c1", "c2", "c3", "c4"};
    rows.executions = 0;
    ASSERT_TRUE(c_find_row(cursor, handle->row, DB_FIRST));
    // DB_FIRST is execution 1 and leaves three rows unread. DB_GE is execution 2 and fails, so
    // DB_NEXT needs a third; had it gone on with the set of DB_FIRST, it would have continued a
    // query older than the last one.
    rows.exec_error = E_QDM_NO_TABLE;
    EXPECT_EQ(c_find_row(cursor, handle->row, DB_GE).error(), E_QDM_NO_TABLE);
    rows.exec_error = 0;
    EXPECT_TRUE(c_find_row(cursor, handle->row, DB_NEXT));
    EXPECT_EQ(rows.executions, 3);

    // Another cursor's finds between two of this one's leave its set as it was.
    dbc_table_handle* const other = open_table("tccom001");
    rows.values = {"c1", "c2", "c3", "c4", "c5", "c6"};
    rows.executions = 0;
    // The two cursors take their rows from one list in turn: c1 here, c2 there, then c3 and c4.
    // Two executions, one for each cursor, show that neither step ran a query.
    EXPECT_EQ(run(DB_FIRST), 0);
    EXPECT_EQ(c_check_command(*other, DB_FIRST, 0), 0);
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_EQ(c_check_command(*other, DB_NEXT, 0), 0);
    EXPECT_EQ(rows.executions, 2);
    EXPECT_THAT(as_text(handle->row), testing::StartsWith("c3"));
    EXPECT_THAT(as_text(other->row), testing::StartsWith("c4"));

    // Nor is a set read on another index.
    rows.values = {"c1", "c2", "c3"};
    rows.executions = 0;
    // The finder is called directly, because a row command refuses a step after a change of order
    // for the lack of a current row and would not get as far as the choice of the set.
    ASSERT_TRUE(c_find_row(cursor, handle->row, DB_FIRST));
    int32_t index = 2;
    ASSERT_EQ(c_check_compnr(*handle, T_CHORD, index), 0);
    EXPECT_TRUE(c_find_row(cursor, handle->row, DB_NEXT));
    EXPECT_EQ(rows.executions, 2);
    EXPECT_THAT(rows.texts.back(), HasSubstr("WHERE tccom001._index2 > { :1 } OR"));
}

TEST_F(Commands, TheEndOfASetIsToldTenTimesBeforeTheQueryRunsAgain) {
    connect();
    EXPECT_EQ(read(DB_FIRST, "c1"), 0);
    // A row command would refuse the next after the end for the lack of a current row.
    dbc_cursor& cursor = *handle->cursors.front();
    // The first of these eleven steps meets the end, and the ten after it are told the same
    // without a query, so the count stays at 1. The twelfth runs the query again and sees c2,
    // which came into the table meanwhile.
    for (int repeated = 0; repeated <= 10; ++repeated) {
        EXPECT_EQ(c_find_row(cursor, handle->row, DB_NEXT).error(), E_QDM_END_OF_FILE) << repeated;
    }
    EXPECT_EQ(rows.executions, 1);
    rows.values = {"c2"};
    EXPECT_TRUE(c_find_row(cursor, handle->row, DB_NEXT));
    EXPECT_EQ(rows.executions, 2);
    EXPECT_THAT(rows.texts.back(), HasSubstr("WHERE tccom001._index1 > { :1 } ORDER BY"));
}

TEST_F(Commands, ALockedReadPassesOverARowThatWentAfterItWasFound) {
    connect();
    // The query still finds "gone1", but the driver no longer has it when it is asked for the
    // lock, so the read goes on to c2 within the same set. The star in "c2*" marks a row that came
    // from the test driver, whose reads turn blanks into stars.
    rows.values = {"gone1", "c2"};
    EXPECT_EQ(run(DB_FIRST_LOCKED), 0);
    EXPECT_THAT(as_text(handle->row), testing::StartsWith("c2*"));
    EXPECT_EQ(rows.executions, 1);
    rows.values = {"gone3"};
    // After "gone3" nothing is left, so the program is told the end of the rows and not that a row
    // went away.
    EXPECT_EQ(run(DB_NEXT_LOCKED), E_QDM_END_OF_FILE);
}

TEST_F(Commands, ALockedReadWhoseRowWentAtTheEndOfItsSetGoesOnWithTheNextSet) {
    connect();
    // Makes the statement itself end after three rows, as a query with a limit does. The set is
    // then used up by c1, c2 and "gone3", and the read may not take the end of the set for the end
    // of the table.
    rows.set_rows = 3;
    rows.values = {"c1", "c2", "gone3", "c4"};
    for (const int command : {DB_FIRST_LOCKED, DB_NEXT_LOCKED}) EXPECT_EQ(run(command), 0);
    EXPECT_EQ(run(DB_NEXT_LOCKED), 0) << "the table still has c4";
    EXPECT_THAT(as_text(handle->row), testing::StartsWith("c4*"));
    EXPECT_EQ(rows.executions, 2);
}

/// The setting of the rows of a set, and the rows that a set has.
class SetRows : public Commands, public testing::WithParamInterface<std::pair<const char*, int>> {};
// A setting of 0 still gives sets of one row, since a set of no rows could never bring the client
// forward.
INSTANTIATE_TEST_SUITE_P(Settings, SetRows,
                         testing::Values(std::pair{"ssts_set_rows:2\n", 2}, std::pair{"ssts_set_rows:0\n", 1}));

// Run whole, the cases show that each environment's setting holds, not the first that the process read.
TEST_P(SetRows, ASetHasTheRowsThatTheEnvironmentSays) {
    const auto& [setting, rows_per_set] = GetParam();
    environment.write("lib/defaults/db_resource", setting);
    connect();
    EXPECT_EQ(read(DB_FIRST, "c1"), 0);
    EXPECT_THAT(rows.texts.back(), testing::EndsWith(formatted("AS SET WITH %d ROWS", rows_per_set)));
}

TEST_F(Commands, ADelayedChangeNeverHitsAnotherRow) {
    connect();
    dbc_table_handle* const first = handle;
    // Both handles lock c1 in the same session, but each keeps its own place. What the second does
    // later must not change which row the first deletes.
    read(DB_FIRST_DELAYED, "c1");
    handle = open_table("tccom001");
    read(DB_FIRST_DELAYED, "c1");
    read(DB_NEXT_DELAYED, "c2");
    read(DB_NEXT, "c3");
    // The handle has held delayed locks on c1 and c2, but its current row c3 was read without one.
    // The delete is refused; it may not fall back on a row that was locked earlier.
    EXPECT_EQ(run(DB_DELETE_DELAYED), E_QDM_NOT_LOCKED);
    handle = first;
    EXPECT_EQ(run(DB_DELETE_DELAYED), 0);
    EXPECT_EQ(requests(), "a dd tccom001; a update 1:6:c1");
}

// A cursor's next row takes the place of its last one's image, which then counts as locked, as a replaced image does.
TEST_F(Commands, ACursorsNextRowTakesItsImageAndCountsAsLocked) {
    connect();
    ASSERT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    // The store of delayed locks belongs to the session's table, which is reached through the
    // cursor of the handle's company.
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    const int32_t first = c_row_dlock_id(*handle->table, handle->row);
    ASSERT_FALSE((*dlock_get(table, first))->locked());
    // c2 moves into the entry of c1 and keeps its id, so no second entry is made. The entry counts
    // as locked but not as updated, for no change was made to it, and a search by the key of c2
    // must lead to the same id.
    ASSERT_EQ(read(DB_NEXT_DELAYED, "c2"), 0);
    EXPECT_EQ(c_row_dlock_id(*handle->table, handle->row), first);
    const dlock_entry& entry = **dlock_get(table, first);
    EXPECT_TRUE(entry.locked());
    EXPECT_FALSE(entry.updated());
    EXPECT_EQ(dlock_find_by_key(**dlock_company(*handle), handle->row), first);
}

TEST_F(Commands, AnUpdateTracesTheImageBeforeAndAfterItTakesTheNewRow) {
    connect();
    ASSERT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    set("name", "new");
    qdm_debug = kQdmDebugDelayedLocks;
    testing::internal::CaptureStderr();
    const int32_t error = run(DB_UPDATE_DELAYED);
    const std::string traces = testing::internal::GetCapturedStderr();
    // The switch is global, so it is set back before the first assertion that could leave the
    // test.
    qdm_debug = 0;
    ASSERT_EQ(error, 0);
    // The trace is cut at its two headings. If the first image were written after the copy, the
    // new name would already stand in the part before the second heading.
    const size_t before = traces.find("Dlock before copy on table tccom001100\n");
    const size_t after = traces.find("Dlock after copy on table tccom001100\n");
    ASSERT_NE(before, std::string::npos) << traces;
    EXPECT_LT(before, after) << traces;
    EXPECT_THAT(traces.substr(before, after - before), Not(HasSubstr("'new"))) << "the row as it was read";
    EXPECT_THAT(traces.substr(after), HasSubstr("'new"));
}

// One rule, one row of the program, and whether the delete may go.
struct DeleteCase {
    const char* allowed;  // the rows of tccom001 that may be deleted
    const char* kind;     // of the row that the program holds; the row that was read has kind 0
    int32_t error;
};

class DeletePermission : public Commands, public testing::WithParamInterface<DeleteCase> {};

// The row that the program holds is checked, and the row that the delete takes from the database too.
TEST_P(DeletePermission, HoldsForTheCallersRowAndForTheRowThatGoes) {
    // The permission to delete comes from the role's file. User record and file have to be in
    // place before connect().
    user_record().usertype = 'N';
    user_record().roles = "clerk";
    environment.write(role_file_name(RoleType::kTable, "clerk"),
                      formatted("clerk:\ntccom001:*:M\ntccom001:100:D:%s\n", GetParam().allowed));
    connect();
    ASSERT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    // Changes only the program's row. With "kind < 5" and a 5, the row that was read would pass
    // and the program's does not; with "kind = 5" it is the other way round. Either of them is
    // enough for a refusal.
    fill_default(*qpd_find_column(*handle->table, "kind"), handle->row, GetParam().kind);
    EXPECT_EQ(run(DB_DELETE_DELAYED), GetParam().error);
    // A refused delete may not have sent anything, so an update among the requests goes together
    // with success.
    EXPECT_EQ(requests().find("update") != std::string::npos, GetParam().error == 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, DeletePermission,
                         testing::Values(DeleteCase{"kind < 5", "1", 0}, DeleteCase{"kind < 5", "5", E_QDM_PERMISSION},
                                         DeleteCase{"kind = 5", "5", E_QDM_PERMISSION}));

TEST_F(Commands, OnlyTheRememberedLockOutlivesACommit) {
    connect();
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    const auto lock = [&](std::string_view key) {
        set("cuno", key);
        return dlock_put(table, handle->row, LockMode::kDelayed);
    };
    const int32_t remembered = lock("c1");
    const int32_t stale = lock("c2");
    // Marks the one entry that the commit has to carry over; c2 is left out on purpose, to see its
    // id die.
    dlock_remember(table, remembered);
    ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);

    // Ids go on above the ones given before the commit. A row that still carries a stale id can
    // then not name the entry of another row.
    EXPECT_GT(lock("c3"), stale);
    EXPECT_EQ(lock("c1"), remembered);
    // A number that once was an id but has no entry left means "not locked", while -1, which is no
    // id at all, is reported as a failure of the delayed lock.
    c_set_row_dlock_id(*handle->table, handle->row, stale);
    EXPECT_EQ(run(DB_DELETE_INTERNAL), E_QDM_NOT_LOCKED);
    c_set_row_dlock_id(*handle->table, handle->row, -1);
    EXPECT_EQ(run(DB_DELETE_INTERNAL), E_QDM_DELAYED_LOCK);
    // An abort drops the remembered entry too, unlike a commit.
    ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
    EXPECT_EQ(dlock_get(table, remembered).error(), E_QDM_NOT_LOCKED);
}

TEST_F(Commands, ABrokenCursorKeepsTheDelayedLocksOfItsTableAndOfTheSessionsLaterTablesAndFailsTheEnd) {
    connect();
    dbc_cursor* const older = *dlock_company(*handle);
    // A second company gives the session a second table of its own, with its own store. Its place
    // at the front of the list decides the order in which the end of the transaction meets the
    // two.
    dbc_cursor* const newer = c_company_cursor(*handle, 200);
    ASSERT_NE(newer, nullptr);
    ASSERT_EQ(&newer->session(), &older->session());
    const std::vector<std::unique_ptr<dbc_session_table>>& tables = newer->session().tables;
    ASSERT_EQ(tables.front().get(), newer->session_table) << "the newest table comes first";

    // Sets by hand what a read with a delayed lock leaves behind: the entry in the store, its id
    // in the cursor's position and the flag of the table. Each of the three can then be checked
    // for being kept or cleared.
    const auto lock = [&](dbc_cursor& cursor) {
        set("cuno", "c1");
        const int32_t id = dlock_put(*cursor.session_table, handle->row, LockMode::kDelayed);
        cursor.state->position.dlock_id = id;
        cursor.state->position.read_with_lock = true;
        cursor.session_table->locked = true;
        return id;
    };
    const int32_t kept = lock(*newer);
    const int32_t also_kept = lock(*older);
    dbc_transaction stranger;
    newer->state->transaction = &stranger;  // a cursor of another transaction among this one's
    testing::internal::CaptureStderr();
    // The abort meets the odd cursor in the newest table, the first of the list, and fails there.
    // That table and the one behind it keep their entries, positions and flags, so the locks are
    // not half gone.
    EXPECT_EQ(c_exec_flags(D_ABORT, id), -1);
    EXPECT_EQ(qdm_errno, E_QDM_BAD_CURSOR);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr(formatted("Cursor check in session %p fails (cursor %p)\n",
                                    static_cast<const void*>(&newer->session()), static_cast<const void*>(newer))));
    for (dbc_cursor* const cursor : {newer, older}) {
        EXPECT_TRUE(dlock_get(*cursor->session_table, cursor == newer ? kept : also_kept));
        EXPECT_TRUE(cursor->state->position.read_with_lock);
        EXPECT_TRUE(cursor->session_table->locked);
    }

    // The right transaction has to be back before `stranger` goes out of scope. The same abort
    // then gets through and clears both tables.
    newer->state->transaction = older->state->transaction;
    EXPECT_EQ(c_exec_flags(D_ABORT, id), 0);
    for (dbc_cursor* const cursor : {newer, older}) {
        EXPECT_EQ(dlock_get(*cursor->session_table, cursor == newer ? kept : also_kept).error(), E_QDM_NOT_LOCKED);
        EXPECT_EQ(cursor->state->position.dlock_id, 0);
        EXPECT_FALSE(cursor->state->position.read_with_lock);
        EXPECT_FALSE(cursor->session_table->locked) << "the lock of the table ends with the transaction";
    }
}

TEST_F(Commands, TheDelayedLocksOfATransactionLiveInAPoolOfTheirOwnUntilItEnds) {
    connect();
    dbc_transaction& transaction = *c_lookup_transaction(id);
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    // 0 means that there is no pool yet; the first put makes one.
    EXPECT_EQ(transaction.dlock_pool, 0);
    set("cuno", "c1");
    const int32_t remembered = dlock_put(table, handle->row, LockMode::kDelayed);
    dlock_remember(table, remembered);
    const int pool_id = transaction.dlock_pool;
    ASSERT_NE(mal_find_pool(pool_id), nullptr);
    // The name is made of the session's and the table's, which tells in a memory report whose
    // locks take the space.
    EXPECT_STREQ(mal_find_pool(pool_id)->name, "dlock:main:tccom001");
    // The row's image is charged to the pool as well, so the total must exceed the length of one
    // row.
    EXPECT_GT(malloc_totals(pool_id), static_cast<int64_t>(table.entry.table->real_len));

    ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);
    // The pool goes as a whole at the commit. The remembered entry must have left it by then, and
    // the lookup by id below still finds it.
    EXPECT_NE(transaction.dlock_pool, pool_id);
    EXPECT_EQ(mal_find_pool(pool_id), nullptr) << "freed at the commit";
    EXPECT_TRUE(dlock_get(table, remembered)) << "the remembered row outlives it";
    set("cuno", "c2");
    EXPECT_GT(dlock_put(table, handle->row, LockMode::kDelayed), remembered);
    EXPECT_NE(transaction.dlock_pool, 0);
    ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
    // After an abort there is nothing to carry over, so the transaction is back to having no pool.
    EXPECT_EQ(transaction.dlock_pool, 0);
}

TEST_F(Commands, TheStoreGivesIdsInOrderAndOneEntryAKey) {
    connect();
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    const auto lock = [&](std::string_view key, LockMode mode = LockMode::kDelayed) {
        set("cuno", key);
        return dlock_put(table, handle->row, mode);
    };
    qdm_debug = kQdmDebugDelayedLocks;
    testing::internal::CaptureStderr();
    const int32_t first = lock("k0");
    const std::string traces = testing::internal::GetCapturedStderr();
    qdm_debug = 0;
    EXPECT_EQ(first, 1);
    EXPECT_THAT(traces, testing::StartsWith("Put dlock id 1 (start 0) for tccom001100 table 0x"));
    EXPECT_THAT(traces, HasSubstr("\n 'k0    ' "));

    // Callers hold on to the pointer of an entry while others are put, so its address may not
    // change when the store grows.
    const dlock_entry* const address = *dlock_get(table, first);
    // k1 to k99 get the ids 2 to 100. With k0 that makes 100 entries, enough to go past the 80
    // that the first 8 blocks of 10 can take.
    for (int i = 1; i < 100; ++i) EXPECT_EQ(lock(formatted("k%d", i)), i + 1);
    EXPECT_EQ(*dlock_get(table, first), address) << "entries never move";
    EXPECT_EQ(table.locks->nr_block, 16) << "the 81st put doubled the block array";
    // A second put of a key gives back the id it has and sets the new mode on the same entry. No
    // id is used up by it, so k100 gets 101.
    EXPECT_EQ(lock("k0", LockMode::kLocked), first) << "one entry for one key";
    EXPECT_TRUE((*dlock_get(table, first))->locked());
    EXPECT_EQ(lock("k100"), 101);

    ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
    EXPECT_EQ(lock("k0"), 102) << "ids go on rising after the abort";
    // None of these names an entry: 0 lies below the first id, 101 went with the abort, 103 has
    // not been handed out yet, and -1 is no id.
    for (const int32_t unknown : {0, 101, 103, -1})
        EXPECT_EQ(dlock_get(table, unknown).error(), E_QDM_NOT_LOCKED) << unknown;
}

// Memory runs out at each allocation of a put in turn: the put fails with 517 and the count stays; the next
// succeeds.
TEST_F(Commands, APutThatRunsOutOfMemoryFailsWithItsReasonAndLeavesTheStoreAsItWas) {
    connect();
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    const auto lock = [&](std::string_view key) {
        set("cuno", key);
        return dlock_put(table, handle->row, LockMode::kDelayed);
    };
    const size_t key_offset = handle->table->primary_key_column->offset;
    // Each round puts a new key with one allocation more allowed than the round before, so the
    // failure moves from the first allocation of a put to the next, until the put has enough. The
    // limit of 100 failures ends the loop should no put get through.
    int failures = 0;
    for (int allowed = 0; failures < 100; ++allowed) {
        // Before the first put that succeeds there may be no store at all, which counts as 0
        // entries.
        const uint32_t count = table.locks ? table.locks->count : 0;
        qdm_errno = 0;
        mal_fail_after(allowed);
        const int32_t put = lock(formatted("k%d", allowed));
        // Lifted right after the put, since the checks below allocate memory themselves.
        mal_fail_after(-1);
        if (put > 0) {
            const DbResult<dlock_entry*> entry = dlock_get(table, put);
            ASSERT_TRUE(entry) << allowed;
            // Four characters are compared, with the key padded: 7 gives "k7  " and 12 gives "k12
            // ", so a key is not mistaken for the beginning of a longer one.
            EXPECT_EQ(as_text(table.locks->row_of(**entry)).substr(key_offset, 4),
                      formatted("k%-3d", allowed).substr(0, 4))
                << "the entry holds the row that was put";
            if (allowed > 40) break;
            continue;
        }
        ++failures;
        EXPECT_EQ(put, -1);
        EXPECT_EQ(qdm_errno, E_QDM_DELAYED_LOCK) << allowed;
        if (table.locks) EXPECT_EQ(table.locks->count, count) << allowed;
    }
    EXPECT_GT(failures, 0);
    EXPECT_THAT(environment.logs(), HasSubstr("Allocating Dlock_hdr failed ("));
    EXPECT_THAT(environment.logs(), HasSubstr("Allocating Dlock block failed ("));
    EXPECT_GT(lock("last"), 0);
}

TEST_F(Commands, AReadWhoseDelayedLockCannotBeStoredFailsAndSaysSo) {
    connect();
    // Not even the first allocation is let through. The row is found, but its lock cannot be kept,
    // so the read must fail; the program would otherwise take the row for locked and only learn
    // better at its change.
    mal_fail_after(0);
    testing::internal::CaptureStderr();
    const int32_t error = read(DB_FIRST_DELAYED, "c1");
    const std::string said = testing::internal::GetCapturedStderr();
    mal_fail_after(-1);
    EXPECT_EQ(error, E_QDM_DELAYED_LOCK);
    EXPECT_THAT(said, HasSubstr("put dlock failed (id -1)\n"));
    // The failure leaves nothing behind that would hinder the same read afterwards.
    EXPECT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    EXPECT_GT(c_row_dlock_id(*handle->table, handle->row), 0);
}

// The id of the cursor's last row names no entry: the next row is not stored, and the read fails.
TEST_F(Commands, ACursorWhoseLastIdIsUnknownFailsItsNextDelayedRead) {
    connect();
    ASSERT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    (*dlock_company(*handle))->state->position.dlock_id = 77;
    testing::internal::CaptureStderr();
    // The next row would take the place of entry 77. As there is none, the read fails as not
    // locked and does not make a new entry, which would hide that cursor and store disagree.
    EXPECT_EQ(read(DB_NEXT_DELAYED, "c2"), E_QDM_NOT_LOCKED);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("put dlock failed (id -1)\n"));
}

TEST_F(Commands, AnEntryThatItsKeyChainLostFailsTheUpdateOfItsImageWithIllegalState) {
    connect();
    ASSERT_EQ(read(DB_FIRST_DELAYED, "c1"), 0);
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    dlock_entry& entry = **dlock_get(table, c_row_dlock_id(*handle->table, handle->row));
    ++entry.hash;  // another chain than the one that holds it
    set("name", "new");
    // The entry is still found by its id, but the chain that its hash now names does not hold it.
    // The update stops there and does not write an image that a search by key could not find.
    EXPECT_EQ(run(DB_UPDATE_DELAYED), E_QDM_ILLEGAL_STATE);
    EXPECT_THAT(environment.logs(), HasSubstr("Failed to update dlock_row"));
}

TEST_F(Commands, AnEntryWhoseBlockIsMissingIsNotFound) {
    connect();
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    for (int key = 0; key < 15; ++key) {
        set("cuno", formatted("k%d", key));
        ASSERT_EQ(dlock_put(table, handle->row, LockMode::kDelayed), key + 1);
    }
    // A block takes 10 entries, so 15 keys fill block 0 and half of block 1. Id 12 belongs to (12
    // - 1) / 10 = block 1, the one taken out here, and the lookup has to notice the gap.
    std::byte* const block = std::exchange(table.locks->blocks[1], nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dlock_get(table, 12).error(), E_QDM_NOT_LOCKED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Undefined block found (1)\n");
    // The store gets its block back, so the lookup works again and the log off finds the store
    // whole.
    table.locks->blocks[1] = block;
    EXPECT_TRUE(dlock_get(table, 12));
}

// The remembered id 7 of nine: it is the remembered row's again after the commit, and later ids go on above every id
// that the committed transaction handed out, so that none of them names another row.
TEST_F(Commands, ACommitKeepsTheRememberedIdAndIdsGoOnAboveEveryOneHandedOut) {
    connect();
    dbc_session_table& table = *(*dlock_company(*handle))->session_table;
    const auto lock = [&](std::string_view key) {
        set("cuno", key);
        return dlock_put(table, handle->row, LockMode::kDelayed);
    };
    for (int key = 1; key <= 9; ++key) ASSERT_EQ(lock(formatted("k%d", key)), key);
    dlock_remember(table, 7);
    ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);
    // `start` is the highest id handed out up to the commit, 9, and not the remembered 7. Counting
    // on from 7 would give 8 and 9 to other rows.
    EXPECT_EQ(table.locks->start, 9U);
    EXPECT_EQ(
        as_text(table.locks->row_of(**dlock_get(table, 7))).substr(table.entry.table->primary_key_column->offset, 2),
        "k7");
    EXPECT_EQ(dlock_get(table, 8).error(), E_QDM_NOT_LOCKED);
    EXPECT_EQ(lock("k7"), 7) << "the remembered row's key";
    // A new id is `start` + `count` + 1, here 9 + 0 + 1: the remembered entry keeps its id below
    // `start` and is not counted.
    EXPECT_EQ(lock("k20"), 10);
    ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);
    EXPECT_TRUE(dlock_get(table, 7)) << "remembered through a second commit";
    // The second commit moved `start` from 9 to 10, so the next id is 10 + 0 + 1 = 11.
    EXPECT_EQ(lock("k21"), 11);
    ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
    EXPECT_EQ(dlock_get(table, 7).error(), E_QDM_NOT_LOCKED);
    EXPECT_EQ(lock("k7"), 12) << "after the abort, start + count + 1";
}

TEST_F(Commands, ACommitIsWrittenToTheBinaryTraceAtOnceWithoutAThreshold) {
    // A process of its own keeps the trace selection and the position hook from the tests that
    // follow.
    test::in_own_process([&] {
        blat_open();
        blat_set_selection("log \"" + environment.path("trace") + "\" trans 1");
        blat_set_position_hook([] { return std::string("0123456789"); });
        connect();
        ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);
        std::vector<std::pair<uint16_t, size_t>> events;
        std::string on_server;
        const StreamPtr file = sopen_path(environment.path("trace"), "r");
        // If the trace was not written, `file` is null and the loop ends at once. The check of the
        // events then fails with an empty list.
        while (const std::optional<TraceRecord> record = file ? blat_read(*file) : std::nullopt) {
            if (record->area != kTraceTransaction) continue;
            // The first two bytes of a record's data are the number of the event. It is kept
            // together with the size, which tells whether the optional texts were written too.
            events.emplace_back(ByteReader(record->data).read<uint16_t>(), record->data.size());
            if (events.back().first == 3) on_server = record->data;
        }
        // The transaction's commit with its position text, then the commit on its one server.
        EXPECT_THAT(events, ElementsAre(std::pair<uint16_t, size_t>(0, 31), std::pair<uint16_t, size_t>(3, 28)));
        // The event, the time and the transaction, then the host of the driver, which runs on this one.
        ByteReader fields(on_server);
        fields.skip(2 + 2 + 8 + 4);
        EXPECT_EQ(fields.read<uint32_t>(), ipc_host_addr());
    });
}

TEST_F(Commands, ATransactionWithABufferedRowIsNotInactive) {
    connect();
    set("cuno", "c9");
    // The insert is only buffered, so no driver knows of open work yet. The client has to see this
    // by itself, and it refuses without asking anyone, as the empty requests show.
    ASSERT_EQ(run(DB_INSERT_INTERNAL), 0);
    requests();
    EXPECT_EQ(c_exec_flags(D_NOTACTIVE, id), -1);
    EXPECT_EQ(qdm_errno, E_QDM_IN_TRANSACTION);
    EXPECT_EQ(requests(), "");
    ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
    EXPECT_EQ(c_exec_flags(D_NOTACTIVE, id), 0);
    // The abort threw the buffered row away, so the second question is passed on to the driver.
    EXPECT_EQ(requests(), "a abort_trans; a trans_not_active");
}

TEST_F(Commands, ACommitWhoseFlushFailsAborts) {
    connect();
    set("cuno", "twice");
    // The test driver takes the key "twice" for a duplicate. Sent at once, the insert fails here;
    // the buffered one below succeeds, and its error comes up only when the buffer is flushed.
    EXPECT_EQ(run(DB_INSERT), E_QDM_DUPLICATE);
    EXPECT_EQ(run(DB_INSERT_INTERNAL), 0);
    EXPECT_EQ(c_exec_flags(D_NOTACTIVE, id), -1);
    EXPECT_EQ(qdm_errno, E_QDM_IN_TRANSACTION);
    requests();
    EXPECT_EQ(c_exec_flags(D_COMMIT, id), -1);
    // The commit tells only that it failed. Why the flush failed is kept with the transaction.
    EXPECT_EQ(c_detailed_errno(*handle->transaction), E_QDM_DUPLICATE);
    // The abort follows the failed update directly, with no commit in between, so no part of the
    // transaction stays in the database.
    EXPECT_EQ(requests(), "a update 2:1:twice; a abort_trans");
    // Nothing is buffered any more after that abort, so the session can go on and commit.
    EXPECT_EQ(c_exec_flags(D_COMMIT, id), 0);
}

// A command that follows a buffered insert bound to fail, and what the caller has to be told about
// it.
struct RowCommandCase {
    const char* name;
    int command;
    int32_t error;
    bool buffered_change;
};

TEST_F(Commands, ARowCommandTellsTheFailureOfAChangeBufferedBeforeItFromItsOwn) {
    connect();
    // A read and a change sent at once both flush the buffer first and so run into the failure of
    // "twice". A change that is buffered too flushes nothing and succeeds, with the failure still
    // to come.
    const RowCommandCase cases[] = {
        {"a read", DB_EQ, E_QDM_DUPLICATE, true},
        {"a change sent at once", DB_INSERT, E_QDM_DUPLICATE, true},
        {"a change buffered too", DB_INSERT_INTERNAL, 0, false},
    };
    for (const RowCommandCase& test : cases) {
        SCOPED_TRACE(test.name);
        set("cuno", "twice");
        ASSERT_EQ(run(DB_INSERT_INTERNAL), 0);
        set("cuno", "c1");
        // The command itself is about c1, which has nothing wrong with it. `buffered_change` is
        // what tells the program that the duplicate belongs to an earlier change.
        const CommandFailure failure = qdm_row_command(*handle, test.command, 0, kNoCompnr);
        EXPECT_EQ(failure.error, test.error);
        EXPECT_EQ(failure.buffered_change, test.buffered_change);
        if (test.buffered_change) {
            // qdm_errno says only that a buffered change failed; its own reason is in `error`, and
            // `detail` names the table and the company it was meant for.
            EXPECT_EQ(qdm_errno, E_QDM_BUFFERED_UPDATE);
            ASSERT_NE(failure.detail, nullptr);
            EXPECT_EQ(failure.detail->table.view(), "tccom001");
            EXPECT_EQ(failure.detail->compnr, 100);
        }
        // Empties the buffer, or the next round would meet the failure of this one.
        ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
    }
    set("cuno", "twice");
    // With nothing buffered the same error is the command's own, and qdm_errno then holds it
    // directly.
    const CommandFailure own = qdm_row_command(*handle, DB_INSERT, 0, kNoCompnr);
    EXPECT_EQ(own.error, E_QDM_DUPLICATE);
    EXPECT_FALSE(own.buffered_change);
    EXPECT_EQ(qdm_errno, E_QDM_DUPLICATE);
}

TEST_F(Commands, ACheckOfAChangedRowCountsItsParentsAsAnUpdateDoesBeforeItReturns) {
    connect("tcsls001", "tccom:*:db2(b)\n");
    set("cuno", "c1");
    put_text(handle->row.first(4), "o001");
    // The row is inserted and committed first, so that the requests compared later hold nothing
    // but the check.
    ASSERT_EQ(run(DB_INSERT), 0);
    ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);
    rows.column = "tcsls001.orno";
    ASSERT_EQ(read(DB_FIRST_DELAYED, "o001"), 0);
    requests();
    set("cuno", "c2");
    // The row moves from the parent c1 to c2. The parents are on b, so the client counts itself:
    // c1 goes down by 1 and c2 up by 1, after a has seen the row before and after the change.
    EXPECT_EQ(run(DB_CHECK_ROW_CHANGED), 0);
    EXPECT_EQ(c_exec_flags(D_COMMIT, id), 0);
    // Sent as checks, as the change itself is.
    EXPECT_THAT(requests(),
                testing::StartsWith("a update 1:3:o001c1, 2:4:o001c2; b update 3:5:c1-1; b update 4:5:c2+1;"));
}

TEST_F(Commands, AnUpdateOfACountedParentIsSentAtOnceAndOnlyItsMissingRowIsLetPass) {
    connect("tcsls001", "tccom:*:db2(b)\n");
    set("cuno", "c1");
    put_text(handle->row.first(4), "o001");
    ASSERT_EQ(run(DB_INSERT), 0);
    ASSERT_EQ(c_exec_flags(D_COMMIT, id), 0);
    rows.column = "tcsls001.orno";
    ASSERT_EQ(read(DB_FIRST_DELAYED, "o001"), 0);
    requests();
    // The new parent makes the row a duplicate: the driver is told at once, and the duplicate is the update's error
    // though the program would ignore one, since only a missing row leaves the counters as they are.
    put_text(handle->row.first(5), "twice");
    // The five letters of "twice" run over the 4 bytes of orno into cuno: the "e" replaces the "c"
    // of c1, so the new parent is e1, the one asked for on b below.
    EXPECT_EQ(run(DB_UPDATE_DELAYED, kIgnoreDuplicate | kIgnoreNoRecord), E_QDM_DUPLICATE);
    // The parent is asked for, and no counter moves.
    EXPECT_EQ(requests(), "b update 1:5:e1+0; a update 2:3:o001c1, 3:4:twice1");
    ASSERT_EQ(c_exec_flags(D_ABORT, id), 0);
}

TEST_F(Commands, AParentOnAnotherServerIsCheckedAndThenCounted) {
    connect("tcsls001", "tccom:*:db2(b)\n");
    set("cuno", "c1");
    put_text(handle->row.first(4), "o001");
    // Three steps in a fixed order: "+0" asks b whether the parent exists, a gets the row, and
    // only then does b count it with "+1". If a refused the row, no counter would have to be put
    // back.
    EXPECT_EQ(run(DB_INSERT), 0);
    EXPECT_THAT(requests(),
                testing::EndsWith("b update 1:5:c1+0; a dd tcsls001; a update 2:1:o001c1; b update 3:5:c1+1"));

    put_text(handle->row.first(10), "twice");
    // The ignored duplicate counts as success for the program, but no row came in. The requests
    // therefore end with the insert, and no "+1" follows.
    EXPECT_EQ(run(DB_INSERT, kIgnoreDuplicate), 0);
    EXPECT_THAT(requests(), testing::EndsWith("a update 5:1:twice"));
}

TEST_F(Commands, LoweringTheCounterOfAParentThatIsGoneLeavesNoErrorForTheMessagesOfTheNextCount) {
    // Runs in the child process of the death test, which ends when the driver is lost. What
    // happened in it can be learned afterwards only from the files it left: the requests and the
    // log.
    const auto move_row = [&] {
        connect("tcsls001", "tccom:*:db2(b,lost_on_count)\n");
        rows.column = "tcsls001.cuno";
        read(DB_FIRST_DELAYED, "gone");
        set("cuno", "c1");
        run(DB_UPDATE_DELAYED);
    };
    EXPECT_EXIT(move_row(), testing::ExitedWithCode(1), "");
    EXPECT_THAT(environment.read("tmp/requests"), HasSubstr("b update 4:5:gone-1"));
    // Lowering the counter of "gone" finds no row, which is let pass. Had its error stayed in
    // qdm_errno, the message about the driver lost at the next count would name a cause that has
    // nothing to do with it.
    EXPECT_EQ(error_of_lost_driver(), "qdm_errno 0");
}

TEST_F(Commands, ClearingAnEmptyTableWhoseRowsAreCountedStillSendsTheClear) {
    connect("tcsls001", "tcsls002:*:db2(b)\n");
    int32_t argument = 0;
    // The referring table tcsls002 is on b, so a cannot look after it alone, and the client
    // searches for rows to delete one by one. It finds none, and the clear must still go to a.
    EXPECT_EQ(c_check_compnr(*handle, T_CLTBL, argument), 0);
    EXPECT_EQ(rows.executions, 1) << "the client looked for rows to delete itself";
    EXPECT_THAT(requests(), testing::EndsWith("a clear_table 0"));
}

TEST_F(Commands, ClearingAnEmptyTableLeavesNoEndOfRowsForTheMessagesOfTheClear) {
    const auto clear = [&] {
        connect("tcsls001", "tcsls002:*:db2(b)\n", "db2(a,lost)");
        int32_t argument = 0;
        // The search for rows ends with E_QDM_END_OF_FILE. That is the expected outcome here, so
        // it has to be gone from qdm_errno before the clear is sent and its driver is lost.
        c_check_compnr(*handle, T_CLTBL, argument);
    };
    EXPECT_EXIT(clear(), testing::ExitedWithCode(1), "");
    EXPECT_EQ(error_of_lost_driver(), "qdm_errno 0");
}

// A survey passes through at most 2000 tables for one change; the tables here cascade their deletes down a chain.
// One that cannot finish decides nothing, and fails the change: the next change surveys again.
TEST_F(Commands, ACascadeThroughMoreTablesThanTheSurveyCanListFailsTheChangeUntilDecided) {
    // One more than the limit. Seen from link 0 the chain has 2001 tables and cannot be listed;
    // seen from link 1 it has 2000 and just fits.
    constexpr int kTables = 2001;
    // Keeps the names at one length: link 0 is "tccha000", link 1000 "tcchb000" and link 2000
    // "tcchc000".
    const auto name = [](int link) { return formatted("tcch%c%03d", 'a' + link / 1000, link % 1000); };
    // Each table but the first refers to the one before it, and each but the last names the one
    // after it as referring to it. Both ends of a reference must be written, since the survey goes
    // from parent to child.
    for (int link = 0; link < kTables; ++link) {
        const std::string table = name(link);
        std::string text = "F\n:NAME " + table + ".numb\n:DOMA tclong\n";
        if (link > 0)
            text += "F\n:NAME " + table + ".upto\n:DOMA tclong\n:REFR " + name(link - 1) + ".numb\n:REFM 0cc10\n";
        text += "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF " + table + ".numb\n";
        if (link + 1 < kTables) text += "R\n:REFC " + name(link + 1) + ".upto    0cc10\n";
        write("d" + table, text);
    }
    connect(name(1));
    EXPECT_TRUE(c_ref_placement(*c_company_cursor(*handle, 100)).on(ParentChange::kDelete).cascades_on_server)
        << "2000 tables";
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("Used table list exceeded")));

    // Counts the messages in the log, one for each survey that had to give up.
    const auto failed_surveys = [&] {
        const std::string logs = environment.logs();
        size_t count = 0;
        const std::string_view message = "Used table list exceeded";
        for (size_t at = logs.find(message); at != std::string::npos; at = logs.find(message, at + 1)) ++count;
        return count;
    };
    dbc_table_handle* const chain = handle;
    handle = open_table(name(0));
    EXPECT_FALSE(c_ref_placement(*c_company_cursor(*handle, 100)).on(ParentChange::kDelete).cascades_on_server);
    // The count so far is the base for the rest, since it does not matter here how many surveys
    // the question itself took.
    const size_t surveyed = failed_surveys();
    EXPECT_GT(surveyed, 0U);
    rows.column = name(0) + ".numb";
    for (size_t change = 1; change <= 2; ++change) {
        ASSERT_EQ(read(DB_FIRST_DELAYED, "1"), 0);
        // The change is refused and not sent with half an answer. As nothing was decided, each
        // attempt surveys again, which adds exactly one message.
        EXPECT_EQ(run(DB_DELETE_DELAYED), E_QDM_ILLEGAL_STATE);
        EXPECT_EQ(failed_surveys(), surveyed + change);
    }
    // The chain below it was decided once: its changes survey nothing more.
    handle = chain;
    rows.column = name(1) + ".numb";
    ASSERT_EQ(read(DB_FIRST_DELAYED, "1"), 0);
    EXPECT_EQ(run(DB_DELETE_DELAYED), 0);
    EXPECT_EQ(failed_surveys(), surveyed + 2);
}

TEST_F(Commands, ATableOfAMappedCompanyIsNotDropped) {
    environment.write("lib/compnr6.2", "tc:0:100\n");
    connect();
    int32_t argument = 0;
    // Company 100 has no table of its own here, for it is mapped to 000. A drop would take away
    // the table of the other company, so it is refused before any request goes out.
    EXPECT_EQ(c_check_compnr(*handle, T_DRTBL, argument), -1);
    EXPECT_EQ(qdm_errno, E_QDM_MAPPED_COMPNR);
    EXPECT_THAT(environment.logs(),
                HasSubstr("Unallowed operation (drop_table) for mapped compnr (100 mapped to 000)"));
    EXPECT_EQ(requests(), "");
}

TEST_F(Commands, TheChildCheckLeavesTheImageAsItWasRead) {
    connect("tcitm001", "tcsls:*:db2(b)\n");
    rows.column = "tcitm001.item";
    read(DB_FIRST_DELAYED, "i1");
    // From here on the list serves the search for children, which reads another table, so the
    // column has to change with it.
    rows.column = "tcsls002.item";
    rows.values = {"i1"};
    EXPECT_EQ(run(DB_DELETE_DELAYED), E_QDM_REF_EXISTS);
    EXPECT_THAT(c_error_text(), HasSubstr("There are still references for this table (tcsls002.item->tcitm001.item"));
    // One row is enough to refuse the delete, so the check asks for a set of 1.
    EXPECT_EQ(rows.texts.back(),
              "SELECT tcsls002.orno FROM tcsls002  WHERE { tcsls002.item } = { :1 } AS SET WITH 1 ROWS ");

    // This driver's reads turn blanks into stars.
    EXPECT_EQ(run(DB_DELETE_DELAYED), 0);
    EXPECT_THAT(requests(), testing::EndsWith("a update 1:6:i1"));
}

TEST_F(Commands, AChildCheckThatFindsNoRowLeavesNoErrorForTheMessagesOfTheChange) {
    // The delete is sent at once, and its driver is lost on it.
    const auto delete_row = [&] {
        connect("tcitm001", "tcsls:*:db2(b)\n", "db2(a,lost)");
        rows.column = "tcitm001.item";
        read(DB_FIRST_DELAYED, "i1");
        rows.column = "tcsls002.item";
        // With the list empty the search for children ends without a row, which allows the delete.
        // That end of rows must not be what the message about the lost driver shows.
        run(DB_DELETE_DELAYED);
    };
    EXPECT_EXIT(delete_row(), testing::ExitedWithCode(1), "");
    EXPECT_EQ(error_of_lost_driver(), "qdm_errno 0");
}

TEST_F(Commands, AChildTableThatTheDatabaseLacksLeavesNoErrorForTheMessagesOfTheChange) {
    const auto delete_row = [&] {
        connect("tcitm001", "tcsls:*:db2(b)\n", "db2(a,lost)");
        rows.column = "tcitm001.item";
        read(DB_FIRST_DELAYED, "i1");
        // Set only after the row was read, so that it hits the search for children. A child table
        // that does not exist counts as one without rows, and the delete goes on to its driver.
        rows.exec_error = E_QDM_NO_TABLE;
        run(DB_DELETE_DELAYED);
    };
    EXPECT_EXIT(delete_row(), testing::ExitedWithCode(1), "");
    EXPECT_EQ(error_of_lost_driver(), "qdm_errno 0");
}

TEST_F(Commands, AReferenceCheckWhoseQueryFailsToCloseFails) {
    connect("tcitm001", "tcsls:*:db2(b)\n");
    rows.column = "tcitm001.item";
    read(DB_FIRST_DELAYED, "i1");
    rows.column = "tcsls002.item";
    rows.close_error = E_QDM_SQL;
    // A child row is there, yet the error of the close is what the program gets, not
    // E_QDM_REF_EXISTS. The second attempt finds the list empty and fails alike: no answer of a
    // query that did not close properly is used.
    rows.values = {"i1"};
    EXPECT_EQ(run(DB_DELETE_DELAYED), E_QDM_SQL);
    EXPECT_EQ(run(DB_DELETE_DELAYED), E_QDM_SQL);
    rows.close_error = 0;
    EXPECT_EQ(run(DB_DELETE_DELAYED), 0);
    EXPECT_THAT(requests(), testing::EndsWith("a update 1:6:i1"));
}

TEST_F(Commands, BoundVariablesAreConvertedBothWays) {
    connect();
    int16_t key = -2;
    double amount = 1.23456789;
    char code[3] = {'x', 'y', 'z'};
    int32_t company = 0;
    // The variables differ from their columns in type or length, so each of them goes through a
    // conversion: the short id becomes a long in the row, and the 3 bytes of the code are filled
    // up with blanks to 6.
    const FieldDescription fields[] = {{"tctst001.id", QDM_SHORT, &key},
                                       {"tctst001.float", QDM_DOUBLE, &amount},
                                       {"tctst001.code", QDM_STRING, code, sizeof code},
                                       {"tctst001._compnr", QDM_LONG, &company}};
    handle = qdm_open("tctst001", 100, fields, id);
    ASSERT_NE(handle, nullptr) << environment.logs();
    EXPECT_EQ(run(DB_INSERT), 0);
    EXPECT_EQ(get_integer(QDM_LONG, handle->row), -2);
    EXPECT_EQ(qpd_get_field("tctst001.code")->value(handle->row), "xyz   ");
    c_row_to_fields(*handle);
    // The variable takes over what the column kept, two decimals of 1.23456789, so the program
    // sees the value as it is stored.
    EXPECT_EQ(amount, 1.23);
    EXPECT_EQ(company, 100);

    const std::pair<FieldDescription, int32_t> faults[] = {{{"tctst001.id", QDM_LONG, nullptr}, E_QDM_BAD_ADDRESS},
                                                           {{"tctst001.id", QDM_FLOAT, &key}, E_QDM_BAD_COLUMN},
                                                           {{"tccom001.kind", QDM_CHAR, &key}, E_QDM_BAD_COLUMN}};
    for (const auto& [field, error] : faults) {
        // Such a binding is refused when the table is opened, before any command could use it:
        // first a null address, then a type that does not go with the column, then a column of
        // another table.
        EXPECT_EQ(qdm_open("tctst001", 100, {&field, 1}, id), nullptr);
        EXPECT_EQ(qdm_errno, error);
    }
}

// The variables go into the row before every command and come back after each read that served, row by row of a
// scan; the company is told after a failure too.
TEST_F(Commands, ARowCommandFillsItsBoundVariablesAfterEachReadThatServed) {
    connect();
    char cuno[6] = {'c', '7', ' ', ' ', ' ', ' '};
    int32_t company = 0;
    const FieldDescription fields[] = {{"tccom001.cuno", QDM_STRING, cuno, sizeof cuno},
                                       {"tccom001._compnr", QDM_LONG, &company}};
    handle = qdm_open("tccom001", 100, fields, id);
    ASSERT_NE(handle, nullptr) << environment.logs();
    const auto cuno_text = [&] { return std::string(without_trailing_blanks(std::string_view(cuno, sizeof cuno))); };

    rows.values = {"c7", "c8"};
    EXPECT_EQ(run(DB_GE), 0);
    // The search was for the program's own "c7", so the variable went into the row before the key
    // was taken from it.
    EXPECT_THAT(rows.bound, ElementsAre("c7"));
    EXPECT_EQ(company, 100);
    EXPECT_EQ(run(DB_NEXT), 0);
    EXPECT_EQ(cuno_text(), "c8");
    // Set to 0 to see that the failed step fills it in again, while the text stays at the last row
    // that was read.
    company = 0;
    EXPECT_EQ(run(DB_NEXT), E_QDM_END_OF_FILE);
    EXPECT_EQ(cuno_text(), "c8");
    EXPECT_EQ(company, 100);
}

TEST_F(Commands, AStringVariableLongerThanItsColumnIsFilledWithBlanksAndNeverShowsItsOldValue) {
    connect();
    char code[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const FieldDescription fields[] = {{"tctst001.code", QDM_STRING, code, sizeof code}};
    handle = qdm_open("tctst001", 100, fields, id);
    ASSERT_NE(handle, nullptr) << environment.logs();
    // Of the 8 characters only the 6 that the column has go into the row.
    c_fields_to_row(*handle);
    EXPECT_EQ(qpd_get_field("tctst001.code")->value(handle->row), "abcdef");
    put_text(qpd_get_field("tctst001.code")->place(handle->row), "xy");
    c_row_to_fields(*handle);
    // All 8 characters are written on the way back: the row's "xy" and blanks up to the end of the
    // variable. The "g" and "h" behind the column's width do not stay.
    EXPECT_EQ(std::string_view(code, sizeof code), "xy      ");
}

TEST_F(Commands, TheLockLogTellsWhatWasLockedAndForHowLong) {
    // The variables have to be set before connect(), so that they hold from the first lock on.
    al_setenv("QDM_DEBUG", "0400");
    al_setenv("LOG_LOCKING_VERSION", "2");
    al_setenv("LOG_LOCKING_LOGFILE", environment.path("tmp/locks"));
    connect();
    read(DB_FIRST_DELAYED, "c1");
    c_exec_flags(D_COMMIT, id);
    // The delayed lock alone leaves no line: a transaction that only read has locked nothing in
    // the database.
    EXPECT_EQ(environment.read("tmp/locks"), "");

    read(DB_FIRST_DELAYED, "c2");
    run(DB_DELETE_DELAYED);
    c_exec_flags(D_COMMIT, id);
    EXPECT_THAT(environment.read("tmp/locks"),
                testing::ContainsRegex("!LOG_LOCKING_VERSION!2!\nL:!tarv![0-9]+!1!1!.*!LG0!tccom001100!'c2    '!\n"
                                       ".*!PH2!tccom001100!'c2    '!\n.*!FL4!tccom001100![0-9.]+!0!!\n.*!CM6!0!\n$"));

    // Only the first lock of a row counts, and a clock that went back gives a negative time with whole microseconds.
    read(DB_FIRST_DELAYED, "c3");
    dbc_cursor& cursor = **dlock_company(*handle);
    const TimeStamp now = al_stamp();
    lock_log_physical(cursor, handle->row, now);
    // The wait is said to begin up to 2 seconds after the present, so the time comes out between
    // -2 and -1. The pattern asks for the sign and for six digits of microseconds.
    lock_log_wait(*cursor.session_table, {now.seconds + 2, 0}, 0);
    lock_log_locked_read(cursor, handle->row, now, 0);
    c_exec_flags(D_ABORT, id);
    EXPECT_THAT(environment.read("tmp/locks"),
                testing::ContainsRegex("!CM6!0!\n.*!LG0!tccom001100!'c3    '!\n.*!PH2!tccom001100!'c3    '!\n"
                                       ".*!FL4!tccom001100!-[12]\\.[0-9]{6}!0!!\n.*!AB6!0!\n$"));
}

TEST_F(Commands, TheLockLogReadsARowsDelayedLockIdOnlyWhenItsTableHasDelayedLocks) {
    al_setenv("QDM_DEBUG", "0400");
    al_setenv("LOG_LOCKING_LOGFILE", environment.path("tmp/locks"));
    connect();
    dbc_cursor& cursor = *c_company_cursor(*handle, 100);
    // The table has had no delayed lock yet, so whatever stands in the id of the row means
    // nothing. The log may not look it up, and so reports no failure.
    c_set_row_dlock_id(cursor.table(), handle->row, -1);
    lock_log_physical(cursor, handle->row, al_stamp());
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("get dlock_id failed")));

    read(DB_FIRST_DELAYED, "c1");
    // The read has made a store, so the id now counts. The same -1 is looked up this time, and the
    // failure is logged.
    c_set_row_dlock_id(cursor.table(), handle->row, -1);
    lock_log_physical(cursor, handle->row, al_stamp());
    EXPECT_THAT(environment.logs(), HasSubstr("get dlock_id failed (id = -1"));
}

TEST_F(Commands, ARowActionOfACursorMappedOutsideTheCompaniesIsRefusedBeforeItIsBuffered) {
    environment.write("lib/compnr6.2", "tccom001:1000:100\n");
    connect();
    set("cuno", "c1");
    // The handle was opened for company 100, which is a proper number; the 1000 it is mapped to is
    // not. The insert must notice this before the row enters the buffer, from where it would be
    // sent later.
    EXPECT_EQ(run(DB_INSERT), E_QDM_BAD_COMPNR);
    EXPECT_THAT(environment.logs(), HasSubstr("Wrong compnr 1000 for 'tccom001'."));
    EXPECT_EQ(requests(), "");
}

// A table with rows commits the transaction's earlier changes with its deletes; an empty one keeps them too.
TEST_F(Commands, ClearingAnEmptyTableInItsOwnTransactionKeepsTheTransactionsEarlierChanges) {
    connect("tcsls001", "tcsls002:*:db2(b)\n");
    set("orno", "1");
    EXPECT_EQ(run(DB_INSERT), 0);
    requests();
    int32_t argument = kClearInOwnTransaction;
    EXPECT_EQ(c_check_compnr(*handle, T_CLTBL, argument), 0);
    // The first commit keeps the insert, the clear then runs in a transaction of its own, and the
    // second commit ends that one.
    EXPECT_EQ(requests(), "a commit_trans; a clear_table 1; a commit_trans");

    // With a further bit only the clear itself commits.
    argument = kClearInOwnTransaction | 0x2;
    EXPECT_EQ(c_check_compnr(*handle, T_CLTBL, argument), 0);
    EXPECT_EQ(requests(), "a clear_table 3; a commit_trans");
}

TEST_F(Commands, AnInsertIsWrittenToTheLockLogOnlyWithTheWaitOfALaterLockOnItsTable) {
    // The lock log's file is opened once for a process: the case has a process of its own.
    test::in_own_process([&] {
        al_setenv("QDM_DEBUG", "0400");
        al_setenv("LOG_LOCKING_VERSION", "2");
        al_setenv("LOG_LOCKING_LOGFILE", environment.path("tmp/locks"));
        connect();
        set("cuno", "n1");
        EXPECT_EQ(run(DB_INSERT), 0);
        c_exec_flags(D_COMMIT, id);
        // An insert waits for no lock, so its commit leaves the log empty.
        EXPECT_EQ(environment.read("tmp/locks"), "");

        set("cuno", "n2");
        EXPECT_EQ(run(DB_INSERT), 0);
        // The lock taken for c2 on the same table brings a wait with it, and with that wait the
        // line of n2 is written out as well.
        read(DB_FIRST_DELAYED, "c2");
        run(DB_DELETE_DELAYED);
        c_exec_flags(D_COMMIT, id);
        EXPECT_THAT(environment.read("tmp/locks"),
                    testing::ContainsRegex("!PH2!tccom001100!'n2    '!\n.*!FL4!tccom001100![0-9.]+!0!!\n.*!CM6!0!\n$"));
    });
}

}  // namespace
}  // namespace tarv
