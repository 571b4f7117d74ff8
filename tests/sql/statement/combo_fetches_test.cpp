/*
 * Runs execution trees and whole SQL statements over a small dictionary database and checks the
 * rows, the packets sent and the state kept by the client. Tables reach the engine by one of two
 * routes chosen at log-on: a driver library inside the process, or a separate driver program whose
 * SQL agent is spoken to through SQLNetAgentClient. Log-on comes first, since it yields the
 * session id that storing rows, building plans and attaching them depend on. A tree is then
 * prepared, attached, executed, fetched, broken and closed, and several tests stop partway or kill
 * the driver to see where the client's statement ends up. The last fixture runs random changes on
 * the engine and on SQLite and compares the tables after each one.
 */
#include "sql/statement/combo_fetches.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/sessions.h"
#include "db/client/state.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/dictionary/fixture.h"
#include "db/query/monitor.h"
#include "env/time/clock.h"
#include "env/trace/trace_log.h"
#include "ipc/connection.h"
#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "sql/client/agent_client.h"
#include "sql/client/net_fetch.h"
#include "sql/client/net_set_operations.h"
#include "sql/client/schema.h"
#include "sql/client/table_instance.h"
#include "sql/exec/combo_proxies.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/visitor.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/scope.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/statement/statement.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "support/sqlite/sqlite_database.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// Walks a tree so that its column references look up their descriptors. ComboFetches::start runs
// it before Prepare, because the trees are built by hand here and not by a statement.
class LookupDescriptors final : public SQLVisitor {
public:
    void Visit(SQLRSSCColumnRef& reference) override { reference.LookupColumnDescriptor(*this); }
};

/// The kinds of the leaves of a tree.
std::vector<int32_t> leaf_kinds(SQLRowSource& tree) {
    class Leaves final : public SQLVisitor {
    public:
        // Overriding one Visit overload hides the others of the base class, so the using
        // declaration below brings them back into scope.
        void Visit(SQLRSFetch& leaf) override { kinds.push_back(leaf.GetRSType()); }
        using SQLVisitor::Visit;
        std::vector<int32_t> kinds;
    } leaves;
    tree.Accept(leaves);
    return leaves.kinds;
}

/// A runtime whose tables a driver library in the process serves, and plans over them.
class ComboFetches : public DictionaryFixture {
protected:
    // The schema cache is reached through free functions and so outlives a fixture. It is emptied
    // here and again in the destructor, so that a schema read under one test's dictionary does not
    // serve the next.
    ComboFetches() {
        test::add_reference_counters(environment);
        sql_schema_cache_clear();
    }
    // Logs off before the cache goes, so the drivers and sessions of this test are ended while the
    // environment they were started in still exists.
    ~ComboFetches() override {
        test::log_off_for_good();
        sql_schema_cache_clear();
    }

    // The definitions decide the route for the whole test: "*:*:db2lib" has a driver library in
    // the process serve the tables, "*:*:db2" a driver program. The file is written before the
    // log-on, and create, table_tree and start need the trans_id that is set at the end.
    void log_on(std::string_view table_definitions) {
        environment.write("lib/tabledef6.2", table_definitions);
        client_state().no_references = true;
        // A failing ASSERT returns from this helper and not from the calling test, which then goes
        // on with trans_id still 0. The environment's logs are printed here because the later
        // errors would say little.
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
        trans_id = qdm_start_session("main");
    }

    /// Stores the rows of (srep, name) through the client.
    void create(const std::vector<std::pair<std::string, std::string>>& rows, Compnr compnr) {
        const qpd_table& table = *qpd_get_table("tccom002");
        // One buffer serves the whole call. It starts as the table's default row, and the handle
        // is opened over it, so the insert below takes whatever the buffer holds at that moment.
        // The vector must therefore neither be resized nor go away while the handle is open.
        std::vector<char> row(table.default_row.begin(), table.default_row.end());
        dbc_table_handle* handle = qdm_open("tccom002", compnr, Row(row).first(table.int_len), trans_id);
        ASSERT_NE(handle, nullptr) << qdm_errno << environment.logs();
        int32_t argument = 0;
        // Creates the table for this one company, which is why SetOperationStatements::Fill
        // gathers a company's rows first and calls create once for each company.
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
        for (const auto& [srep, name] : rows) {
            // Both columns are written on every pass and padded with blanks to their full width,
            // so a short value leaves nothing behind of a longer one from the row before. Columns
            // not named here keep their defaults.
            put_text(qpd_find_column(table, "srep")->place(Row(row)), srep, ' ');
            put_text(qpd_find_column(table, "name")->place(Row(row)), name, ' ');
            ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
        }
        // The rows are committed, so a later abort in the same session takes back a test's own
        // changes but not this data.
        ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0) << qdm_errno << environment.logs();
        c_close_cursor_list(*handle);
    }

    /// The table node for the company, as an execution tree of the statement's transaction.
    std::unique_ptr<SQLRowSource> table_tree(int32_t compnr, SQLFetchProvider& fetches, int32_t mode = 0,
                                             const char* name = "tccom002") {
        // Goes the way of a parsed statement without the parser: node, company parameter, name
        // mapping, execution tree. The company is assigned before the tree is made, because
        // CreateRS already refuses a bad one, as table_tree(1000, ...) shows. Node and parameter
        // are kept in the fixture, and a further call replaces the node and overwrites that same
        // parameter.
        auto table = std::make_unique<SQLVTTable>(name, std::nullopt);
        table->NewTableParameter(data);
        SQLParameter::AssignChecked(data.GetCompanyParameter(), compnr);
        plan = std::move(table);
        sql_map_names(plan, scopes, data, 0, nullptr);
        return plan->CreateRS({.mode = mode, .session_id = trans_id, .fetches = &fetches});
    }

    /// Prepared and attached to the transaction.
    void start(SQLRowSource& tree) {
        // The order matters: descriptors are looked up, then the tree is prepared, then attached.
        // Executing is left to the caller, so that tests can watch what each step sends.
        LookupDescriptors lookup;
        tree.Accept(lookup);
        SQLPrepareContext context(0, 1);
        tree.Prepare(context);
        tree.Attach(trans_id);
    }

    // Takes a tree through its whole life and leaves it closed, so the same tree can be passed in
    // again. The plan has no ORDER BY, so the lines are sorted to make the text comparable. The
    // line break after the last row gives an empty piece, which sorts first: rows Bob and Ann
    // become "\n'Ann'|...\n'Bob'|...", hence the leading line break in the expected strings.
    std::string rows_of(SQLRowSource& tree) {
        start(tree);
        const std::string all = test::rows_text(test::run_tree(tree));
        // The pieces are views into the string above, which has to live until join has copied
        // them.
        std::vector<std::string_view> lines = split(all, '\n');
        tree.Break();
        tree.Close();
        std::sort(lines.begin(), lines.end());
        std::string text = join(lines, "\n");
        // Columns are padded with blanks to their width. Dropping every blank lets the
        // expectations ignore the widths, at the price of not telling blanks inside a value apart.
        std::erase(text, ' ');
        return text;
    }

    // The client's session id, 0 until log_on has run. Trees attach to it and statements are
    // prepared in it, so a test that ends the session must put a new id here.
    int32_t trans_id = 0;
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // Declared after the scopes and the data it is mapped with, and so destroyed before them.
    SQLVTNodePtr plan;
};

