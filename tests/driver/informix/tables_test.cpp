// Table actions through the driver, on the embedded-SQL stand-in.
#include <filesystem>

#include <gmock/gmock.h>
#include <functional>

#include "db/common/names.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/table_actions.h"
#include "driver/framework/sql/cursor_calls.h"
#include "driver/informix/cursors.h"
#include "driver/informix/esql/esql.h"
#include "driver/informix/informix_test.h"
#include "driver/informix/records.h"
#include "support/postgres/direct_connection.h"
#include "util/calendar.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The tests drive table actions and row calls through the driver and then check the outcome by
// reading back, by the trace, or by a second connection that sees the server's own view. Most
// start from pairs(); alter() wraps the change of a table in place, and read() fetches one row by
// its key.
class Tables : public InformixTest {
protected:
    /// Keyed by two columns; index 2 holds the third uniquely, index 3 the fourth uniquely or with duplicates.
    static TableDescription pairs(bool unique_kinds = false) {
        // Rows of this table have six integers, not four: two counters follow the described
        // columns. They are the fifth and sixth values given to row_of, and columns 4 and 5 of the
        // definition.
        TableDescription description =
            describe("tcpar001", {{"key", QDM_LONG}, {"part", QDM_LONG}, {"code", QDM_LONG}, {"kind", QDM_LONG}});
        // Parts are column positions counted from 0, while index numbers count from 1.
        description.indexes.front().parts = {0, 1};
        description.indexes.push_back({.nr = 2, .dupl = 0, .active = 1, .parts = {2}});
        description.indexes.push_back(
            {.nr = 3, .dupl = static_cast<uint8_t>(unique_kinds ? 0 : 1), .active = 1, .parts = {3}});
        return description;
    }

    // Loads the wanted description under the new version's name and sends a request that names the
    // old table. The initial row is built from the new definition, so its offsets fit the new
    // columns. A caller that goes on with the changed table must load the description under its
    // own name and look the table up again.
    AlterResult alter(TableDescription to, const std::function<std::string(const dbs_dd&)>& initial_row,
                      AlterTableMode mode = kAlterNotAtomic) {
        // The name is saved before the next line overwrites it in the copy; the request needs the
        // old one.
        const TableName table = to.table;
        to.table = new_version_name(table);
        EXPECT_TRUE(dbs_handle_ddinfo(to));
        const dbs_dd& dd = *dbs_dd_get(to.table, to.compnr);
        const AlterTableAnswer answer = call(AlterTableRequest{table, 100, mode, s_id, initial_row(dd)});
        return static_cast<AlterResult>(answer.result);
    }

    /// How a query's PREPARE was set, deferred or not, with the statement cache on or off.
    std::string query_prepare_setting(bool cached) {
        std::filesystem::current_path(environment.path("log"));
        connect("dbslog:01110\ndbslog_name:" + environment.path("log/steps.log") +
                (cached ? "\ninf_use_prepare_cache:1\n" : "\ninf_use_prepare_cache:0\n"));
        TableDescription description = describe("tcdef001", {{"key", QDM_LONG}, {"part", QDM_LONG}});
        description.indexes.front().parts = {0, 1};
        dbs_table& table = create(description);
        EXPECT_EQ(insert(table, row_of(table.dd, {1, 1})), 0);
        EXPECT_EQ(read(table, 1, 1), row_of(table.dd, {1, 1}));
        EXPECT_EQ(end(D_COMMIT), 0);
        dbs_detach_server();
        const std::string log = environment.read("log/steps.log");
        // Finds the first traced SELECT and searches backwards from it, so the setting returned is
        // the last one made before that query and not a later one.
        const size_t query = log.find(" from :SELECT ");
        const size_t setting = log.rfind("\nESQL> exec sql set deferred_prepare ", query);
        if (query == std::string::npos || setting == std::string::npos) return "no query prepared";
        // The match begins with a newline, so the end of the line is sought one character further
        // on; the result keeps the leading newline but not the closing one.
        return log.substr(setting, log.find_first_of('\n', setting + 1) - setting);
    }

    // A row that is not found comes back as an empty string, which no stored row can be, so
    // callers compare with "" to test for absence.
    static std::string read(dbs_table& table, int32_t key, int32_t part) {
        std::string row(table.dd.row_len_server, '\0');
        return read_by_primary_key(table, kStmtReadByKey, row_of(table.dd, {key, part}), row) ? row : "";
    }
};

TEST_F(Tables, AClearInRoundsTakesEveryRowAndCommitsEachRound) {
    connect("use_cleartable_autocommit:1\n");
    dbs_table& table = create(pairs());
    // In key order the 1000th row has other rows before it that differ from it in the second key.
    for (int32_t i = 0; i < 2500; ++i) ASSERT_EQ(insert(table, row_of(table.dd, {i % 5, i / 5, i, 0})), 0) << i;
    ASSERT_EQ(end(D_COMMIT), 0);
    // Five keys hold 500 rows each, so in key order the 1000th row is {1, 499} and the 2000th {3,
    // 499}; 500 rows are left after them.
    EXPECT_EQ(act(table.dd, T_CLTBL, 1).retval, 0) << environment.logs();
    EXPECT_EQ(count(table.dd), 0);
    // Without a commit in each round this abort would bring rows back, and the count after it
    // would not be 0.
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(count(table.dd), 0) << "each round is committed";
    EXPECT_EQ(end(D_COMMIT), 0);

    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // With 0 instead of 1 the same action stays in the session's transaction, so the abort
    // restores the row even though the resource is on.
    EXPECT_EQ(act(table.dd, T_CLTBL, 0).retval, 0);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(count(table.dd), 1) << "a plain clear is part of the transaction";
    EXPECT_EQ(act(table.dd, T_CLTBL, 2).retval, E_QDM_BAD_ARGUMENT);
}