// Follows the in-process route from stored rows to fetched ones, then asks the proxies, which pass
// their questions on to the same library, for what it knows of its database.
TEST_F(ComboFetches, ATableNodeReadsTheRowsStoredThroughTheClientFromTheDriverLibrary) {
    log_on("*:*:db2lib\n");
    create({{"r2", "Bob"}, {"r1", "Ann"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    // name, srep, the pseudo rcd_utc and the company column.
    const std::string rows = rows_of(*tree);
    EXPECT_EQ(rows, "\n'Ann'|'r1'|0|100\n'Bob'|'r2'|0|100") << environment.logs();

    // The driver keeps the dictionary; a second leaf, in ANSI mode too, reads the same.
    std::unique_ptr<SQLRowSource> again = table_tree(100, sql_combo_fetches(), 0x10);
    EXPECT_EQ(rows_of(*again), rows);

    char buffer[kSQLScratchBufferSize] = {};
    EXPECT_STREQ(dbs_get_single_row_table_name(buffer), "(VALUES(0))") << "the proxy reaches the library";
    EXPECT_NE(dbs_get_server_property(), nullptr);
    SQLRSNatStatementFactory* factory = sql_combo_statement_factory();
    EXPECT_NE(factory, nullptr) << "the library's DB2 dialect";
    EXPECT_EQ(sql_combo_statement_factory(), factory) << "one factory for the process";

    // The library's DB2 layer answers the questions of native SQL generation.
    SQLComboServerProperty& properties = SQLComboServerProperty::Instance();
    // The limit on strings depends on how the process stores text, so both outcomes are accepted,
    // but the length and the Unicode flag have to agree on one of them.
    const bool unicode = TSSmbstore_mode() == StoreMode::kUtfT;
    EXPECT_EQ(properties.MaxStringLength(), unicode ? 32672 : 254);
    EXPECT_EQ(properties.UnicodeTextStore(), unicode ? 1 : 0);
    // The four answers are added up and expected to be 0 together, which spares four lines. On a
    // failure the sum alone does not tell which property differed.
    EXPECT_EQ(properties.NoDerivedTables() + properties.IsNullColumnsOnly() + properties.NoCrossJoin() +
                  properties.NoFullOuterJoin(),
              0);
    EXPECT_EQ(properties.SortOrderKind(), 2) << "DB2 sorts otherwise than the engine's first order kind";
    const char* table = properties.SingleRowTable();
    EXPECT_STREQ(table, "(VALUES(0))");
    EXPECT_EQ(properties.SingleRowTable(), table) << "the object's own storage, written again";
}

// Two failures of different origin, a table that was never created and a company that does not
// exist, are raised in one session. The last read then uses that same session, so neither may
// spoil the transaction or the driver.
TEST_F(ComboFetches, TheDriverGetsTheDictionaryItLacksAndAFailureEndsOnlyTheStatement) {
    log_on("*:*:db2lib\n");
    create({{"r1", "Ann"}}, 100);
    // The driver has never heard of tccom001: it is sent its dictionary, and then the database has no such table.
    try {
        // The tree is built inside the try block as well, since the driver may be asked about the
        // table at any step from CreateRS to the first fetch.
        std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches(), 0, "tccom001");
        rows_of(*tree);
        ADD_FAILURE() << "a table that was never created";
    } catch (const SQLExQDMError& error) {
        EXPECT_NE(error.GetNativeError(), 513) << error.GetMessage();
        EXPECT_NE(error.GetNativeError(), 0) << error.GetMessage();
    }
    try {
        // No start here: the company is refused while the tree is being built, before anything is
        // prepared or attached.
        table_tree(1000, sql_combo_fetches());
        ADD_FAILURE() << "no such company";
    } catch (const SQLExQDMError& error) {
        EXPECT_EQ(error.GetNativeError(), E_QDM_BAD_COMPNR) << error.GetMessage();
    }
    EXPECT_THAT(rows_of(*table_tree(100, sql_combo_fetches())), HasSubstr("'Ann'")) << "the process goes on";
}

TEST_F(ComboFetches, ADriverProgramOrTheSwitchLeavesTheTableToTheSQLAgent) {
    log_on("*:*:db2\n");
    create({{"r2", "Bob"}, {"r1", "Ann"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    // The plan is given the same provider as in the in-process test. With a driver program behind
    // the table, that provider answers with a network fetch.
    EXPECT_EQ(leaf_kinds(*tree), std::vector<int32_t>{kRSNetFetch});
    EXPECT_EQ(rows_of(*tree), "\n'Ann'|'r1'|0|100\n'Bob'|'r2'|0|100") << environment.logs();
    // rows_of has broken and closed the tree, so this run prepares, attaches and executes it
    // afresh.
    EXPECT_EQ(rows_of(*tree), "\n'Ann'|'r1'|0|100\n'Bob'|'r2'|0|100") << "executed again";
    SQLComboFetchProvider& fetches = sql_combo_fetches();
    // Asks the provider directly, without a plan, and forbids the in-process route through the
    // context.
    std::unique_ptr<SQLRowSource> leaf =
        fetches.CreateFetch("tccom002", 100, nullptr, {.session_id = trans_id, .combo_allowed = false});
    EXPECT_EQ(leaf->GetRSType(), kRSNetFetch);
}

TEST_F(ComboFetches, TheSwitchTurnsTheDriverLibrarysFetchesOffForTheProcess) {
    log_on("*:*:db2lib\n");
    create({{"r1", "Ann"}}, 100);
    // The engine keeps what it has read of its environment switches, so each change of the
    // variable is followed by a reset to be noticed.
    setenv("DISABLE_COMBO_OPTIMIZATION", "1", 1);
    sql_reset_environment_switches_for_test();
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    EXPECT_EQ(leaf_kinds(*tree), std::vector<int32_t>{kRSNetFetch});
    EXPECT_THAT(rows_of(*tree), HasSubstr("'Ann'")) << "through the library's own SQL agent";
    setenv("DISABLE_COMBO_OPTIMIZATION", "0", 1);
    sql_reset_environment_switches_for_test();
    EXPECT_THAT(rows_of(*table_tree(100, sql_combo_fetches())), HasSubstr("'Ann'"));
    // The environment belongs to the process and not to the fixture. The variable is removed and
    // the switches are reset once more, or the tests after this one would run under the last
    // setting.
    unsetenv("DISABLE_COMBO_OPTIMIZATION");
    sql_reset_environment_switches_for_test();
}

/// The conversation of statements with the SQL agent of a driver program.
class AgentStatements : public ComboFetches {
protected:
    /// The agent client's statement of the tree's one network leaf.
    static int32_t statement_of(SQLRowSource& tree) {
        // Works for trees with a single network fetch: with several leaves the last one visited
        // would win, and with none the result is 0. The cast to a reference throws std::bad_cast
        // for a leaf of another kind, so a plan that took the in-process route does not pass
        // unnoticed.
        class Leaf final : public SQLVisitor {
        public:
            void Visit(SQLRSFetch& leaf) override { id = dynamic_cast<SQLRSNetFetch&>(leaf).GetStatementId(); }
            using SQLVisitor::Visit;
            int32_t id = 0;
        } leaf;
        tree.Accept(leaf);
        return leaf.id;
    }

    // Compares the end of the descriptor's name, and the first column that fits wins. A name that
    // fits nowhere is reported and gives -1, and the test runs on.
    static int32_t column(std::string_view name) {
        SQLSchemaPtr schema = sql_schema_get("tccom002");
        for (int32_t n = 0; n < schema->GetNumCols(); ++n)
            if (schema->GetColumnDescriptor(n).name.ends_with(name)) return n;
        ADD_FAILURE() << "no column " << name;
        return -1;
    }

    /// srep = the parameter.
    static SQLSearchCondPtr srep_is(SQLParameter& parameter) {
        // The condition refers to the parameter by its address. The parameter must outlive the
        // statement, and changing it with set between two executions redirects the prepared
        // statement to another row.
        pSQLRSSCValueExprList left, right;
        const int32_t srep = column("srep");
        left.push_back(
            std::make_unique<SQLRSSCColumnRef>(0, srep, sql_schema_get("tccom002")->GetColumnDescriptor(srep)));
        right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
        return std::make_unique<SQLRSSCComparison>(std::move(left), kCompEqual, std::move(right));
    }

    // Gives the parameter its type before its value, on every call. A later call replaces the
    // value for the next execution, and the statement need not be prepared again.
    static void set(SQLParameter& parameter, std::string_view text) {
        parameter.SetType(QUARL_STRING, 10, 1);
        SQLParameter::AssignChecked3(parameter, text.data(), static_cast<int32_t>(text.size()));
    }

    /// How often the client sent a packet buffer while `step` ran.
    static int32_t sends_in(const std::function<void()>& step, std::string* traced = nullptr) {
        // Counts sends by their lines in the trace on stderr, so the tests that use it add
        // tarv_sql_trace to the resource file before they log on. GoogleTest allows one capture of
        // stderr at a time, so calls must not be nested. An exception leaving `step` would keep
        // the capture open, which is why steps that may throw catch inside their lambda.
        testing::internal::CaptureStderr();
        step();
        const std::string trace = testing::internal::GetCapturedStderr();
        if (traced != nullptr) *traced = trace;
        int32_t sends = 0;
        for (size_t at = trace.find("Client sending packet buffer"); at != std::string::npos;
             at = trace.find("Client sending packet buffer", at + 1))
            ++sends;
        return sends;
    }
};

// Seven rows with a block of five make the packets countable: the first fetch sends and brings
// rows 1 to 5, fetches 2 to 5 send nothing, the sixth sends for the second block, and the seventh
// row and the end follow from there.
TEST_F(AgentStatements, AQuerysFirstFetchCarriesTheWholeConversationAndTheNextOnesComeInBlocks) {
    // Resources are added to the file before the log-on. rds_full is the number of rows in a
    // block, and returns in the trace as the 5 of the fetch packet.
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:200\nrds_full:5\n");
    log_on("*:*:db2\n");
    create({{"r1", "A"}, {"r2", "B"}, {"r3", "C"}, {"r4", "D"}, {"r5", "E"}, {"r6", "F"}, {"r7", "G"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    EXPECT_EQ(sends_in([&] { start(*tree); }), 1) << "the client's language level, to a new server, at the attach";
    // Executing a query merely queues the packet; it travels with the first fetch.
    EXPECT_EQ(sends_in([&] { tree->Exec(); }), 0);
    // The seconds left, which however slow the machine the agent does not use up.
    SQLNetAgentClient::Instance().SetTimeOut(statement_of(*tree), al_now() + 3600);
    std::string trace;
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(tree->Fetch(), 1); }, &trace), 1) << "prepare, attach, exec and fetch";
    // Together with the count of one send, the pattern shows that the queued packets share a
    // buffer and keep the order in which the agent has to work through them.
    EXPECT_THAT(trace, testing::ContainsRegex("SQLNWTPacketPrepare.*SQLNWTPacketAttach.*SQLNWTPacketSetTimeOut "
                                              "SQLNWTbs4 3[0-9][0-9][0-9] .*SQLNWTPacketExec.*SQLNWTPacketFetch "
                                              "SQLNWTbs4 5 "));
    EXPECT_EQ(sends_in([&] {
                  for (int row = 2; row <= 5; ++row) EXPECT_EQ(tree->Fetch(), 1);
              }),
              0);
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(tree->Fetch(), 1); }), 1) << "the second block";
    int32_t more = 0;
    // Six rows have been read, so one more is left before the end. The count of sends is of no
    // interest here.
    sends_in([&] {
        while (tree->Fetch() != 0) ++more;
    });
    EXPECT_EQ(more, 1);
    tree->Break();
    tree->Close();

    // The break and the close wait for the end of the session; a second end finds nothing to send.
    dbc_session& session = *client_state().servers.front()->sessions.front();
    // Break and Close were queued without a send of their own, and the end of the session flushes
    // both in one buffer. The queue is empty afterwards, so repeating the call succeeds without
    // sending.
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(SQLNetAgentClient::Instance().EndSession(session), 0); }, &trace), 1);
    EXPECT_THAT(trace, testing::ContainsRegex("SQLNWTPacketBreak.*SQLNWTPacketClose"));
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(SQLNetAgentClient::Instance().EndSession(session), 0); }), 0);
}

TEST_F(AgentStatements, ADeadlineThatHasPassedStillLeavesTheAgentASecond) {
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:200\n");
    log_on("*:*:db2\n");
    create({{"r1", "A"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    start(*tree);
    tree->Exec();
    // This 1 is a point in time long past, and the 1 expected in the trace is a number of seconds.
    // The difference to now would be negative, and since 0 tells the agent that there is no
    // time-out, the client sends at least one second.
    SQLNetAgentClient::Instance().SetTimeOut(statement_of(*tree), 1);
    std::string trace;
    sends_in(
        [&] {
            // A busy machine may take that second before the agent fetches.
            try {
                EXPECT_EQ(tree->Fetch(), 1);
            } catch (const SQLException& error) {
                // Either outcome is accepted, a row or the time-out error. The packets were sent
                // in both cases, and they are what the trace is checked for.
                EXPECT_EQ(error.GetNativeError(), 313) << error.GetMessage();
            }
        },
        &trace);
    EXPECT_THAT(trace, testing::ContainsRegex("SQLNWTPacketSetTimeOut SQLNWTbs4 1 .*SQLNWTPacketExec"));
    tree->Break();
    tree->Close();
}

TEST_F(AgentStatements, ARequestThatFailsTakesTheDriversStatementsBackToTheStart) {
    // Writing to a pipe or socket whose reader is dead raises SIGPIPE, which would end the test
    // process. Ignored, it turns into a failing write that the client can report.
    std::signal(SIGPIPE, SIG_IGN);
    log_on("*:*:db2\n");
    create({{"r1", "A"}, {"r2", "B"}, {"r3", "C"}, {"r4", "D"}, {"r5", "E"}, {"r6", "F"}, {"r7", "G"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    start(*tree);
    tree->Exec();
    // The agent has heard nothing until this fetch. It brings the client's entry for the statement
    // to the executed state, from which the loss below has to take it back.
    ASSERT_EQ(tree->Fetch(), 1);
    const int32_t id = statement_of(*tree);
    EXPECT_EQ(SQLNetAgentClient::Instance().Find(id)->state, kAgentExecuted);

    // A program that goes on without the driver.
    dbc_server& server = *client_state().servers.front();
    // Comes before the kill: the connection is told to report a loss as an error, so that the
    // process survives to examine it.
    ipc_ignore_loss(*server.streams.input, true);
    ASSERT_EQ(::kill(server.driver_pid, SIGKILL), 0);
    try {
        // Rows fetched in the first block are still at hand after the driver has died, so the loop
        // goes on until a fetch needs a new request and fails.
        while (tree->Fetch() != 0) {
        }
        ADD_FAILURE() << "the driver answered";
    } catch (const SQLExQDMError& error) {
        EXPECT_EQ(error.GetNativeError(), E_QDM_CONNECTION_LOST) << error.GetMessage();
    }
    // The entry itself survives the failure under the same id, with its state reset and its queued
    // packets gone. The statement can thus be used with another driver.
    const SQLNetClientStatement& entry = *SQLNetAgentClient::Instance().Find(id);
    EXPECT_EQ(entry.state, kAgentNotCreated) << "whatever driver comes next is asked to prepare it";
    EXPECT_EQ(entry.buffer, nullptr);
}

// Changes do not wait for a fetch as queries do: Exec returns the number of rows changed, so the
// driver has to have answered by then.
TEST_F(AgentStatements, DeletesAndUpdatesRunInTheDriverAndSendOnlyTheirOwnBinds) {
    log_on("*:*:db2\n");
    create({{"r1", "Ann"}, {"r2", "Bob"}, {"r3", "Cy"}}, 100);
    SQLParameter key, name;
    set(key, "r1");
    // The condition points at `key`, so the calls of set below steer this one prepared statement:
    // r1 and r2 remove a row each, r9 finds none and yields 0, and r3 is left for the update.
    SQLETNetDelete removal("tccom002", 100, srep_is(key));
    SQLPrepareContext context(0, 1);
    removal.Prepare(context);
    removal.Attach(trans_id);
    const dbc_session& session = *client_state().servers.front()->sessions.front();
    // An attached statement already counts as a use of the session, before anything has been
    // executed.
    EXPECT_TRUE(SQLNetAgentClient::Instance().uses(session)) << "the idle sweep leaves it alone";
    EXPECT_EQ(removal.Exec(), 1);
    const SQLNetClientStatement& entry = *SQLNetAgentClient::Instance().Find(removal.GetStatementId());
    EXPECT_EQ(entry.parameter_count, 0) << "the binds of an execution travel with it only";
    set(key, "r2");
    EXPECT_EQ(removal.Exec(), 1);
    set(key, "r9");
    EXPECT_EQ(removal.Exec(), 0);

    pSQLRSSCValueExprList values;
    values.push_back(std::make_unique<SQLRSSCParameterRef>(&name));
    set(name, "Zed");
    set(key, "r3");
    // A second condition over the same `key`, so both statements share one parameter. Its value
    // when Exec runs is the one that counts.
    SQLETNetUpdate change("tccom002", 100, {column("name")}, std::move(values), srep_is(key));
    change.Prepare(context);
    change.Attach(trans_id);
    EXPECT_EQ(change.Exec(), 1);
    // Read in the same session, the result shows the deletes and the update before any commit.
    EXPECT_EQ(rows_of(*table_tree(100, sql_combo_fetches())), "\n'Zed'|'r3'|0|100") << environment.logs();
    removal.Close();
    change.Close();
    // The tree of the check above was closed by rows_of, so with these two closed as well no
    // statement holds the session.
    EXPECT_FALSE(SQLNetAgentClient::Instance().uses(session)) << "both closed";
}

TEST_F(AgentStatements, AnUpdateSendsItsBindsAndLimitsBeforeItsExecutionAndTheLimitsWithEveryExecution) {
    std::signal(SIGPIPE, SIG_IGN);
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:200\n");
    log_on("*:*:db2\n");
    create({{"r1", "Ann"}, {"r2", "Bob"}}, 100);
    SQLParameter key, name;
    pSQLRSSCValueExprList values;
    values.push_back(std::make_unique<SQLRSSCParameterRef>(&name));
    set(name, "Zed");
    set(key, "r1");
    // Two parameters take part, the new name and the key in the condition, and this is the 2 that
    // the trace shows after BindParams.
    SQLETNetUpdate change("tccom002", 100, {column("name")}, std::move(values), srep_is(key));
    SQLPrepareContext context(0, 1);
    change.Prepare(context);
    change.Attach(trans_id);
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    client.SetTimeOut(change.GetStatementId(), al_now() + 3600);
    std::string trace;
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(change.Exec(), 1); }, &trace), 1);
    EXPECT_THAT(trace, testing::ContainsRegex("SQLNWTPacketPrepare.*SQLNWTPacketAttach.*SQLNWTPacketBindParams "
                                              "SQLNWTbs4 2 .*SQLNWTPacketSetTimeOut SQLNWTbs4 3[0-9][0-9][0-9] "
                                              ".*SQLNWTPacketExec"));
    set(key, "r2");
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(change.Exec(), 1); }, &trace), 1);
    EXPECT_THAT(trace, testing::ContainsRegex("SQLNWTPacketBindParams SQLNWTbs4 2 .*SQLNWTPacketSetTimeOut "
                                              "SQLNWTbs4 3[0-9][0-9][0-9] .*SQLNWTPacketExec"))
        << "the time-out set once, again";
    // sends_in overwrites the trace on every call, so these two checks see the second execution
    // alone: the statement is known to the agent by then, and only binds, time-out and execution
    // are sent again.
    EXPECT_THAT(trace, testing::Not(HasSubstr("SQLNWTPacketPrepare")));
    EXPECT_THAT(trace, testing::Not(HasSubstr("SQLNWTPacketAttach")));

    // The end of the server cannot reach the driver: the destroy packet is lost, and the failure reported.
    dbc_server& server = *client_state().servers.front();
    ipc_ignore_loss(*server.streams.input, true);
    ASSERT_EQ(::kill(server.driver_pid, SIGKILL), 0);
    // EndServer does not let the failure out as an exception. It prints a line to stdout and
    // returns -1, so the output is captured to check both.
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.EndServer(server), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SQLNetAgentClient::EndServer catch SQLException tbi\n");
    // The entry returns to the start even though the driver could not be told.
    EXPECT_EQ(client.Find(change.GetStatementId())->state, kAgentNotCreated);
}