TEST_F(Tables, ClearingReferencesZeroesBothCountersOfEveryRow) {
    // The file is looked for in the working directory, so one left from before would fail the
    // check at the end.
    std::filesystem::remove("log.sql");
    connect();
    dbs_table& table = create(pairs());
    // One row has both counters set and the other has them at zero already, so the first run meets
    // both cases and the second run finds nothing to change.
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0, 4, 5})), 0);
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 2, 2, 0, 0, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_CLREF).retval, 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(read(table, 1, 1), row_of(table.dd, {1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_CLREF).retval, 0) << "no row to change is no failure";
    EXPECT_FALSE(std::filesystem::exists("log.sql")) << "statements go to the driver's log, while it asks for them";
}

// Bits 3 to 5 of a table's options choose how its integers are held, ahead of the resource; the mapping is the two
// lower of them.
TEST_F(Tables, ATablesOptionWordChoosesTheHostFormOfItsIntegers) {
    // The last field is octal. 030 sets bits 3 and 4, so the mapping is 3. 040 sets bit 5 alone:
    // the mapping is 0, yet the bits are not empty, so the table's choice still goes ahead of the
    // resource.
    environment.write("lib/informix/inf_driver_param", "tcmpa001:*:T:x:030\ntcmpb001:*:T:x:040\n");
    connect("infenv_dd_map:1\n");
    // Picks the two described columns by name, because the definition also holds columns that the
    // test did not describe.
    const auto hosts = [&](const char* table) {
        const dbs_dd& dd = load(describe(table, {{"small", QDM_SHORT}, {"large", QDM_LONG}}));
        std::vector<int16_t> types;
        for (const dbs_column& column : dd.columns) {
            if (column.name == "small" || column.name == "large") types.push_back(column.db_type);
        }
        return types;
    };
    using testing::ElementsAre;
    EXPECT_THAT(hosts("tcmpa001"), ElementsAre(esql::kHostInteger, esql::kHostDouble)) << "the options' mapping 3";
    EXPECT_THAT(hosts("tcmpb001"), ElementsAre(esql::kHostShort, esql::kHostInteger)) << "the options' mapping 0";
    // This table has no line in the parameter file, so the resource's mapping 1 decides.
    EXPECT_THAT(hosts("tcmpc001"), ElementsAre(esql::kHostInteger, esql::kHostInteger)) << "the resource's";
    // The table with mapping 3 holds the large integer as a double, so this is the round trip in
    // which a conversion could change a value.
    const dbs_dd& kept = load(describe("tcmpa001", {{"small", QDM_SHORT}, {"large", QDM_LONG}}));
    EXPECT_EQ(act(kept, T_CRTBL).retval, 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    dbs_table& table = table_of(kept);
    std::string row;
    ByteWriter writer(row);
    writer.write<int16_t>(-7);
    writer.write<int32_t>(2000000000);
    // The two values take 2 + 4 = 6 bytes at the front; the rest of the row is filled with zeros,
    // and only those 6 bytes are compared below.
    row.resize(kept.row_len_server);
    ASSERT_EQ(insert(table, row), 0) << environment.logs();
    std::string read_back(kept.row_len_server, '\0');
    ASSERT_TRUE(read_by_primary_key(table, kStmtReadByKey, row, read_back)) << environment.logs();
    EXPECT_EQ(read_back.substr(0, 6), row.substr(0, 6)) << "the values come back in the table's own form";
}

TEST_F(Tables, AllIndexesAreMadeOneByOneAndAFailureKeepsTheOnesBefore) {
    connect();
    const TableDescription description = pairs(true);
    ASSERT_TRUE(dbs_handle_ddinfo(description));
    const dbs_dd& dd = *dbs_dd_get(description.table, description.compnr);
    // The argument 1 leaves the indexes out: the later request for all of them makes index 1 as
    // well instead of finding it there.
    ASSERT_EQ(act(dd, T_CRTBL, 1).retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    dbs_table& table = dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate)->table;
    // The rows differ in {key, part} and in code but share kind 7, so indexes 1 and 2 can be made
    // and the unique index 3 cannot.
    ASSERT_EQ(insert(table, row_of(dd, {1, 1, 1, 7})), 0);
    ASSERT_EQ(insert(table, row_of(dd, {1, 2, 2, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(dd, T_CRIDX, kAllIndexes).retval, E_QDM_DUPLICATE);
    // The abort comes before the checks on purpose: indexes that outlast it are no longer part of
    // the transaction.
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(act(dd, T_CRIDX, 1).retval, E_QDM_KEY_EXISTS) << "index 1 stays made";
    EXPECT_EQ(act(dd, T_CRIDX, 2).retval, E_QDM_KEY_EXISTS) << "index 2 stays made";
}

// The second session starts on the same server; a table filled once per session would show two
// rows here.
TEST_F(Tables, TheTableOfOneRowIsMadeOnceForAllSessions) {
    connect();
    ASSERT_NE(call(AttSessionRequest{"second"}).s_id, 0);
    const tarv::test::DirectConnection direct;
    EXPECT_EQ(direct.number("SELECT count(*) FROM \"tarv.informix\".tarvdual"), 1);
}

TEST_F(Tables, GainColumnsWithTheirDefaultsAndLoseOthersInPlace) {
    connect();
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const auto empty = [](const dbs_dd& dd) { return row_of(dd, {}); };
    // The row passed along holds no values, as the change is refused for the kind of the column
    // and not for its default.
    EXPECT_EQ(alter(describe("tcpar001", {{"key", QDM_LONG},
                                          {"part", QDM_LONG},
                                          {"code", QDM_LONG},
                                          {"kind", QDM_LONG},
                                          {"data", QDM_BLOB, 49}}),
                    empty),
              AlterResult::kNotPossible)
        << "a BLOB column cannot be added";
    TableDescription wider = describe("tcpar001", {{"key", QDM_LONG},
                                                   {"part", QDM_LONG},
                                                   {"code", QDM_LONG},
                                                   {"kind", QDM_LONG},
                                                   {"day", QDM_DATE},
                                                   {"name", QDM_STRING, 8},
                                                   {"real", QDM_DOUBLE}});
    wider.indexes.front().parts = {0, 1};
    // Gives the column's place in the row, or npos for an unknown name. The callers use the result
    // unchecked, so the name must be in the definition.
    const auto at = [](const dbs_dd& dd, std::string_view name) {
        for (const dbs_column& column : dd.columns) {
            if (column.name.view() == name) return static_cast<size_t>(column.offset);
        }
        return std::string_view::npos;
    };
    // Writes each default in the row's own form: the date as a big-endian day number, the text
    // padded to its 8 characters, the double in native order. The quote in the text makes the
    // driver escape it in its SQL.
    const auto filled = [&](const dbs_dd& dd) {
        std::string row = row_of(dd, {1, 1, 1, 7});
        store_big_endian<int32_t>(&row[at(dd, "day")], al_date_to_days(2024, 2, 3));
        row.replace(at(dd, "name"), 8, "it's    ");
        store_native(&row[at(dd, "real")], 0.25);
        return row;
    };
    // The check answers without changing the table, so the same change can be run for real right
    // after it.
    EXPECT_EQ(alter(wider, filled, kAlterCheck), AlterResult::kNotAtomic) << "three columns are added";
    ASSERT_EQ(alter(wider, filled), AlterResult::kOk) << environment.logs();
    // So far the wider description is loaded only under the new version's name. It is loaded again
    // under the table's own, and the table is looked up anew, since the one found before describes
    // the old columns.
    ASSERT_TRUE(dbs_handle_ddinfo(wider));
    const dbs_dd& dd = *dbs_dd_get(wider.table, wider.compnr);
    dbs_table& altered = dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate)->table;
    EXPECT_EQ(read(altered, 1, 1).substr(0, dd.row_len_server), filled(dd)) << "the old row takes the defaults";
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Tables, AnAddedMultibyteColumnTakesItsDefaultInTheDatabasesCharacters) {
    connect();
    dbs_table& table = create(describe("tcmbs002", {{"key", QDM_LONG}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const TableDescription wider = describe("tcmbs002", {{"key", QDM_LONG}, {"city", QDM_MBSTRING, 8}});
    // Looks the column up in whichever definition it is given, as its offset may differ between
    // them. The result is used without a check, so the definition must have a city column.
    const auto city = [](const dbs_dd& dd) {
        return *std::ranges::find_if(dd.columns, [](const dbs_column& c) { return c.name.view() == "city"; });
    };
    std::string initial = "Z\xfcrich  ";
    // Reads initial by reference, so a new value assigned to it changes the default of the next
    // call. The text must be as long as the column, or the replacement would shorten the row; both
    // values used here have 8 bytes.
    const auto with_default = [&](const dbs_dd& dd) {
        std::string row = row_of(dd, {1});
        row.replace(city(dd).offset, city(dd).size, initial.substr(0, city(dd).size));
        return row;
    };
    initial = "\x9B\x23      ";
    // The request is sent by hand here because alter() returns just the result, and this case also
    // checks the error code beside it.
    TableDescription renamed = wider;
    renamed.table = new_version_name(wider.table);
    ASSERT_TRUE(dbs_handle_ddinfo(renamed));
    const AlterTableAnswer refused = call(AlterTableRequest{wider.table, 100, kAlterNotAtomic, s_id,
                                                            with_default(*dbs_dd_get(renamed.table, renamed.compnr))});
    EXPECT_EQ(refused.result, static_cast<int32_t>(AlterResult::kError));
    EXPECT_EQ(refused.retval, E_QDM_OUT_OF_RANGE) << "a default with no native form";
    // The refusal left the table as it was, so the same column can now be added with a default
    // that does convert.
    initial = "Z\xfcrich  ";
    ASSERT_EQ(alter(wider, with_default), AlterResult::kOk) << environment.logs();
    ASSERT_TRUE(dbs_handle_ddinfo(wider));
    const dbs_dd& dd = *dbs_dd_get(wider.table, wider.compnr);
    dbs_table& altered = dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate)->table;
    // Both sides are cut to the city column, so a difference elsewhere in the row does not count.
    EXPECT_EQ(read(altered, 1, 0).substr(city(dd).offset, city(dd).size),
              with_default(dd).substr(city(dd).offset, city(dd).size));
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Tables, EachStatementOfAChangeInPlaceRunsOnTheGroupsConnectionAndIsTraced) {
    connect("dbslog:01400\ndbslog_name:" + environment.path("alter.log") + "\n");
    create(describe("tcadd001", {{"key", QDM_LONG}}));
    ASSERT_EQ(end(D_COMMIT), 0);
    const TableDescription wider = describe("tcadd001", {{"key", QDM_LONG}, {"name", QDM_STRING, 4}});
    // The key takes bytes 0 to 3, so the name starts at 4. The trace below shows the default
    // 'a''b': the quote is doubled and the trailing blank is gone.
    const auto with_default = [](const dbs_dd& dd) { return row_of(dd, {0}).replace(4, 4, "a'b "); };
    ASSERT_EQ(alter(wider, with_default), AlterResult::kOk) << environment.logs();
    std::string log = environment.read("alter.log");
    EXPECT_THAT(log, HasSubstr("In DDL Statement Execution\nSetting Group Connection ...\nsession->sid "));
    EXPECT_THAT(log, HasSubstr(" opr 3\nDone\n"));
    EXPECT_THAT(log, HasSubstr(" add t_name char(4) DEFAULT 'a''b' not null;\n"));
    // The column is added with a default to fill the old rows and is then declared once more
    // without it.
    EXPECT_THAT(log, HasSubstr(" modify (t_name char(4) NOT NULL) \n"));
    EXPECT_THAT(log, HasSubstr("Setting User Connection ..."));
    EXPECT_THAT(log, HasSubstr("Done\nOut DDL Statement Execution\n"));

    // This description asks for a column whose default of 300 characters is too long to be written
    // in the statement.
    const TableDescription refused =
        describe("tcadd001", {{"key", QDM_LONG}, {"name", QDM_STRING, 4}, {"long", QDM_STRING, 300}});
    // Fills the long column completely; with trailing blanks instead, the default would be shorter
    // than the column.
    const auto long_default = [](const dbs_dd& dd) {
        std::string row = row_of(dd, {0});
        for (const dbs_column& column : dd.columns) {
            if (column.name.view() == "long") row.replace(column.offset, column.size, std::string(300, 'x'));
        }
        return row;
    };
    EXPECT_EQ(alter(refused, long_default), AlterResult::kNotPossible);
    // The log is read again because the string holds what was there before the second change. It
    // still contains the first change's statements, so the check names t_long.
    log = environment.read("alter.log");
    EXPECT_THAT(log, HasSubstr("Default value of column t_long exceeds the limit\n"));
    EXPECT_THAT(log, Not(HasSubstr("add t_long"))) << "nothing is run";
}

TEST_F(Tables, EachEmbeddedSqlStepIsTracedAndMeasured) {
    // The statistics go to the working directory under the plain name infstat, so the test moves
    // to the log directory first and reads the file there.
    std::filesystem::current_path(environment.path("log"));
    connect("dbslog:01110\ndbslog_name:" + environment.path("log/steps.log") + "\ninfstat:0\n");
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    EXPECT_EQ(read(table, 1, 1), row_of(table.dd, {1, 1, 1, 0, 0, 0}));
    ASSERT_EQ(end(D_COMMIT), 0);
    // Detaching comes before the files are read, as the logoff is among the steps that the
    // statistics count.
    dbs_detach_server();
    const std::string log = environment.read("log/steps.log");
    for (const char* step : {"\nESQL> exec sql set deferred_prepare ", "\nESQL> exec sql prepare :s",
                             "\nESQL> exec sql declare :c", "\nESQL> exec sql open :c", "\nESQL> exec sql fetch :c",
                             " using descriptor sqlda", "\nESQL> exec sql execute :s", "\nESQL> exec sql close :c"}) {
        EXPECT_THAT(log, HasSubstr(step));
    }
    // The descriptors, and with row logging the inputs and the row in their host form, then in the client's.
    for (const char* dump : {"\n\nDisplay Sqlda = 0x", "long: 1\n", "\nFill WHERE clause...",
                             "\n----- DBMS Where Input ----", "\t\nBind nr 1 : key        : [0x", "] long    : <1>",
                             "\n----- DBMS Output Row ----", "\n------ QPS Output Row -------"}) {
        EXPECT_THAT(log, HasSubstr(dump));
    }
    // Open, close, parse, bind (none: the values go in a descriptor), define, execute and fetch; logon and logoff.
    const std::string statistics = environment.read("log/infstat");
    // The pattern ties a count to its step by position alone: the fourth number is the bind, the
    // eighth and last the break. A column added to the statistics would shift them.
    EXPECT_THAT(statistics,
                testing::ContainsRegex("Break\nCount +[1-9][0-9]* +[1-9][0-9]* +[1-9][0-9]* +0 +[1-9][0-9]* "
                                       "+[1-9][0-9]* +[1-9][0-9]* +0\n"));
    EXPECT_THAT(statistics, testing::ContainsRegex("ReadOnly\nCount +[1-9][0-9]* +[1-9][0-9]* "));
}

// A disabled setting sends the PREPARE to the server at once instead of together with the open.
TEST_F(Tables, AQueryWhoseStatementTheCacheKeepsIsPreparedAtOnce) {
    EXPECT_EQ(query_prepare_setting(true), "\nESQL> exec sql set deferred_prepare disabled");
}

// With a deferred PREPARE the server sees the statement when the cursor is opened, which saves a
// round trip for a query that is not kept.
TEST_F(Tables, AQueryIsPreparedDeferredWithoutTheStatementCache) {
    EXPECT_EQ(query_prepare_setting(false), "\nESQL> exec sql set deferred_prepare enabled");
}

TEST_F(Tables, AMultibyteTextColumnKeepsItsCharacters) {
    connect();
    TableDescription description = describe("tcmbs001", {{"key", QDM_LONG}, {"text", QDM_MBSTRING, 8}});
    dbs_table& table = create(description);
    std::string row = row_of(table.dd, {1});
    const dbs_column& text =
        *std::ranges::find_if(table.dd.columns, [](const dbs_column& c) { return c.name.view() == "text"; });
    // Z\xfcrich is 6 bytes in the client's form, and two blanks fill the column's 8. The text is
    // cut to the column's size, so the row keeps its length.
    row.replace(text.offset, text.size, std::string("Z\xfcrich  ").substr(0, text.size));
    ASSERT_EQ(insert(table, row), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    // Compares the bytes of the text column as the client sees them, after conversion to the
    // database's characters and back.
    EXPECT_EQ(read(table, 1, 0).substr(text.offset, text.size), row.substr(text.offset, text.size));
}

TEST_F(Tables, RowsHeldForAnArrayInsertGoInOneFlushAndADuplicateAmongThemIsPassedOver) {
    connect("inf_init:0200000\ninf_max_array_insert:5\n");
    ASSERT_TRUE(dbs_properties().array_insert);
    dbs_table& table = create(pairs());
    // This row is committed first so that the held row with part 3 repeats its key.
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 3, 3, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // Twelve rows go past the maximum of 5 set above. Every call reports 0, the one for part 3
    // included, since a duplicate among held rows is passed over.
    for (int32_t part = 1; part <= 12; ++part) {
        EXPECT_EQ(insert_row(table, row_of(table.dd, {1, part, part, 0}), kExecuteMayHoldBack).error(), 0) << part;
    }
    EXPECT_EQ(insert(table, row_of(table.dd, {2, 1, 100, 0})), 0) << "a plain insert sends the held rows first";
    EXPECT_EQ(end(D_COMMIT), 0);
    // The first row, the 11 new ones of the 12 held and the plain insert make 13.
    EXPECT_EQ(count(table.dd), 13);
    EXPECT_EQ(read(table, 1, 12), row_of(table.dd, {1, 12, 12, 0}));
    // The same key as the plain insert above, with another code: an insert that may not be held
    // back reports its duplicate.
    EXPECT_EQ(insert(table, row_of(table.dd, {2, 1, 101, 0})), E_QDM_DUPLICATE) << "a row that may not be one";
}

TEST_F(Tables, ProfilingTimesEachPrepareExecutionPutAndFetchWithItsStatement) {
    std::filesystem::current_path(environment.path("log"));
    connect("inf_init:0200000\ninf_max_array_insert:5\ninfprof:0\n");
    dbs_table& table = create(pairs());
    for (int32_t part = 1; part <= 3; ++part) {
        EXPECT_EQ(insert_row(table, row_of(table.dd, {1, part, part, 0}), kExecuteMayHoldBack).error(), 0) << part;
    }
    // This mode sends the rows held so far, which gives the profile its multi_exec record; the
    // read after it gives the multi_fetch.
    ASSERT_EQ(insert_row(table, row_of(table.dd, {1, 4, 4, 0}), kExecuteOnlyHeldBack).error(), 0) << "the held rows go";
    EXPECT_EQ(read(table, 1, 2), row_of(table.dd, {1, 2, 2, 0}));
    ASSERT_EQ(end(D_COMMIT), 0);
    // The profile is read once the server is detached, from the log directory that was made the
    // working directory at the start.
    dbs_detach_server();
    const std::string profile = environment.read("log/infprof");
    for (const char* operation : {"parse", "exec", "multi_exec", "multi_fetch"}) {
        EXPECT_THAT(profile, HasSubstr(std::string("\nTime (") + operation + ") : ")) << operation;
    }
    EXPECT_THAT(profile, HasSubstr("ttcpar001100"));
}

TEST_F(Tables, AnArrayInsertIsProfiledPutByPutWithItsStatementAndCountsOne) {
    std::filesystem::current_path(environment.path("log"));
    connect("inf_init:0200000\ninf_max_array_insert:5\ninfprof:0\n");
    dbs_table& table = create(pairs());
    for (int32_t part = 1; part <= 3; ++part) {
        EXPECT_EQ(insert_row(table, row_of(table.dd, {1, part, part, 0}), kExecuteMayHoldBack).error(), 0) << part;
    }
    // Asks for the table's insert statement with the same kind and columns as the held rows, so
    // its cursor is the one that holds them.
    const DbResult<dbs_stmt*> statement = find_sql_stmt(table, StatementKind::kInsert, kStmtAllValues, {});
    ASSERT_TRUE(statement);
    int32_t rows = 0;
    EXPECT_EQ(dbs_sql_exec_cursor(*(*statement)->cursor, kExecuteOnlyHeldBack, rows), 0) << environment.logs();
    EXPECT_EQ(rows, 1) << "one execution, whatever rows it sent";
    // The test has sent the rows through the cursor and not through insert_row, so it also breaks
    // the statement and clears the table's mark of held rows itself.
    EXPECT_TRUE(dbs_stmt_break(**statement));
    table.holds_back_inserts = false;
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(count(table.dd), 3);
    dbs_detach_server();
    const std::string profile = environment.read("log/infprof");
    // Each PUT is written with the statement; the execution around them holds their time and is not written again.
    const auto records = [&](const std::string& operation) {
        size_t inserts = 0;
        const std::string head = "\nTime (" + operation + ") : ";
        for (size_t at = profile.find(head); at != std::string::npos; at = profile.find(head, at + 1)) {
            if (profile.compare(profile.find('\n', at + 1) + 1, 12, "INSERT INTO ") == 0) ++inserts;
        }
        return inserts;
    };
    // Three held rows make three PUTs and so three records, although the execution counted as one.
    EXPECT_EQ(records("multi_exec"), 3U) << profile;
    EXPECT_EQ(records("exec"), 0U) << profile;
}

TEST_F(Tables, TheSessionsStatementsAreCachedUntilTheirTableIsDropped) {
    connect();
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_NE(read(table, 1, 1), "");
    // The missing row is read with the statement of the read before it, by other key values, and
    // is reported as an empty string.
    EXPECT_EQ(read(table, 2, 2), "");
    const StatementCache& cache = *static_cast<inf_session&>(*session().layer_data).cache;
    // Counts cached statements whose list of tables is exactly this one in company 100; a
    // statement that also names another table would not be counted. The cache is read afresh at
    // each call, so the same lambda serves before and after the drop.
    const auto on_table = [&] {
        return std::ranges::count_if(cache.statements(), [&](const CachedStatement& statement) {
            return statement.tables == std::vector<CachedTable>{{table.dd.phys_name, 100}};
        });
    };
    EXPECT_GE(on_table(), 2) << "the insert and the read";
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_DRTBL).retval, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(on_table(), 0);
    // The table is made again under the same name while the test keeps its old table object, whose
    // cursors have lost their statements and must prepare new ones to work.
    EXPECT_EQ(act(table.dd, T_CRTBL).retval, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0) << "its cursors prepare anew";
    EXPECT_NE(read(table, 1, 1), "");
}

TEST_F(Tables, UpdatesAndDeletesLockTheirRowsThroughACompanionCursorFirst) {
    // The bits in inf_init switch on the companion cursor, which locks the row before the update
    // or delete itself runs.
    connect("inf_init:0140000\n");
    dbs_table& table = create(pairs());
    for (int32_t part = 1; part <= 3; ++part) ASSERT_EQ(insert(table, row_of(table.dd, {1, part, part, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const dbs_dd& dd = table.dd;
    // Keys are handed over as columns plus a full row that holds their values, while the new value
    // is packed on its own without a row around it.
    const dbs_column* const keys[] = {&dd.columns[0], &dd.columns[1]};
    const dbs_column* const code[] = {&dd.columns[2]};
    std::string key = row_of(dd, {1, 2});
    std::string value;
    ByteWriter(value).write<int32_t>(20);
    EXPECT_EQ(update_by_key(table, keys, key, code, value, 0).error(), 0) << environment.logs();
    EXPECT_EQ(delete_by_key(table, keys, row_of(dd, {1, 3}), 0).error(), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(read(table, 1, 2), row_of(dd, {1, 2, 20, 0}));
    EXPECT_EQ(read(table, 1, 3), "");
    EXPECT_EQ(count(dd), 2);
    EXPECT_EQ(end(D_COMMIT), 0);
    const tarv::test::DirectConnection other;
    // The other session locks the row with part 1 and leaves its transaction open, so the lock
    // stays until the ROLLBACK below. The update must come back with E_QDM_LOCKED instead of
    // waiting for it.
    other.execute("BEGIN; SELECT 1 FROM \"tarv.informix\".ttcpar001100 WHERE t_part = 1 FOR UPDATE");
    EXPECT_EQ(update_by_key(table, keys, row_of(dd, {1, 1}), code, value, 0).error(), E_QDM_LOCKED);
    other.execute("ROLLBACK");
    // Ends the session's transaction after the refused update, so nothing of it is left open.
    EXPECT_EQ(end(D_ABORT), 0);
}

TEST_F(Tables, ASessionHoldsNoMoreStatementsThanItsLimitAndReusesTheOldest) {
    // The limit of 3 is raised to 10, which is why the loop checks against 10.
    connect("inf_max_cursors:3\ninf_use_prepare_cache:0\n");
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    const dbs_dd& dd = table.dd;
    const dbs_column* const keys[] = {&dd.columns[0], &dd.columns[1]};
    // Each list of columns to set is a statement of its own.
    for (size_t first = 2; first < 6; ++first) {
        // First and last run over columns 2 to 5, which gives 4 + 3 + 2 + 1 = 10 different
        // updates. With the insert before them that is 11 statements, one more than the limit.
        for (size_t last = first; last < 6; ++last) {
            std::vector<const dbs_column*> set;
            std::string values;
            for (size_t c = first; c <= last; ++c) {
                set.push_back(&dd.columns[c]);
                ByteWriter(values).write<int32_t>(static_cast<int32_t>(c + last));
            }
            EXPECT_EQ(update_by_key(table, keys, row_of(dd, {1, 1}), set, values, 0).error(), 0) << first << last;
            EXPECT_LE(inf_statements_held(static_cast<inf_session&>(*session().layer_data)), 10u);
        }
    }
    EXPECT_EQ(end(D_COMMIT), 0);
    // Each column keeps the value of the last update that set it, which has last = 5 and first
    // equal to the column: 2 + 5 = 7, then 8, 9 and 10. A cursor that ran another's statement
    // after the reuse would leave other numbers.
    EXPECT_EQ(read(table, 1, 1), row_of(dd, {1, 1, 7, 8, 9, 10}));
}

TEST_F(Tables, BrokenCursorsBeyondTheRetainedOnesGiveUpTheirStatementsOldestFirst) {
    connect("inf_retained_cursors:3\ninf_use_prepare_cache:0\n");
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    const dbs_dd& dd = table.dd;
    const dbs_column* const keys[] = {&dd.columns[0], &dd.columns[1]};
    const inf_session& own = static_cast<inf_session&>(*session().layer_data);
    // Four updates of one column each, one more than the three cursors that may be retained, so
    // the fourth makes the oldest give up its statement. Both limits are checked after every
    // update.
    for (size_t column = 2; column < 6; ++column) {
        std::string value;
        ByteWriter(value).write<int32_t>(static_cast<int32_t>(column));
        const dbs_column* const set[] = {&dd.columns[column]};
        EXPECT_EQ(update_by_key(table, keys, row_of(dd, {1, 1}), set, value, 0).error(), 0) << column;
        EXPECT_LE(own.broken.size(), 3u);
        EXPECT_LE(inf_statements_held(own), 3u);
    }
    // The first update's cursor gave its statement up, and prepares it again.
    std::string value;
    ByteWriter(value).write<int32_t>(20);
    const dbs_column* const first[] = {&dd.columns[2]};
    EXPECT_EQ(update_by_key(table, keys, row_of(dd, {1, 1}), first, value, 0).error(), 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    // Columns 3 to 5 still hold what the loop wrote, their own column numbers, and column 2 the 20
    // of the repeated update.
    EXPECT_EQ(read(table, 1, 1), row_of(dd, {1, 1, 20, 3, 4, 5}));
}

TEST_F(Tables, WithItsBitAnInsertLocksItsTableFirstAndALockedTableIsALockedRecord) {
    connect("inf_init:020000\n");
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0) << environment.logs();
    const tarv::test::DirectConnection other;
    // Read from another connection while the insert's transaction is open. A plain insert does not
    // take this mode, so it comes from the table lock made first.
    EXPECT_EQ(other.number("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = "
                           "'ttcpar001100' AND l.mode = 'ExclusiveLock'"),
              1);
    ASSERT_EQ(end(D_COMMIT), 0);
    // ROW SHARE conflicts with the exclusive table lock but not with a plain insert, so the
    // refusal below shows that the lock is what failed and that its error is reported as a locked
    // record.
    other.execute("BEGIN; LOCK TABLE \"tarv.informix\".ttcpar001100 IN ROW SHARE MODE");
    EXPECT_EQ(insert(table, row_of(table.dd, {2, 2, 2, 0})), E_QDM_LOCKED) << environment.logs();
    other.execute("ROLLBACK");
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(count(table.dd), 1);
}

TEST_F(Tables, CursorsTraceTheirListsAndTheirSharedStatementByItsAddress) {
    connect("dbslog:01000\ndbslog_name:" + environment.path("lists.log") + "\n");
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    EXPECT_NE(read(table, 1, 1), "");
    // The second read finds the cursor that the first one left in the break list and takes it out
    // again, which gives the removal lines checked below.
    EXPECT_NE(read(table, 1, 1), "");
    ASSERT_EQ(end(D_COMMIT), 0);
    // The drop makes cursors let go of the statement they share, so the trace shows its references
    // being counted down.
    EXPECT_EQ(act(table.dd, T_DRTBL).retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const std::string log = environment.read("lists.log");
    for (const char* line :
         {"Allocating cursor...\n\n\tmax_binds\t= ", "\nPrepare SQL Statement - Processed.\n", " put in open list [",
          " put in break list [", " removed from open list[", " removed from break list[", ") from break list.\n",
          "\nSTMT_CACHE: Decrementing no. of references on stmt[0x", "Fetching 1 rows from DBMS.\n",
          "Fetched 1 rows from DBMS.\n"}) {
        EXPECT_THAT(log, HasSubstr(line));
    }
}

TEST_F(Tables, TheLayersOwnCallsOfItsCursorOperationsTraceTheirCallersFileAndLine) {
    connect("inf_init:0140000\ndbslog:01000\ndbslog_name:" + environment.path("callers.log") + "\n");
    dbs_table& table = create(pairs());
    for (int32_t part = 1; part <= 2; ++part) ASSERT_EQ(insert(table, row_of(table.dd, {1, part, part, 0})), 0);
    const dbs_dd& dd = table.dd;
    // The keys and the column to set are chosen so that the update touches one row, whose
    // companion cursor then leaves the lines looked for below.
    const dbs_column* const keys[] = {&dd.columns[0], &dd.columns[1]};
    const dbs_column* const code[] = {&dd.columns[2]};
    std::string value;
    ByteWriter(value).write<int32_t>(20);
    EXPECT_EQ(update_by_key(table, keys, row_of(dd, {1, 2}), code, value, 0).error(), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    // The line about freeing cursors is written as the session closes, so the server is detached
    // before the log is read.
    dbs_detach_server();
    const std::string log = environment.read("callers.log");
    // The companion that locks the update's row is opened, executed, read and broken by the layer itself.
    for (const char* call :
         {"\n\\(cursors\\.cpp, [1-9][0-9]*\\) \nRequest: Open SQL Cursor \n",
          "\n\\(cursors\\.cpp, [1-9][0-9]*\\) \nsession->sid [0-9]+ curr_sid [0-9]+ opr 2\nRequest: Execute/Open ",
          "\n\\(cursors\\.cpp, [1-9][0-9]*\\) Request: Fetch SQL cursor\\. Addr: ",
          "\n\\(cursors\\.cpp, [1-9][0-9]*\\) Request: Break SQL cursor\\. Addr: ",
          "\n\\(layer\\.cpp, [1-9][0-9]*\\) \nIn free cursors on close session\\.\\.\\.\n"}) {
        // Patterns are needed because the line numbers in the trace move with the sources; the
        // brackets and dots are escaped to be taken literally. Each pattern is searched on its
        // own, so their order in the log is not checked.
        EXPECT_THAT(log, testing::ContainsRegex(call));
    }
    // A request that starts right after a newline has no file and line in front of it.
    EXPECT_THAT(log, HasSubstr("\nRequest: Execute/Open SQL Cursor Addr: ")) << "the framework's own calls are not";
}

/// Whether another session of the server could write the table now, waiting 50 ms for its lock.
bool others_can_write(const tarv::test::DirectConnection& other) {
    bool locked = false;
    try {
        // ROW EXCLUSIVE is the mode that a write takes in PostgreSQL, so the probe learns the
        // answer without changing a row. SET LOCAL ends with the transaction and leaves the
        // connection's own timeout alone.
        other.execute(
            "BEGIN; SET LOCAL lock_timeout = 50; "
            "LOCK TABLE \"tarv.informix\".ttcpar001100 IN ROW EXCLUSIVE MODE");
    } catch (const std::exception&) {
        // Any failure counts as locked, a missing table included, so the probe means something
        // only while the table exists.
        locked = true;
    }
    // Needed in both cases: it gives back the lock when it was granted, and after an error the
    // connection would refuse further statements until the transaction ends.
    other.execute("ROLLBACK");
    return !locked;
}

TEST_F(Tables, ALockForADropHoldsAcrossTheSessionsCommitsUntilTheDropOrAnAbort) {
    connect();
    dbs_table& table = create(pairs());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 1, 1, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const tarv::test::DirectConnection other;
    ASSERT_TRUE(others_can_write(other));

    // The lock is taken by the group's connection and not by the session's own, so the two
    // transactions end at different times.
    ASSERT_EQ(act(table.dd, T_LOCK, kLockForDrop).retval, 0) << environment.logs();
    EXPECT_FALSE(others_can_write(other)) << "the group holds the lock";
    EXPECT_EQ(count(table.dd), 1) << "the session still reads what it is to drop";
    // A commit of the session ends its own transaction alone; the probe after it must still be
    // refused.
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_FALSE(others_can_write(other)) << "the session's commit leaves the group's lock";
    EXPECT_EQ(count(table.dd), 1);
    // An abort does reach the group's transaction, which gives the lock up without a drop.
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_TRUE(others_can_write(other)) << "an abort rolls the group's work back";

    // The lock is taken a second time because the abort released it; this time the session goes
    // through with the drop.
    ASSERT_EQ(act(table.dd, T_LOCK, kLockForDrop).retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_DRTBL).retval, 0) << environment.logs();
    // The other connection already sees the table gone although the session has not committed
    // since the drop.
    EXPECT_EQ(other.number("SELECT count(*) FROM pg_tables WHERE tablename = 'ttcpar001100'"), 0)
        << "the drop commits the group's work, and its lock with it";
}

TEST_F(Tables, ActionsThatTheLayerHasNotAreRefused) {
    connect();
    dbs_table& table = create(pairs());
    // The first action is refused with an error, while the two after it are answered with 0, so a
    // caller may send them without asking first whether the layer has them.
    EXPECT_EQ(act(table.dd, T_CHORD).retval, E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(act(table.dd, T_LD_START).retval, 0);
    EXPECT_EQ(act(table.dd, T_LD_END).retval, 0);
}

}  // namespace
}  // namespace tarv::driver::test