// Walks a single statement through the states of the client's entry. `entry` refers to that entry
// throughout, so each step can be checked without asking the client again.
TEST_F(AgentStatements, BreaksClosesSkipsAndTheEndOfASessionMoveTheStatementAsTheAgentDoes) {
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:204\nrds_full:5\n");
    log_on("*:*:db2\n");
    create({{"r1", "A"}, {"r2", "B"}, {"r3", "C"}, {"r4", "D"}, {"r5", "E"}, {"r6", "F"}, {"r7", "G"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    std::string trace;
    sends_in([&] { start(*tree); }, &trace);
    const dbc_session& session = *client_state().servers.front()->sessions.front();
    EXPECT_THAT(trace, HasSubstr(formatted("SQLNetAgentClient::Attach: Map client session id %d to server id %d "
                                           "session id %d",
                                           trans_id, session.server->server_id, session.s_id)));
    const int32_t id = statement_of(*tree);
    const SQLNetClientStatement& entry = *client.Find(id);
    tree->Exec();
    // Zero means no time-out and is sent as it is, unlike a deadline in the past, which becomes
    // one second.
    client.SetTimeOut(id, 0);
    sends_in([&] { ASSERT_EQ(tree->Fetch(), 1); }, &trace);
    EXPECT_THAT(trace, HasSubstr("SQLNWTPacketSetTimeOut SQLNWTbs4 0 ")) << "no time-out";
    // The query is still executing, so this request changes nothing. It has to be broken first,
    // which brings it back to the attached state.
    client.CloseStatement(id);
    EXPECT_EQ(entry.state, kAgentExecuted) << "only an attached statement is closed";
    tree->Break();
    EXPECT_EQ(entry.state, kAgentAttached);
    // The length of the queued tokens is remembered so that the second Break can be shown to add
    // nothing, which the state alone would not reveal.
    const int32_t queued = entry.buffer->GetTokenString().GetLength();
    EXPECT_GT(queued, 0) << "the break waits for the next request";
    tree->Break();
    EXPECT_EQ(entry.state, kAgentAttached) << "no second break";
    EXPECT_EQ(entry.buffer->GetTokenString().GetLength(), queued);

    // Skips beyond the rows at hand are the agent's; within them, the client's.
    tree->Exec();
    // After the break nothing is at hand, so the skip goes to the agent with the count 3 and the
    // block size 5. It passes over A, B and C, and the fetch below brings D with E, F and G behind
    // it.
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(tree->SkipRows(3), 3); }, &trace), 1);
    EXPECT_THAT(trace, HasSubstr("SQLNWTPacketSkipRows SQLNWTbs4 3 SQLNWTbs4 5 "));
    ASSERT_EQ(tree->Fetch(), 1);
    EXPECT_THAT(std::string(tree->GetValueStoreAddr(0)->GetBytes()), testing::StartsWith("D")) << "the fourth row";
    // Three rows are left in the client's block, and the block is known to reach the end of the
    // set. Ten are asked for, 3 are skipped, and no request is needed.
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(tree->SkipRows(10), 3); }), 0) << "the rest and the end of the set at hand";
    tree->Break();

    // The session ends under the attached statement: the agent keeps it prepared, and so does the client.
    ASSERT_TRUE(c_remove_session(const_cast<dbc_session&>(session)));
    EXPECT_EQ(entry.session, nullptr);
    EXPECT_EQ(entry.state, kAgentPrepared);
    // The tree is attached to the new session without a Prepare, because the entry has kept its
    // prepared state.
    trans_id = qdm_start_session("second");
    tree->Attach(trans_id);
    tree->Exec();
    int32_t rows = 0;
    while (tree->Fetch() != 0) ++rows;
    EXPECT_EQ(rows, 7) << "attached again, in the new session";
    tree->Break();
    tree->Close();
    EXPECT_EQ(entry.state, kAgentPrepared);
    EXPECT_EQ(entry.session, nullptr);

    // A client of its own, with no statements, so the end of a server gives it nothing to do and
    // counts as a success.
    SQLNetAgentClient unused;
    EXPECT_EQ(unused.EndServer(*client_state().servers.front()), 0) << "a server it never sent to";
}

TEST_F(AgentStatements, TheEndOfAServerDestroysItsStatementsAndAnEndThatCannotBeSentIsReported) {
    std::signal(SIGPIPE, SIG_IGN);
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:200\n");
    log_on("*:*:db2\n");
    create({{"r1", "A"}, {"r2", "B"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    start(*tree);
    tree->Exec();
    ASSERT_EQ(tree->Fetch(), 1);
    const int32_t id = statement_of(*tree);
    const SQLNetClientStatement& entry = *client.Find(id);
    dbc_server& server = *client_state().servers.front();
    std::string trace;
    // Ending a server destroys its statements on the agent's side while the driver program itself
    // goes on running, which is why the same tree can be prepared there again below.
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(client.EndServer(server), 0); }, &trace), 1);
    EXPECT_THAT(trace, HasSubstr(formatted("SQLNWTbs4 %d SQLNWTtoken SQLNWTPacketDestroy", id)));
    EXPECT_EQ(entry.state, kAgentNotCreated);
    EXPECT_EQ(entry.buffer, nullptr);
    // The tree still believes it is in the middle of its query, although the client's entry is
    // back at the start. The break ends that query, and attaching and executing then lead to a new
    // prepare.
    tree->Break();
    tree->Attach(trans_id);
    tree->Exec();
    int32_t rows = 0;
    sends_in([&] {
        while (tree->Fetch() != 0) ++rows;
    });
    EXPECT_EQ(rows, 2) << "prepared anew on the same driver";

    // A break waits for the driver, which has gone.
    tree->Break();
    ipc_ignore_loss(*server.streams.input, true);
    ASSERT_EQ(::kill(server.driver_pid, SIGKILL), 0);
    testing::internal::CaptureStdout();
    // The queued break has to be sent here and cannot be. As with EndServer, the failure becomes a
    // printed line and -1.
    EXPECT_EQ(client.EndSession(*server.sessions.front()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SQLNetAgentClient::EndSession catch SQLException tbi\n");
    // The failed send has already taken the statement back to the start, so no destroy is due and
    // the call succeeds even with a dead driver.
    EXPECT_EQ(sends_in([&] { EXPECT_EQ(client.EndServer(server), 0); }), 0) << "nothing is left to send";
}

TEST_F(AgentStatements, AQueryWhoseExecutionWasLostFailsRatherThanStartAgain) {
    // With a block of one row each fetch needs a request. In a larger block the second row would
    // be at hand already, and the loss of the execution would go unseen.
    environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource") + "rds_full:1\n");
    log_on("*:*:db2\n");
    create({{"r1", "A"}, {"r2", "B"}, {"r3", "C"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    start(*tree);
    tree->Exec();
    ASSERT_EQ(tree->Fetch(), 1);
    ASSERT_EQ(SQLNetAgentClient::Instance().EndServer(*client_state().servers.front()), 0);
    try {
        // Preparing and executing again silently would deliver r1 a second time as if it were the
        // next row. The client therefore reports a lost connection, and the caller decides whether
        // to start over.
        tree->Fetch();
        ADD_FAILURE() << "the first rows again: " << tree->GetValueStoreAddr(0)->GetBytes();
    } catch (const SQLExQDMError& error) {
        EXPECT_EQ(error.GetNativeError(), E_QDM_CONNECTION_LOST);
    }
    // The break gives up the lost execution. After it the statement may be prepared afresh, and
    // the count starts from the first row.
    tree->Break();
    tree->Attach(trans_id);
    tree->Exec();
    int32_t rows = 0;
    while (tree->Fetch() != 0) ++rows;
    EXPECT_EQ(rows, 3) << "executed again after the break";
    tree->Break();
    tree->Close();
}

TEST_F(AgentStatements, AStatementAttachedOnAnotherDriverIsDestroyedOnTheOldAndPreparedOnTheNew) {
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:204\n");
    // Two lines lead to two drivers: tccom001 goes to one with a parameter of its own, the other
    // tables to the plain one. This gives the test two servers to move a statement between.
    log_on("tccom001:*:db2(SIDE=b)\n*:*:db2\n");
    create({{"r1", "Ann"}}, 100);
    std::unique_ptr<SQLRowSource> tree = table_tree(100, sql_combo_fetches());
    // rows_of closes the tree, so the first driver keeps the statement prepared but not attached,
    // ready to be attached elsewhere.
    EXPECT_THAT(rows_of(*tree), HasSubstr("'Ann'"));
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    const int32_t id = statement_of(*tree);
    const SQLNetClientStatement& entry = *client.Find(id);
    const int32_t first_server = entry.server_id;

    std::string trace;
    // The statement reads tccom002 but is attached by way of tccom001's table instance, which
    // belongs to the other driver. That alone makes the client see a change of server.
    sends_in([&] { client.Attach(id, trans_id, *sql_table_instance("tccom001", 100)); }, &trace);
    EXPECT_THAT(trace, HasSubstr("SQLNetAgentClient::Attach: Driver change detected; destroy server side execution "
                                 "tree"));
    EXPECT_EQ(entry.state, kAgentNotCreated);
    EXPECT_NE(entry.server_id, first_server);
    sends_in(
        [&] {
            try {
                client.Fetch(id);
            } catch (const SQLException&) {
                // The other driver need not hold the table: what it was sent is the point.
            }
        },
        &trace);
    // The server's number in the trace proves that the prepare went to the new driver and not to
    // the old.
    EXPECT_THAT(trace, testing::ContainsRegex(formatted("to server %d: .*SQLNWTPacketPrepare", entry.server_id)));

    // The old driver hears of it with the next request that goes there.
    client.Attach(id, trans_id, *sql_table_instance("tccom002", 100));
    client.ResetStatement(id);
    // Another tree, with a statement id of its own, causes the traffic to the first driver. The
    // Destroy that waited for the old id is carried along in it.
    sends_in([&] { rows_of(*table_tree(100, sql_combo_fetches())); }, &trace);
    EXPECT_THAT(trace, testing::ContainsRegex(formatted("to server %d: .*SQLNWTbs4 %d SQLNWTtoken SQLNWTPacketDestroy",
                                                        first_server, id)));
}

TEST_F(AgentStatements, ASessionMapperServesOnlyADriverInTheProcess) {
    log_on("*:*:db2\n");
    // The mapper draws its id from the same counter as the statements, so ids of the two kinds
    // cannot coincide.
    SQLComboSessionIdMapper mapper(sql_table_instance("tccom002", 100));
    EXPECT_EQ(mapper.GetId() + 1, SQLNetAgentClient::Instance().NextId()) << "one counter with the statements";
    try {
        // Mapping yields a session id that has a meaning inside the driver, which is of use only
        // when driver and engine share a process. For a driver program it is refused.
        mapper.Map(trans_id);
        ADD_FAILURE() << "a driver program";
    } catch (const SQLExInvalidExecTree& error) {
        const int32_t server = client_state().servers.front()->server_id;
        EXPECT_THAT(error.GetMessage(),
                    HasSubstr(formatted("Client execution tree contains server objects, but server %d is a standalone "
                                        "driver",
                                        server)));
    }
}

TEST_F(ComboFetches, ASessionMapperGivesTheSessionOfADriverInTheProcessAndTellsTheMonitorItsId) {
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "tarv_sql_trace:204\n");
    log_on("*:*:db2lib\n");
    SQLComboSessionIdMapper mapper(sql_table_instance("tccom002", 100));
    const std::string monitored = environment.path("monitored");
    // The trace goes to a file of its own, and its selection is set before the query is announced,
    // so that the records of the mapping are caught.
    blat_open();
    blat_set_file_resource(monitored);
    blat_set_selection("sql 011");
    constexpr uint32_t kQuery = 7;
    qmon_query_text(kQuery, trans_id, "select 1");
    qmon_phase_start(kQuery, QueryPhase::kExecute);
    testing::internal::CaptureStderr();
    // The mapping runs between the start and the end of the execute phase of query 7, so the
    // monitor has an open query in this session to which the mapper's id can be reported.
    const int32_t mapped = mapper.Map(trans_id);
    const std::string trace = testing::internal::GetCapturedStderr();
    qmon_phase_end(kQuery, QueryPhase::kExecute);
    qmon_phase_start(kQuery, QueryPhase::kClose);
    qmon_phase_end(kQuery, QueryPhase::kClose);
    blat_close();

    const dbc_server& server = *client_state().servers.front();
    ASSERT_TRUE(server.in_process());
    ASSERT_EQ(server.sessions.size(), 1U) << "attached by the mapping";
    EXPECT_EQ(mapped, server.sessions.front()->s_id);
    EXPECT_THAT(trace, HasSubstr(formatted("Map client session id %d to server id %d session id %d\n", trans_id,
                                           server.server_id, mapped)));
    std::vector<int32_t> values;
    const StreamPtr file = sopen_path(monitored, "r");
    while (const auto record = file ? blat_read(*file) : std::nullopt) {
        // Picks the SQL records whose first two bytes, read as a big-endian number, give 10, that
        // is 00 0A, and takes the four bytes at offset 8 as the value. If the file cannot be
        // opened the loop does not run, and the check below fails on the empty list.
        if (record->area == kTraceSql && load_big_endian<uint16_t>(record->data.data()) == 10)
            values.push_back(load_big_endian<int32_t>(&record->data[8]));
    }
    // Exactly one record is expected, so the id is reported once and not again by the later
    // phases.
    EXPECT_THAT(values, testing::ElementsAre(mapper.GetId()));
}

/// Roles that allow every change and restrict no row.
class AllowEverything final : public SQLRoleConditionSource {
public:
    SQLSearchCondPtr Get(std::string_view, int32_t, const SQLVTCreateRSContext&) override { return nullptr; }
    int32_t Allows(int32_t, std::string_view, int32_t, int32_t) override { return 1; }
    // The company is not redirected, so the number given to Exec is the one whose rows change, as
    // the comparison with SQLite assumes.
    int32_t MapCompnr(std::string_view, int32_t compnr) override { return compnr; }
};

// Used both to fill the tables and to write conditions, so a random name has a fair chance to
// match rows.
constexpr const char* kNames[] = {"Ann", "Bob", "Cy", "Dan"};

/// Random searched DELETE and UPDATE statements through the statement interface, each judged by SQLite.
class SetOperationStatements : public ComboFetches {
protected:
    // The engine takes the company at execution, whereas SQLite holds both companies in one table
    // with a column for it. That is why the texts for SQLite name compnr and those for the engine
    // do not.
    SetOperationStatements() { sqlite.execute("CREATE TABLE t(compnr INTEGER, srep TEXT, name TEXT)"); }
    // The statement sources point to `roles`, a member of this fixture. They are cleared here,
    // while it still exists.
    ~SetOperationStatements() override { sql_set_statement_sources({}); }

    void Fill() {
        // Both companies get the same twelve rows. Changes are made in 100, and 200 serves to show
        // that nothing spills over.
        for (Compnr compnr : {100, 200}) {
            std::vector<std::pair<std::string, std::string>> rows;
            for (int n = 1; n <= 12; ++n) {
                // Keys run from r11 to r22, all with two digits, so their order as text is their
                // order as numbers. Names repeat every four rows: r11 is Bob, r14 is Ann, and each
                // name occurs three times.
                const std::string srep = "r" + std::to_string(10 + n);
                const std::string name = kNames[static_cast<size_t>(n) % 4];
                rows.emplace_back(srep, name);
                sqlite.execute("INSERT INTO t VALUES(" + std::to_string(compnr) + ", '" + srep + "', '" + name + "')");
            }
            create(rows, compnr);
        }
    }

    /// The rows of the company as "srep|name" lines, read through a statement.
    std::string Rows(Compnr compnr) {
        SQLStatement statement;
        EXPECT_EQ(statement.Prepare("SELECT srep, name FROM tccom002 ORDER BY srep", trans_id, 0), 0);
        uint32_t count = 0;
        EXPECT_EQ(statement.Exec(static_cast<uint32_t>(compnr), &count), 0);
        // The addresses of the two value stores are fetched once before the loop, and every Fetch
        // fills the same stores.
        SQLValueStore* srep = nullptr;
        SQLValueStore* name = nullptr;
        statement.GetValueStoreAddr(0, &srep);
        statement.GetValueStoreAddr(1, &name);
        std::string text;
        // Here 0 means that there is a row. The Fetch of an execution tree, used in the tests
        // above, returns 1 for a row and 0 at the end.
        while (statement.Fetch() == 0) {
            std::string line = test::value_text(*srep) + "|" + test::value_text(*name);
            std::erase(line, ' ');
            text += line + "\n";
        }
        return text;
    }

    // Writes SQLite's rows in exactly the form of Rows, for example 'r11'|'Bob' on a line, so the
    // two can be compared as text.
    std::string Judged(Compnr compnr) {
        std::string text;
        for (const test::SqliteRow& row :
             sqlite.query("SELECT srep, name FROM t WHERE compnr = " + std::to_string(compnr) + " ORDER BY srep"))
            text += "'" + std::get<std::string>(row[0]) + "'|'" + std::get<std::string>(row[1]) + "'\n";
        return text;
    }

    test::SqliteDatabase sqlite;
    AllowEverything roles;
};

/// The statement's first diagnostic record.
std::string diagnostic(SQLStatement& statement) {
    // The buffers start empty, so if GetDiagRec fills nothing in, the result is still a
    // well-formed string. Five characters of state and the terminator make up the six.
    char state[6] = "";
    char message[1024] = "";
    int32_t native = 0;
    statement.GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr);
    return std::string(state) + " " + std::to_string(native) + " " + message;
}

/// A random condition over srep and name, written for the engine and for SQLite; `parameter` is the value of :p.
std::pair<std::string, std::string> random_condition(std::mt19937& random, int depth, const std::string& parameter) {
    // Draws from r11 to r22, just the keys that Fill stores. Once rows have been deleted, some of
    // them match nothing.
    const auto srep = [&] { return "'r" + std::to_string(11 + random() % 12) + "'"; };
    const auto name = [&] { return std::string("'") + kNames[random() % 4] + "'"; };
    // Bounds the recursion. At depths 0 and 1 three of twelve draws combine further conditions (9
    // negates, 10 and 11 join two), and from depth 2 on only the nine simple ones remain. A
    // condition thus holds at most four of them.
    switch (random() % (depth > 1 ? 9 : 12)) {
        case 0: {
            const std::string text = "srep = " + srep();
            return {text, text};
        }
        case 1: {
            const std::string text = "srep <= " + srep();
            return {text, text};
        }
        case 2: {
            const std::string text = "name IN (" + name() + ", " + name() + ")";
            return {text, text};
        }
        // The engine gets the parameter and SQLite its value in the text, so the test covers
        // binding without a bind on the judge's side.
        case 3: return {"name = :p", "name = '" + parameter + "'"};
        case 4: {
            // The lower bound may come out above the upper one. The range is then empty for both.
            const std::string text = "srep BETWEEN " + srep() + " AND " + srep();
            return {text, text};
        }
        case 5: {
            // Drawn once and put into both texts. Drawing separately for each would give two
            // different conditions.
            const std::string wanted = name();
            return {"srep IN (SELECT srep FROM tccom002 WHERE name = " + wanted + ")",
                    "srep IN (SELECT srep FROM t WHERE compnr = 100 AND name = " + wanted + ")"};
        }
        case 6: {
            // After some deletes no row may lie below the bound. MAX is then NULL and the
            // comparison unknown, which selects no row, not even under a NOT.
            const std::string bound = srep();
            return {"name = (SELECT MAX(name) FROM tccom002 WHERE srep <= " + bound + ")",
                    "name = (SELECT MAX(name) FROM t WHERE compnr = 100 AND srep <= " + bound + ")"};
        }
        case 7: {
            // This does not refer to the outer row, so it holds for the whole table or for no row
            // at all.
            const std::string wanted = name();
            return {"EXISTS (SELECT srep FROM tccom002 WHERE name = " + wanted + ")",
                    "EXISTS (SELECT srep FROM t WHERE compnr = 100 AND name = " + wanted + ")"};
        }
        case 8: {
            // Correlated: a row of the same name before it.
            const char* quantifier = random() % 2 ? "EXISTS" : "NOT EXISTS";
            return {std::string(quantifier) +
                        " (SELECT srep FROM tccom002 u WHERE u.name = tccom002.name AND u.srep < tccom002.srep)",
                    std::string(quantifier) +
                        " (SELECT srep FROM t u WHERE u.compnr = 100 AND u.name = t.name AND u.srep < t.srep)"};
        }
        case 9: {
            auto [engine, judge] = random_condition(random, depth + 1, parameter);
            return {"NOT (" + engine + ")", "NOT (" + judge + ")"};
        }
        default: {
            // Left and right are drawn in separate statements, which fixes the order of the draws.
            // The brackets around the result keep the precedence of AND and OR from regrouping
            // nested conditions.
            auto [left_engine, left_judge] = random_condition(random, depth + 1, parameter);
            auto [right_engine, right_judge] = random_condition(random, depth + 1, parameter);
            const char* connective = random() % 2 ? " AND " : " OR ";
            return {"(" + left_engine + connective + right_engine + ")",
                    "(" + left_judge + connective + right_judge + ")"};
        }
    }
}

// Sixty statements build on one another in a single transaction, so later ones meet tables that
// are already thinned out and renamed. Each is judged by the number of rows it reports and by the
// table it leaves.
TEST_F(SetOperationStatements, RandomDeletesAndUpdatesChangeTheRowsThatSQLiteChangesInOneCompany) {
    log_on("*:*:db2\n");
    sql_set_statement_sources({.fetches = &sql_combo_fetches(), .role_conditions = &roles, .combo_allowed = 1});
    Fill();
    const std::string before = Rows(100);
    ASSERT_EQ(before, Judged(100));
    uint32_t seed = 20261229;
    // A seed from the environment replays or varies a run. The seed is printed with a difference
    // in the rows, together with the number of the statement.
    if (const char* given = std::getenv("TARV_SEED")) seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    std::mt19937 random(seed);
    for (int n = 0; n < 60; ++n) {
        const std::string parameter = kNames[random() % 4];
        auto [condition, judged_condition] = random_condition(random, 0, parameter);
        // The condition holds of the rows as they were before the statement, also where it reads the changed table:
        // SQLite is made to choose them first.
        const std::string judged_rows =
            "rowid IN (SELECT rowid FROM t WHERE compnr = 100 AND " + judged_condition + ")";
        std::string text;
        std::string judged;
        std::string value;
        bool bound = false;
        if (random() % 2 == 0) {
            text = "DELETE FROM tccom002 WHERE " + condition;
            judged = "DELETE FROM t WHERE " + judged_rows;
        } else {
            value = kNames[random() % 4];
            std::string set;
            std::string judged_set;
            // A SET value is a literal or a parameter (the grammar takes no expression there).
            switch (random() % 3) {
                // The added x makes a name outside kNames, such as Annx, so later conditions on
                // names find fewer rows.
                case 0: set = judged_set = "'" + value + "x'"; break;
                case 1:
                    bound = true;
                    set = ":v";
                    judged_set = "'" + value + "'";
                    break;
                default: set = judged_set = "''";
            }
            text = "UPDATE tccom002 SET name = " + set + " WHERE " + condition;
            judged = "UPDATE t SET name = " + judged_set + " WHERE " + judged_rows;
        }
        SQLStatement statement;
        ASSERT_EQ(statement.Prepare(text.c_str(), trans_id, 0), 0) << text << "\n" << diagnostic(statement);
        // Parameters are numbered in the order of the text.
        int32_t number = 0;
        // The SET clause stands before the WHERE, so with both parameters :v is number 0 and :p
        // number 1, and without :v the number 0 falls to :p. However often :p occurs in the
        // condition, it is bound once.
        if (bound) {
            ASSERT_EQ(statement.BindString(number++, value.data(), static_cast<uint32_t>(value.size())), 0);
        }
        if (text.find(":p") != std::string::npos) {
            ASSERT_EQ(statement.BindString(number, parameter.data(), static_cast<uint32_t>(parameter.size())), 0);
        }
        uint32_t changed = 0;
        if (statement.Exec(100, &changed) < 0) FAIL() << text << "\n" << diagnostic(statement) << environment.logs();
        sqlite.execute(judged);
        // sqlite3_changes speaks of the latest change on the connection, so it is read right after
        // it. SQLite also counts rows that were set to the value they already had, and the engine
        // has to count likewise.
        ASSERT_EQ(static_cast<int>(changed), sqlite3_changes(sqlite.handle())) << text;
        // Stops at the first difference, since every later statement would start from tables that
        // no longer agree.
        ASSERT_EQ(Rows(100), Judged(100)) << "seed " << seed << " statement " << n << "\n" << text << "\n" << judged;
    }
    EXPECT_EQ(Rows(200), Judged(200)) << "the other company";
    // The rows from Fill were committed, so the abort returns to them. The comparison is with the
    // text saved at the start, as SQLite still holds the changes.
    ASSERT_EQ(c_exec_flags(D_ABORT, trans_id), 0);
    EXPECT_EQ(Rows(100), before) << "an abort undoes them";
}

TEST_F(SetOperationStatements, ACompanyJoinInTheConditionKeepsTheChangeFromTheDriverAndTheRowsStay) {
    log_on("*:*:db2\n");
    sql_set_statement_sources({.fetches = &sql_combo_fetches(), .role_conditions = &roles, .combo_allowed = 1});
    Fill();
    // The join takes the company of tccom001 from a column of each tcsls002 row, so it is not
    // settled by the company given to Exec.
    const char* subquery =
        " WHERE EXISTS (SELECT s.orno FROM tcsls002 s JOIN tccom001 c ON c._compnr = s.pono WHERE c.name = "
        "tccom002.name)";
    const std::pair<std::string, const char*> changes[] = {
        {std::string("DELETE FROM tccom002") + subquery,
         "Search condition and delete are handled by different database drivers"},
        {std::string("UPDATE tccom002 SET name = 'x'") + subquery,
         "Search condition and update are handled by different database drivers"},
    };
    for (const auto& [text, refusal] : changes) {
        SQLStatement statement;
        int32_t result = statement.Prepare(text.c_str(), trans_id, 0);
        uint32_t changed = 0;
        // The refusal may come from Prepare or from Exec. Execution is tried only after a
        // successful prepare, and one check covers both.
        if (result == 0) result = statement.Exec(100, &changed);
        EXPECT_LT(result, 0) << text;
        char state[6] = "";
        char message[1024] = "";
        int32_t native = 0;
        statement.GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr);
        EXPECT_STREQ(state, "QP060") << text;
        EXPECT_STREQ(message, refusal) << text;
    }
    // SQLite was sent neither change, so equality means that the engine's rows are as Fill left
    // them.
    EXPECT_EQ(Rows(100), Judged(100));
}

// No fixture and no log-on, so no driver library stands behind the proxies. EXPECT_DEATH runs its
// statement in a child process, so each call can end the engine there while the test goes on to
// the next.
TEST(ComboProxies, WithoutADriverLibraryStopTheEngine) {
    EXPECT_DEATH(dbs_get_server_property(), "Function pointer 'Vazezuri_get_server_property' should not be NULL");
    // The property object puts its questions through dbs_get_server_property, hence the same
    // message as above.
    EXPECT_DEATH(SQLComboServerProperty::Instance().MaxStringLength(),
                 "Function pointer 'Vazezuri_get_server_property' should not be NULL");
    // The expected text is a regular expression, so the parentheses of the message have to be
    // escaped.
    EXPECT_DEATH(sql_combo_statement_factory(),
                 "Method SQLRSNatStatementFactory::Instance not implemented \\(and not rerouted through combo\\)");
    EXPECT_DEATH(dbs_supports_operator(17, nullptr, nullptr),
                 "Function pointer 'Vazezuri_supports_operator' should not be NULL");
    char buffer[kSQLScratchBufferSize] = {};
    EXPECT_DEATH(dbs_get_single_row_table_name(buffer),
                 "Function pointer 'Vazezuri_get_single_row_table_name' should not be NULL");
    // Every call gives the same buffer, so a result kept there lasts only until the next use.
    EXPECT_EQ(sql_scratch_buffer(), sql_scratch_buffer());
}

}  // namespace
}  // namespace tarv
