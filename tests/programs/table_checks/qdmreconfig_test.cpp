/*
 * Runs the qdmreconfig program on small tables and checks its exit status, its report line for
 * each table, its error output and what the database holds afterwards. Most tests create a table
 * under one definition, write a second one with the suffix .new, and run the program with -c for a
 * verdict or without it for the conversion itself. The rows may travel through a dump file named
 * R. plus table and company, which a failed or stopped run can leave behind and which a later run
 * loads when the table name ends in a plus sign. Further fixtures do the same for BLOBs and for
 * translated columns with their shadow table.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "programs/table_checks/fixture.h"
#include "statement/statement.h"
#include "support/postgres/direct_connection.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

// Builds one column entry of a definition: field("id", ":DOMA xxlong") gives "F", ":NAME
// xxrcf001.id" and ":DOMA xxlong" on lines of their own. The lengths are passed along because a
// string_view need not end in a null character, and as int because "%.*s" demands it. The last
// line break is added here, so the attribute lines must come without one, as in ":DOMA
// xxlong\n:FILL".
std::string field(std::string_view name, std::string_view lines) {
    return formatted("F\n:NAME xxrcf001.%.*s\n%.*s\n", static_cast<int>(name.size()), name.data(),
                     static_cast<int>(lines.size()), lines.data());
}

// Follows the columns in each definition of xxrcf001. It ends in a line break, so that a test can
// append a second index entry directly.
constexpr std::string_view kKey = "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxrcf001.id\n";

/// A table of three columns with rows, whose new definition each case writes.
class Qdmreconfig : public TableTools {
protected:
    // Only definitions are written here; each test creates the tables that it needs. The part
    // column of xxrcf003 has a domain that accepts 50 and refuses 150 once domain checking is on,
    // which the tests of failing rows depend on.
    Qdmreconfig() {
        write("dxx.pd",
              "D\n:NAME xxlong\n:TYPE l\nD\n:NAME xxshort\n:TYPE i\nD\n:NAME xxcode\n:TYPE s\n:CLEN 6\n"
              "D\n:NAME xxcode8\n:TYPE s\n:CLEN 8\nD\n:NAME xxtime\n:TYPE k\n");
        write("dxxrcf001", current());
        write("dxxrcf003",
              "F\n:NAME xxrcf003.id\n:DOMA xxlong\nF\n:NAME xxrcf003.part\n:DOMA tcpercent\n"
              "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxrcf003.id\n");
        log_on();
    }

    // The starting definition, with the columns in the order id, amount, name. Passed to change
    // unaltered it stands for no change at all, and index entries can be appended to it.
    static std::string current() {
        return field("id", ":DOMA xxlong") + field("amount", ":DOMA xxlong") + field("name", ":DOMA xxcode") +
               std::string(kKey);
    }

    // Numbers the rows from 1 in the order of the amounts: fill({1, -2}) creates the row 1, 1,
    // "n1" and the row 2, -2, "n2". The fillers hold copies of id and amount because create runs
    // them after the loop, when both variables are gone or have moved on.
    void fill(const std::vector<int32_t>& amounts) {
        std::vector<RowFiller> rows;
        int32_t id = 0;
        for (const int32_t amount : amounts) {
            ++id;
            rows.push_back([id, amount](const qpd_table& table, Row row) {
                set_integer(table, row, "id", id);
                set_integer(table, row, "amount", amount);
                set_text(table, row, "name", formatted("n%d", id));
            });
        }
        create("xxrcf001", rows);
    }

    // Writes the wanted definition beside the current one. A second call replaces the first one's
    // text, which lets a loop try one change after another. The reference counters are added after
    // the write, and tests that write a .new file by hand do the same before they start the
    // program.
    void change(const std::string& next) {
        write("dxxrcf001.new", next);
        test::add_reference_counters(environment);
    }

    /// The amounts in the database, by id.
    static std::string amounts(const test::DirectConnection& database) {
        // The database name is made of t, the table and the company, and the column names start
        // with t_. Each pair is followed by a space, the last one too, so expected strings look
        // like "1=5 2=6 " with the space at the end. Both columns must be free of nulls, as the
        // values are dereferenced unchecked.
        const postgres::Rows rows = database.execute("select t_id, t_amount from txxrcf001100 order by t_id");
        std::string text;
        for (int i = 0; i < rows.size(); ++i)
            text += std::string(*rows.value(i, 0)) + "=" + std::string(*rows.value(i, 1)) + " ";
        return text;
    }

    // Adds the report option to each run, so that the test finds the outcome with read("report").
    // A new run's report takes the place of the last one, so it has to be read before the next
    // run.
    test::ProgramResult reconfig(std::vector<std::string> options) {
        options.insert(options.end(), {"-R", "report"});
        return run("qdmreconfig", std::move(options));
    }
};

// The rows are filled only once, as the test counts on -c to leave the table alone: each case is a
// change from the same starting point, whatever the case before it asked for.
TEST_F(Qdmreconfig, TheCheckTellsHowMuchWorkEachChangeNeeds) {
    fill({1, 2});
    // Two cases share this definition and differ only in -m. Without the option the new :FILL on
    // amount calls for an export and import, C4; with it the same change counts as none, C0.
    const std::string made_mandatory = field("id", ":DOMA xxlong") + field("amount", ":DOMA xxlong\n:FILL") +
                                       field("name", ":DOMA xxcode") + std::string(kKey);
    const struct {
        const char* change;
        std::string next;
        std::vector<std::string> options;
        const char* code;
    } cases[] = {
        {"nothing", current(), {}, "C0 0 No reconfiguration is required"},
        {"an index",
         current() + "I\n:INDX 2\n:ACTV 1\n:DUPL 1\n:KEYF xxrcf001.amount\n",
         {},
         "C2 0 Reconfiguration is required"},
        {"columns moved",
         field("id", ":DOMA xxlong") + field("name", ":DOMA xxcode") + field("amount", ":DOMA xxlong") +
             std::string(kKey),
         {},
         "C2 0 Reconfiguration is required"},
        // The driver's verdict: DB2 adds columns.
        {"a column added",
         field("id", ":DOMA xxlong") + field("amount", ":DOMA xxlong") + field("name", ":DOMA xxcode") +
             field("extra", ":DOMA xxlong") + std::string(kKey),
         {},
         "C2 0 Reconfiguration is required"},
        // The driver's verdict: DB2 modifies no column.
        {"a longer text",
         field("id", ":DOMA xxlong") + field("amount", ":DOMA xxlong") + field("name", ":DOMA xxcode8") +
             std::string(kKey),
         {},
         "C4 0 Reconfiguration with export/import is required."},
        {"narrowed",
         field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode") +
             std::string(kKey),
         {},
         "C4 0 Reconfiguration with export/import is required."},
        {"made mandatory", made_mandatory, {}, "C4 0 Reconfiguration with export/import is required."},
        {"made mandatory, domains ignored", made_mandatory, {"-m"}, "C0 0 No reconfiguration is required"},
    };
    for (const auto& [change, next, options, code] : cases) {
        // The structured binding named change hides the method of that name, hence the explicit
        // this.
        this->change(next);
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"-c", "-N", "xxrcf001", "-C", "100"});
        const test::ProgramResult result = reconfig(arguments);
        // The status is 0 for C0, C2 and C4 alike: a table that needs work is a result of the
        // check, not a failure of it. The code is found only in the report.
        EXPECT_EQ(result.status, 0) << change << result.errors << environment.logs();
        EXPECT_EQ(read("report"), formatted("xxrcf001100 %s\n", code)) << change;
    }
    // No definition of xxrcf009 was written, so the check itself fails. This gives C1 and status
    // 1, unlike the codes above.
    const test::ProgramResult unknown = reconfig({"-c", "-N", "xxrcf009", "-C", "100"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_THAT(read("report"), HasSubstr("xxrcf009100 C1 513 Cannot open table xxrcf009 compnr 100 (error 513)"));
}

// Both tables gain the same mandatory text column. The two rows of xxrcf001 would have to take its
// default, which gives error 205, while xxrcf003 has no row that could break the rule and gets the
// ordinary C2.
TEST_F(Qdmreconfig, ANewColumnWhoseDefaultBreaksItsDomainFailsTheCheckUnlessTheTableIsEmpty) {
    fill({1, 2});
    create("xxrcf003", {});
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxlong") + field("name", ":DOMA xxcode") +
           field("note", ":DOMA xxcode\n:FILL") + std::string(kKey));
    write("dxxrcf003.new",
          "F\n:NAME xxrcf003.id\n:DOMA xxlong\nF\n:NAME xxrcf003.part\n:DOMA tcpercent\n"
          "F\n:NAME xxrcf003.note\n:DOMA xxcode\n:FILL\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxrcf003.id\n");
    test::add_reference_counters(environment);
    // The setting is added by writing the file again with its present content in front, which
    // keeps the other defaults.
    environment.write("lib/defaults/all", read("lib/defaults/all") + "domaincheck:1\n");
    // One run takes both tables. The failure of the first does not keep the second from being
    // checked, but it does decide the status of the whole run.
    const test::ProgramResult result = reconfig({"-c", "-N", "xxrcf001", "xxrcf003", "-C", "100"});
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_EQ(read("report"),
              "xxrcf001100 C1 205 Check for reconfiguration failed (error 205)\n"
              "xxrcf003100 C2 0 Reconfiguration is required\n");
    // Domains ignored, the column is added as any other.
    const test::ProgramResult ignored = reconfig({"-c", "-m", "-N", "xxrcf001", "-C", "100"});
    EXPECT_EQ(ignored.status, 0) << ignored.errors;
    EXPECT_EQ(read("report"), "xxrcf001100 C2 0 Reconfiguration is required\n");
}

TEST_F(Qdmreconfig, ATableKeptOnAFurtherServerTooIsExportedForEveryColumnAdded) {
    fill({1, 2});
    // The part after the ampersand brings in the further server. It is configured after fill, so
    // the rows were created under the earlier setting and only the checks below run with this one.
    environment.write("lib/tabledef6.2", "*:*:db2lib&db2(SIDE=b)\n");
    // Puts the new column behind the three present ones. No other column moves, so the addition
    // alone accounts for the code.
    const auto added = [](std::string_view column, std::string_view domain) {
        return field("id", ":DOMA xxlong") + field("amount", ":DOMA xxlong") + field("name", ":DOMA xxcode") +
               field(column, formatted(":DOMA %.*s", static_cast<int>(domain.size()), domain.data())) +
               std::string(kKey);
    };
    const struct {
        const char* change;
        std::string next;
        const char* code;
    } cases[] = {
        {"nothing", current(), "C0 0 No reconfiguration is required"},
        {"an index", current() + "I\n:INDX 2\n:ACTV 1\n:DUPL 1\n:KEYF xxrcf001.amount\n",
         "C2 0 Reconfiguration is required"},
        // With a copy of the cursor on the further server, an added column goes through an export, rcd_utc too.
        {"a column added", added("extra", "xxlong"), "C4 0 Reconfiguration with export/import is required."},
        {"rcd_utc added", added("rcd_utc", "xxtime"), "C4 0 Reconfiguration with export/import is required."},
    };
    // The first three cases also occur in the test for one server. Only the added column is judged
    // differently, C4 here against C2 there; the index stays at C2.
    for (const auto& [change, next, code] : cases) {
        this->change(next);
        const test::ProgramResult result = reconfig({"-c", "-N", "xxrcf001", "-C", "100"});
        EXPECT_EQ(result.status, 0) << change << result.errors << environment.logs();
        EXPECT_EQ(read("report"), formatted("xxrcf001100 %s\n", code)) << change;
    }
}

TEST_F(Qdmreconfig, ANarrowedColumnTakesTheRowsThatFitIt) {
    // 32767 is the highest value of a signed 16-bit integer and must still pass, and -2 shows that
    // the sign survives. The test of the value out of range uses 40000 for the other side of this
    // limit.
    fill({1, -2, 32767});
    // Two changes go through one conversion: amount gets the narrower domain and name the longer
    // one.
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode8") +
           std::string(kKey));
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "-C", "100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    // R codes belong to conversions as C codes belong to checks. R0 has no message, so the line
    // ends in the space that would stand before one.
    EXPECT_EQ(read("report"), "xxrcf001100 R0 0 \n");
    const test::DirectConnection database;
    EXPECT_EQ(amounts(database), "1=1 2=-2 3=32767 ");
    // The program is started in the environment's directory and writes its dump there. After a
    // success none may remain, because a left one makes the next ordinary run refuse the table.
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf001100")));
}

TEST_F(Qdmreconfig, ALoadThatEndsWithAFullTransactionStillGetsItsIndexes) {
    // The number of rows equals the -r value below. The hundredth row therefore both fills a
    // transaction and ends the load, with no smaller remainder to follow; 99 or 101 rows would
    // miss this case.
    fill(std::vector<int32_t>(100, 9));
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode") +
           std::string(kKey));
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "-C", "100", "-r", "100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(read("report"), "xxrcf001100 R0 0 \n");
    const test::DirectConnection database;
    EXPECT_EQ(database.number("select count(*) from txxrcf001100"), 100);
}

TEST_F(Qdmreconfig, AValueOutOfTheNewRangeFailsAndLeavesTheOldTable) {
    // The value that does not fit stands between two that do, so the failure comes when a row has
    // already been accepted. All three old rows must still be there afterwards.
    fill({1, 40000, 3});
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode8") +
           std::string(kKey));
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "-C", "100"});
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("Column xxrcf001.amount cannot hold the value 40000"));
    EXPECT_THAT(environment.logs(), HasSubstr("Column xxrcf001.amount cannot hold the value 40000"));
    EXPECT_THAT(read("report"), HasSubstr("xxrcf001100 R1 205 Reconfiguration failed (error 205)"));
    const test::DirectConnection database;
    EXPECT_EQ(amounts(database), "1=1 2=40000 3=3 ");
    // The old table still holds its rows, so nothing depends on the dump and it is removed.
    // Compare the test of the resumed run, where the load back into the table fails and the dump
    // has to stay.
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf001100")));
}

TEST_F(Qdmreconfig, ADumpLeftBehindIsRefusedUnlessTheRunResumesFromIt) {
    fill({5, 6});
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode8") +
           std::string(kKey));
    // The content is no dump at all. An ordinary run must not overwrite the file, and a resuming
    // run must not load it; the rows are compared after both refusals.
    environment.write("R.xxrcf001100", "left");
    const test::ProgramResult refused = reconfig({"-N", "xxrcf001", "-C", "100"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr("Cannot create dump file './R.xxrcf001100'. File already exists"));
    // One that is not marked complete, or has no definition beside it, is never loaded.
    const test::ProgramResult invalid = reconfig({"-N", "xxrcf001100+"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_THAT(read("report"), HasSubstr("Invalid dump file './R.xxrcf001100'"));
    const test::DirectConnection database;
    EXPECT_EQ(amounts(database), "1=5 2=6 ");

    // With the stray file out of the way the same table can be processed, and its rows come
    // through unchanged.
    std::filesystem::remove(environment.path("R.xxrcf001100"));
    ASSERT_EQ(reconfig({"-Z", "-N", "xxrcf001", "-C", "100"}).status, 0);
    EXPECT_EQ(amounts(database), "1=5 2=6 ");
}

TEST_F(Qdmreconfig, ChangesThatTheDriverCanMakeAreMadeInPlace) {
    fill({1, 2});
    const test::DirectConnection database;
    // Counted before and after, so that the test depends only on the one index gained and not on
    // how many the table has to begin with.
    const auto indexes = [&] {
        return database.number("select count(*) from pg_indexes where tablename = 'txxrcf001100'");
    };
    const int64_t before = indexes();
    // Only an index is added, a change that the check rates C2, without export or import.
    change(current() + "I\n:INDX 2\n:ACTV 1\n:DUPL 1\n:KEYF xxrcf001.amount\n");
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "-C", "100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(read("report"), "xxrcf001100 R0 0 \n");
    EXPECT_EQ(indexes(), before + 1);
    EXPECT_EQ(amounts(database), "1=1 2=2 ");
}

TEST_F(Qdmreconfig, AnIndexThatCannotBeMadeKeepsTheConvertedRows) {
    // Two equal amounts fit the narrower column but collide in the new index, whose :DUPL 0 allows
    // no duplicates. The rows can thus be converted while the index cannot be made.
    fill({7, 7});
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode") +
           std::string(kKey) + "I\n:INDX 2\n:ACTV 1\n:DUPL 0\n:KEYF xxrcf001.amount\n");
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "-C", "100"});
    EXPECT_EQ(result.status, 1) << result.errors;
    // R2 tells this apart from R1, where the conversion of the rows failed. Here the rows are in
    // the converted table and only the index is missing, so the dump is not kept, though the run
    // still ends with 1.
    EXPECT_THAT(read("report"), HasSubstr("xxrcf001100 R2 114 Create indexes failed (error 114)"));
    const test::DirectConnection database;
    EXPECT_EQ(amounts(database), "1=7 2=7 ");
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf001100")));
}

TEST_F(Qdmreconfig, TheLegacyCheckTakesCompanyZeroAndListsBareNames) {
    // With these tools no -C is needed, and the report shows company 000. The table is not created
    // in this test: the verdict comes without any rows to look at.
    environment.use_tools("da7.1_z");
    change(current() + "I\n:INDX 2\n:ACTV 1\n:DUPL 1\n:KEYF xxrcf001.amount\n");
    const test::ProgramResult result =
        run("qdmreconfig", {"-c", "-N", "xxrcf001", "tccom001", "-o", "unchanged", "-e", "changed"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    // The -e file takes the tables that need work and the -o file the others, both without the
    // company. The names in the report do include it, and with no -R the report goes to
    // log/reconfig_report.
    EXPECT_EQ(read("changed"), "xxrcf001\n");
    EXPECT_EQ(read("unchanged"), "tccom001\n");
    EXPECT_EQ(read("log/reconfig_report"),
              "xxrcf001000 C2 0 Reconfiguration is required\n"
              "tccom001000 C0 0 No reconfiguration is required\n");
}

TEST_F(Qdmreconfig, ALaterRunResumesFromTheDumpThatAFailedOneLeft) {
    // Makes a filler for one row. The inner lambda copies id and part, since the parameters are
    // gone by the time create calls it.
    const auto row = [](int32_t id, int32_t part) {
        return [id, part](const qpd_table& table, Row values) {
            set_integer(table, values, "id", id);
            set_integer(table, values, "part", part);
        };
    };
    // The value 150 is stored while domain checking is still off. Only the setting written next
    // makes it a row that can be exported but not loaded again.
    create("xxrcf003", {row(1, 50), row(2, 150)});
    // With the domains checked, the second row cannot go back into the table.
    environment.write("lib/defaults/all", read("lib/defaults/all") + "domaincheck:1\n");
    // -Z rebuilds the table under the definition it has, so no .new file is needed.
    const test::ProgramResult failed = run("qdmreconfig", {"-Z", "-N", "xxrcf003", "-C", "100", "-R", "report"});
    EXPECT_EQ(failed.status, 1) << failed.errors << environment.logs();
    EXPECT_THAT(read("report"), HasSubstr("xxrcf003100 R1 "));
    // After a failed load the dump is what the rows can be recovered from, so it must still exist.
    // Without it the second half of the test would have nothing to resume from, hence the
    // assertion that ends the test.
    ASSERT_TRUE(std::filesystem::exists(environment.path("R.xxrcf003100")));

    // -m leaves the domains out of account, so the row that failed before now goes in. The sum of
    // 50 and 150, which is 200, shows that both rows are back.
    const test::ProgramResult resumed = run("qdmreconfig", {"-Z", "-m", "-N", "xxrcf003100+", "-R", "report"});
    EXPECT_EQ(resumed.status, 0) << resumed.errors << environment.logs();
    EXPECT_EQ(read("report"), "xxrcf003100 R0 0 \n");
    const test::DirectConnection database;
    EXPECT_EQ(database.number("select sum(t_part) from txxrcf003100"), 200);
    // The dump and the definition beside it go together once the load has succeeded.
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf003100")));
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf003100.def")));
}

TEST_F(Qdmreconfig, TheLegacyInterfaceCanSkipTheRowsThatFail) {
    const auto row = [](int32_t id, int32_t part) {
        return [id, part](const qpd_table& table, Row values) {
            set_integer(table, values, "id", id);
            set_integer(table, values, "part", part);
        };
    };
    // Rows 2 and 4 break the domain and are skipped under -i. The others add up to 50 + 60 = 110,
    // the sum expected at the end.
    create("xxrcf003", {row(1, 50), row(2, 150), row(3, 60), row(4, 170)});
    environment.write("lib/defaults/all", read("lib/defaults/all") + "domaincheck:1\n");
    environment.use_tools("da7.1_z");
    const test::ProgramResult result =
        run("qdmreconfig", {"-Z", "-i", "-N", "xxrcf003", "-C", "100", "-o", "done", "-e", "failed"});
    // Skipped rows leave the status at 0 and put the table in the list of those done. The error
    // output is where their number shows. Unlike the legacy check, this list has the company in
    // its names.
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_THAT(result.errors, HasSubstr("2 rows not inserted because of ignored errors"));
    EXPECT_EQ(read("done"), "xxrcf003100\n");
    const test::DirectConnection database;
    EXPECT_EQ(database.number("select sum(t_part) from txxrcf003100"), 110);
}

TEST_F(Qdmreconfig, AStopLeavesTheTableOrAWholeDumpThatAResumeLoads) {
    // Enough rows to keep the program at work for a while after its dump file appears, so that the
    // signal has something to interrupt.
    constexpr int32_t kRows = 20000;
    fill(std::vector<int32_t>(kRows, 3));
    const std::string program = environment.path("bin/qdmreconfig");
    const std::string root = environment.path("");
    // The program is started directly instead of through run, because the test needs its process
    // id while it is still working. The child changes directory first, since the dump is written
    // to the current one. execl returns only when it fails, so 98 and 99 mean that the program
    // never started.
    test::ForkedProcess reorganize([&] {
        if (::chdir(root.c_str()) != 0) return 99;
        ::execl(program.c_str(), program.c_str(), "-Z", "-s", "-N", "xxrcf001", "-C", "100", nullptr);
        return 98;
    });
    const std::string dump = environment.path("R.xxrcf001100");
    // The file appears at the start of the export. Waiting for it places the signal inside the
    // work and not in the program's start-up.
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(dump); }));
    ::kill(reorganize.id(), SIGINT);
    // Status 2 stands for a run ended by the signal, as against 0 for a finished one and 1 for a
    // failed one.
    EXPECT_EQ(reorganize.wait(), 2);

    // The .def file tells a whole dump from a part of one. Which of the two the signal leaves
    // depends on timing, so the test accepts both and checks the resume that belongs to each.
    if (std::filesystem::exists(dump + ".def")) {
        // Stopped after the export: the dump is whole, and a resumed run loads it.
        const test::ProgramResult resumed = reconfig({"-Z", "-N", "xxrcf001100+"});
        EXPECT_EQ(resumed.status, 0) << resumed.errors << environment.logs();
    } else {
        // Stopped in the export: the table was not touched, and the dump is never taken for a whole one.
        const test::ProgramResult refused = reconfig({"-Z", "-N", "xxrcf001100+"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_THAT(read("report"), HasSubstr("Invalid dump file"));
    }
    const test::DirectConnection database;
    // Both branches must end here with the full table, be it loaded from the dump or not touched
    // at all: 20000 rows with a sum of 60000.
    EXPECT_EQ(database.number("select count(*) from txxrcf001100"), kRows);
    EXPECT_EQ(database.number("select sum(t_amount) from txxrcf001100"), 3 * kRows);
}

TEST_F(Qdmreconfig, AKilledConversionEndsInTheConvertedTableOnItsRerun) {
    // TARV_RECONFIG_ROWS rows, 20,000 unless set; TARV_KILLS kills, 6 unless set, each at a pause of its own.
    const int32_t rows = std::getenv("TARV_RECONFIG_ROWS") ? std::atoi(std::getenv("TARV_RECONFIG_ROWS")) : 20'000;
    const int kills = std::getenv("TARV_KILLS") ? std::atoi(std::getenv("TARV_KILLS")) : 6;
    std::vector<int32_t> amounts(rows);
    // Spreads the amounts from -15000 to 15000: row 0 gets -15000, row 1 gets -14993, and at i =
    // 4286 the product 30002 wraps round to 1, giving -14999. This is well inside the narrower
    // column.
    for (int32_t i = 0; i < rows; ++i) amounts[i] = i * 7 % 30001 - 15000;
    fill(amounts);
    const test::DirectConnection database;
    // One digest over the whole table. The rows are ordered by id, as a rebuilt table may store
    // them in another order, and the names are trimmed because the two definitions give them the
    // lengths 6 and 8. The row count beside it tells lost rows from altered ones when a comparison
    // fails.
    const std::string digest_query =
        "select md5(string_agg(t_id || ':' || t_amount || ':' || rtrim(t_name), ',' order by t_id)), count(*) "
        "from txxrcf001100";
    const auto digest = [&] {
        const postgres::Rows found = database.execute(digest_query);
        return std::string(found.value(0, 0).value_or("")) + " " + std::string(found.value(0, 1).value_or(""));
    };
    // Taken before the first conversion; each round below is compared with this value, so damage
    // cannot creep in from one round to the next.
    const std::string clean = digest();
    // The values fit both definitions, so that the conversion keeps them: the SQL digest stays the clean one.
    const std::string narrower = field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") +
                                 field("name", ":DOMA xxcode8") + std::string(kKey);
    const std::string program = environment.path("bin/qdmreconfig"), root = environment.path("");
    const std::string dump = environment.path("R.xxrcf001100");
    // A conversion of a million rows outlasts the two minutes that a test gives a program.
    const auto convert_fully = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"-R", "report"});
        test::ForkedProcess run([&] {
            // The error output is redirected after the change of directory, so the file errors
            // lies beside the report and can be read once the child has ended.
            if (::chdir(root.c_str()) != 0 || !std::freopen("errors", "w", stderr)) return 99;
            // execv wants an array of writable char pointers closed by a null pointer. The strings
            // belong to the child's own copy of the options and last until the program replaces
            // it.
            std::vector<char*> arguments{const_cast<char*>(program.c_str())};
            for (std::string& option : options) arguments.push_back(option.data());
            arguments.push_back(nullptr);
            ::execv(program.c_str(), arguments.data());
            return 98;
        });
        const int status = run.wait();
        return test::ProgramResult{status, {}, read("errors")};
    };
    // Clears away the dump with any file that shares its name's beginning, such as the .def. An
    // ordinary run refuses to start while a dump of that name exists.
    const auto remove_dump = [&] {
        for (const auto& file : std::filesystem::directory_iterator(root)) {
            if (file.path().filename().string().starts_with("R.xxrcf001100")) std::filesystem::remove(file.path());
        }
    };
    // The fixed seed repeats the same series of pauses on the same C library; what each of them
    // hits still depends on the speed of the machine.
    std::srand(20261231);
    for (int kill = 0; kill < kills; ++kill) {
        // Later rounds first take the table through a full conversion to the starting definition,
        // which nobody interrupts and which must succeed. The next interrupted run then has
        // narrowing to do again.
        if (kill > 0) {
            change(current());
            ASSERT_EQ(convert_fully({"-N", "xxrcf001", "-C", "100"}).status, 0);
        }
        change(narrower);
        // The pauses spread over the whole run, the export's first moments too.
        const int span = 1500 * std::max(1, rows / 20'000);
        const int pause = 5 + kill * span / kills + std::rand() % 100;
        // Two kills in three use SIGKILL, which a program cannot catch, so it gets no chance to
        // tidy up. Rounds 2, 5 and so on use SIGINT, which it can handle.
        const int signal = kill % 3 == 2 ? SIGINT : SIGKILL;
        const std::string what = formatted("signal %d after %d ms", signal, pause);
        test::ForkedProcess convert([&] {
            if (::chdir(root.c_str()) != 0) return 99;
            ::execl(program.c_str(), program.c_str(), "-s", "-M", "1M", "-N", "xxrcf001", "-C", "100", nullptr);
            return 98;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        ::kill(convert.id(), signal);
        const int status = convert.wait();
        // The program was done before the signal reached it. The table must then already be
        // converted, and there is nothing to resume.
        if (status == 0) {
            EXPECT_EQ(digest(), clean) << what;
            continue;
        }
        // The file alone does not tell whether the export was finished, so the test lets the
        // program decide. Either the resume succeeds and the rows and the clean-up are checked, or
        // it is refused and the old table must be intact.
        if (std::filesystem::exists(dump)) {
            const test::ProgramResult resumed = convert_fully({"-M", "1M", "-N", "xxrcf001100+"});
            if (resumed.status == 0) {
                EXPECT_EQ(digest(), clean) << what;
                EXPECT_FALSE(std::filesystem::exists(dump)) << what;
                continue;
            }
            // Killed in the export: the table is as it was, and the dump is never taken for a whole one.
            EXPECT_THAT(read("report"), HasSubstr("Invalid dump file")) << what << resumed.status << resumed.errors;
            EXPECT_EQ(digest(), clean) << what;
            remove_dump();
        }
        // Reached when no dump was there or when an unfinished one has been removed. The ordinary
        // command must then succeed from whatever state the kill left, without any repair by hand.
        const test::ProgramResult rerun = convert_fully({"-M", "1M", "-N", "xxrcf001", "-C", "100"});
        EXPECT_EQ(rerun.status, 0) << what << rerun.errors << environment.logs();
        EXPECT_EQ(digest(), clean) << what;
    }
}

/// Inserts rows with keys from its first argument on, each in a transaction of its own, and says each key once it is
/// committed; it ends at its first failure.
constexpr const char* kInsertingWriter = R"(
table txxrcf001

function write.rows(long first, long count)
{
	long n
	for n = first to first + count - 1
		xxrcf001.id = n
		xxrcf001.amount = 7
		if db.insert(txxrcf001, 0) then
			abort.transaction()
			return
		endif
		if commit.transaction() then
			return
		endif
		message("committed " & str$(n))
	endfor
}

function main()
{
	write.rows(lval(argv$(1)), lval(argv$(2)))
}
)";

// Four writers insert into the table while it is converted. A key counts as committed once its
// writer has said so, and each of these keys must be in the table at the end.
TEST_F(Qdmreconfig, NoRowThatAWriterSawCommittedIsLostByAConversionThroughADump) {
    // The writers work in the user's company.
    std::vector<RowFiller> rows;
    for (int32_t id = 1; id <= 20'000; ++id) {
        rows.push_back([id](const qpd_table& table, Row row) {
            set_integer(table, row, "id", id);
            set_integer(table, row, "amount", 3);
        });
    }
    // The third argument puts the table in company 0, which is why the database name ends in 000
    // and the conversion is given -C 0.
    create("xxrcf001", rows, 0);
    test::install_program(environment, "writer", kInsertingWriter);
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode8") +
           std::string(kKey));
    // Sized before the threads start, so that no element moves. Each thread writes only the
    // element of its own number and the test reads them after the joins, so no lock is needed.
    std::vector<std::string> said(4);
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            // The writers start at 100000, 200000, 300000 and 400000 with at most 2000 keys each.
            // Their ranges do not meet, they stay clear of the 20,000 first rows, and a key
            // divided by 100000 gives its writer's number from 1 to 4.
            said[i] = test::run_runtime(environment, {"./writer", std::to_string((i + 1) * 100'000), "2000"}).output;
        });
    }
    // Once each writer has committed a row, the conversion runs while they write.
    {
        // The block ends this connection before the conversion starts.
        const test::DirectConnection watcher;
        // An EXPECT and not an ASSERT, since leaving the test here would destroy threads that are
        // not joined, which ends the whole process.
        EXPECT_TRUE(test::eventually([&] {
            return watcher.number("select count(distinct t_id / 100000) from txxrcf001000 where t_id >= 100000") == 4;
        }));
    }
    const test::ProgramResult converted = reconfig({"-N", "xxrcf001", "-C", "0"});
    // Joined before the status is asserted, for the same reason: a failing ASSERT returns at once.
    for (std::thread& writer : writers) writer.join();
    ASSERT_EQ(converted.status, 0) << converted.errors << environment.logs();
    EXPECT_EQ(read("report"), "xxrcf001000 R0 0 \n");

    const test::DirectConnection database;
    std::set<int64_t> kept;
    const postgres::Rows ids = database.execute("select t_id from txxrcf001000");
    for (int i = 0; i < ids.size(); ++i) kept.insert(*parse_integer<int64_t>(*ids.value(i, 0)));
    size_t committed = 0;
    for (const std::string& output : said) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            // Other output of the writer is passed over. The prefix is ten characters long, so
            // substr(10) leaves the key: "committed 100005" gives 100005.
            if (!line.starts_with("committed ")) continue;
            ++committed;
            // Checked in one direction only. A writer may end after a commit that it did not get
            // to announce, so a row in the table without a message is no fault.
            EXPECT_TRUE(kept.contains(std::stoi(line.substr(10)))) << line << " is lost";
        }
    }
    // Without this the loop above would also pass if no writer had said anything.
    EXPECT_GT(committed, 0u) << said[0];
    EXPECT_EQ(database.number("select count(*) from txxrcf001000 where t_id <= 20000"), 20'000);
}

TEST_F(Qdmreconfig, ALogicalCompanyIsDoneInItsPhysicalOneOnce) {
    fill({5, 6});
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode8") +
           std::string(kKey));
    // Maps the logical company 101 to the physical company 100 for this table.
    environment.write("lib/compnr6.2", "xxrcf001:100:101\n");
    // The logical company is named first. Its turn converts the data of company 100, so when 100
    // itself comes up the work is already done; both lines still say R0.
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "-C", "101", "100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    const std::string report = read("report");
    EXPECT_THAT(report, HasSubstr("xxrcf001101 R0 0 Compnr 101 mapped to 100. Processing 100..."));
    EXPECT_THAT(report, HasSubstr("xxrcf001100 R0 0 Already Processed!\n"));
    const test::DirectConnection database;
    EXPECT_EQ(amounts(database), "1=5 2=6 ");
}

TEST_F(Qdmreconfig, NamesAndCompaniesAreCheckedAndATableThatIsNotThereIsDone) {
    // There is no fill here: the definition changes but the table does not exist, and this counts
    // as success.
    change(field("id", ":DOMA xxlong") + field("amount", ":DOMA xxshort") + field("name", ":DOMA xxcode") +
           std::string(kKey));
    // One name has a letter behind its company, the other is a digit short. Each gets its own R1
    // line, with blanks where the table name would stand, and the valid name beside them is still
    // processed.
    const test::ProgramResult result = reconfig({"-N", "xxrcf001", "xxrcf001112x", "xxrcf01", "-C", "100"});
    EXPECT_EQ(result.status, 1) << result.errors;
    const std::string report = read("report");
    EXPECT_THAT(report, HasSubstr("xxrcf001100 R0 0 "));
    EXPECT_THAT(report, HasSubstr("            R1 0 Invalid table name 'xxrcf001112x'\n"));
    EXPECT_THAT(report, HasSubstr("            R1 0 Invalid table name 'xxrcf01'\n"));
    // A list file gives each line as it stands, of at most 63 characters: the rest of a longer one is the next name.
    environment.write("names", "xxrcf001100\n" + std::string(63, 'a') + "bcd\n\nxxrcf001100 \n");
    const test::ProgramResult listed = reconfig({"-I", environment.path("names"), "-C", "100"});
    EXPECT_EQ(listed.status, 1) << listed.errors << listed.output;
    const std::string list_report = read("report");
    EXPECT_THAT(list_report, HasSubstr("xxrcf001100 R0 0 "));
    // The line of 66 characters turns into two names, of 63 and of 3. The empty line counts as a
    // name as well, and the trailing space of the last line is not trimmed, which makes a name
    // invalid that was accepted on the first line.
    for (const std::string& name :
         {std::string(63, 'a'), std::string("bcd"), std::string(), std::string("xxrcf001100 ")})
        EXPECT_THAT(list_report, HasSubstr("R1 0 Invalid table name '" + name + "'\n")) << name;
    // The 129 characters given to -t are one more than the limit in the message.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } faults[] = {
        {{"-N", "xxrcf001"}, "Error: No company number specified. Use -C to specify a company number.\n"},
        {{"-C", "100"}, "Error: No table specified. Use -N to specify a table.\n"},
        {{"-N", "xxrcf001", "-C", "114-112"}, "Error: Invalid company number range: '114-112'\n"},
        {{"-N", "xxrcf001", "-C", "100", "-t", std::string(129, 'd')}, "exceeds maximum length (128)"},
    };
    for (const auto& [arguments, message] : faults) {
        const test::ProgramResult refused = run("qdmreconfig", arguments);
        EXPECT_EQ(refused.status, 1) << message;
        EXPECT_THAT(refused.errors, HasSubstr(message));
    }
    // The usage is asked for: it is no unknown option, and still ends the run with 1.
    for (const char* asked : {"-u", "-U", "-?"}) {
        const test::ProgramResult usage = run("qdmreconfig", {asked});
        EXPECT_EQ(usage.status, 1) << asked;
        EXPECT_THAT(usage.output, HasSubstr("Usage: ")) << asked;
        EXPECT_THAT(usage.errors, testing::Not(HasSubstr("unknown option"))) << asked;
    }
}

}  // namespace
}  // namespace tarv

namespace tarv {
namespace {

/// Rows with BLOBs of every byte value, of several pieces of the dump's BLOB blocks.
class QdmreconfigBlobs : public TableTools {
protected:
    QdmreconfigBlobs() { log_on(); }

    // The content follows from the id alone, so a test can compute what it expects. Row 1 has
    // 31001 bytes that start 1, 32, 63, and row 3 has 93003. As 31 and 256 have no common factor,
    // 256 bytes in a row take on each value once, nulls included. Other rows start with another
    // byte, so exchanged BLOBs would be noticed.
    static std::string bytes_of(int32_t id) {
        std::string bytes;
        for (int i = 0; i < id * 31001; ++i) bytes += static_cast<char>((i * 31 + id) % 256);
        return bytes;
    }

    // Creates the table and adds its rows through the driver. A row is inserted first, then read
    // back with a lock to obtain its BLOB locator, and only then are the bytes appended and the
    // whole committed. An ASSERT in here leaves only this helper; the calling test goes on.
    void insert_rows(int32_t count) {
        const qpd_table& table = *qpd_get_table("tctst002");
        // The handle opened below works on this buffer: commands take their values from it and put
        // what they read into it. It must not move while the handle is open, and the later assign
        // keeps its length at int_len.
        std::string row(as_text(table.default_row.first(table.int_len)));
        dbc_table_handle* handle = qdm_open("tctst002", kCompany, Row(row), trans_id);
        ASSERT_NE(handle, nullptr) << qdm_errno;
        int32_t argument = 0;
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
        const qpd_column& data = *qpd_find_column(table, "data");
        for (int32_t id = 1; id <= count; ++id) {
            row.assign(as_text(table.default_row.first(table.int_len)));
            set_integer(table, Row(row), "id", id);
            ASSERT_EQ(c_check_command(*handle, DB_INSERT, 0), 0) << qdm_errno << environment.logs();
            // Reads the new row by its key into the buffer, which until then holds the default
            // value in the data column. The locator is taken from there.
            ASSERT_EQ(c_check_command(*handle, DB_EQ_LOCKED, 0), 0) << qdm_errno << environment.logs();
            std::string bytes = bytes_of(id);
            const std::string locator(data.value(Row(row)));
            BlobTransfer append{BlobLocator(locator), 0, Row(bytes.data(), bytes.size())};
            ASSERT_EQ(c_open_cursor(trans_id, kBlobAppend, append), 0) << qdm_errno << environment.logs();
            ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id), 0) << qdm_errno;
        }
        c_close_cursor_list(*handle);
    }

    /// Each row's BLOB, by the id.
    std::vector<std::string> blobs() {
        sql_init();
        const qpd_table& table = *qpd_get_table("tctst002");
        std::string row(as_text(table.default_row.first(table.int_len)));
        dbc_table_handle* handle = qdm_open("tctst002", kCompany, Row(row), trans_id);
        std::vector<std::string> found;
        const qpd_column& data = *qpd_find_column(table, "data");
        // Starts at the first row and goes on with the next until a command returns something
        // other than 0. An error ends the loop just as the last row does, and then shows as a list
        // that is too short.
        for (int command = DB_FIRST; c_check_command(*handle, command, 0) == 0; command = DB_NEXT) {
            const std::string locator(data.value(Row(row)));
            // The size is asked for first, so that the buffer can be made to fit before the bytes
            // are read. An empty BLOB skips the read and is recorded as an empty string. The
            // checks are EXPECTs because an ASSERT cannot be used in a function that returns a
            // value.
            BlobTransfer measure{BlobLocator(locator)};
            EXPECT_EQ(c_open_cursor(trans_id, kBlobSize, measure), 0) << qdm_errno;
            std::string bytes(static_cast<size_t>(measure.size), '\0');
            BlobTransfer read{BlobLocator(locator), 1, Row(bytes.data(), bytes.size())};
            if (!bytes.empty()) {
                EXPECT_EQ(c_open_cursor(trans_id, kBlobRead, read), 0) << qdm_errno;
            }
            found.push_back(bytes);
        }
        c_close_cursor_list(*handle);
        c_exec_flags(D_COMMIT, trans_id);
        return found;
    }
};

TEST_F(QdmreconfigBlobs, AReorganizedTableKeepsItsBlobs) {
    insert_rows(3);
    const test::ProgramResult result = run("qdmreconfig", {"-Z", "-N", "tctst002", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(read("report"), "tctst002100 R0 0 \n");
    EXPECT_THAT(result.errors, HasSubstr("Adding index 1 ...done."));
    // Compares the content byte for byte and in the order of the ids, which covers number, length
    // and order of the BLOBs at once.
    EXPECT_EQ(blobs(), (std::vector<std::string>{bytes_of(1), bytes_of(2), bytes_of(3)}));
}

TEST_F(QdmreconfigBlobs, AConvertedTableTakesItsBlobsAlong) {
    insert_rows(2);
    // Only the id column is given with a new domain in mind; the BLOB column stays in the
    // definition, so its content has to pass through the conversion.
    write("dtctst002.new",
          "F\n:NAME tctst002.id\n:DOMA tcshort\nF\n:NAME tctst002.data\n:DOMA tcblob\n"
          "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF tctst002.id\n");
    test::add_reference_counters(environment);
    const test::ProgramResult result = run("qdmreconfig", {"-N", "tctst002", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(read("report"), "tctst002100 R0 0 \n");
    EXPECT_THAT(result.errors, HasSubstr("Adding index 1 ...done."));
    std::filesystem::rename(environment.path("application/dtctst/dtctst002.new"),
                            environment.path("application/dtctst/dtctst002"));
    // The test's own process still holds the definition it started with. After the rename it loads
    // the new one, so that blobs() reads the rows with the layout that the converted table has.
    init_local_dd();
    EXPECT_EQ(blobs(), (std::vector<std::string>{bytes_of(1), bytes_of(2)}));
}

}  // namespace
}  // namespace tarv

namespace tarv {
namespace {

using testing::HasSubstr;

/// A table with a translated description in an installation of two data languages: the second language's texts
/// live in a shadow table of their own, which a change of the translated columns changes too.
class QdmreconfigLanguages : public TableTools {
protected:
    QdmreconfigLanguages() : TableTools("en_US:b\nnl_NL:a\n") {
        write("dxx.pd", "D\n:NAME xxtext\n:TYPE s\n:CLEN 8\n");
        write("dxxrcf005", columns(""));
        log_on();
        std::vector<RowFiller> rows;
        for (int32_t id = 1; id <= 3; ++id) {
            // For id 2 this gives "one" padded to 8 characters, 0x40, "twee2" padded to 8, and
            // 0x41. The first text is the same in all three rows and the second differs, so the
            // two tables cannot be mistaken for each other in texts().
            rows.push_back([id](const qpd_table& table, Row row) {
                set_integer(table, row, "id", id);
                // One text in the first language, as yet, and one of its own in the second.
                set_text(table, row, "dsca", formatted("one     \x40twee%d   \x41", id));
            });
        }
        create("xxrcf005", rows);
    }

    // A plain column together with an index over the translated one. The index concerns the shadow
    // table too, so this one addition changes both tables.
    static constexpr const char* kIndexedColumn =
        "F\n:NAME xxrcf005.qty\n:DOMA tclong\nI\n:INDX 2\n:ACTV 1\n:DUPL 1\n:KEYF xxrcf005.dsca\n";

    // Places the added entries between the columns and the first index. An empty argument gives
    // the definition that the table starts with.
    static std::string columns(std::string_view added) {
        return "F\n:NAME xxrcf005.id\n:DOMA tclong\nF\n:NAME xxrcf005.dsca\n:DOMA xxtext\n:MULA 1\n" +
               std::string(added) + "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxrcf005.id\n";
    }

    /// The table's added column, its texts and its shadow table's texts.
    static std::string texts(const test::DirectConnection& database) {
        // Three subqueries make one row, so a missing column comes back as a null and is shown as
        // "-". Before a change the result is "- one,one,one twee1,twee2,twee3"; once qty is there,
        // it starts with "t_qty". The shadow table's texts are sorted by themselves, which needs
        // none of its key columns.
        const postgres::Rows found = database.execute(
            "select (select string_agg(column_name, ',') from information_schema.columns where table_name = "
            "'txxrcf005100' and column_name = 't_qty'), (select string_agg(rtrim(t_dsca), ',' order by t_id) from "
            "txxrcf005100), (select string_agg(rtrim(t_dsca), ',' order by t_dsca) from sxxrcf005100)");
        std::string text;
        for (int i = 0; i < found.width(); ++i) text += (i ? " " : "") + std::string(found.value(0, i).value_or("-"));
        return text;
    }

    test::ProgramResult reconfig(std::vector<std::string> options) {
        options.insert(options.end(), {"-N", "xxrcf005", "-C", "100", "-R", "report"});
        return run("qdmreconfig", std::move(options));
    }
};

TEST_F(QdmreconfigLanguages, TheDriverAsksForAnExportWhereATableAndItsShadowTableMustBothChange) {
    const struct {
        const char* change;
        const char* added;
        const char* code;
    } cases[] = {
        // The driver alters the table and its shadow table in two steps, of which the second may fail alone.
        {"a column and an index over the translation", kIndexedColumn, "C3 0 Reconfiguration with export is required"},
        // The new column's translation indicator is one that DB2 cannot add.
        {"a translated column", "F\n:NAME xxrcf005.note\n:DOMA xxtext\n:MULA 1\n",
         "C4 0 Reconfiguration with export/import is required."},
        {"a plain column", "F\n:NAME xxrcf005.qty\n:DOMA tclong\n", "C2 0 Reconfiguration is required"},
    };
    for (const auto& [change, added, code] : cases) {
        write("dxxrcf005.new", columns(added));
        test::add_reference_counters(environment);
        const test::ProgramResult result = reconfig({"-c"});
        EXPECT_EQ(result.status, 0) << change << result.errors << environment.logs();
        EXPECT_EQ(read("report"), formatted("xxrcf005100 %s\n", code)) << change;
        // code + 5 steps over the code and the error number: "C3 0 " has five characters. The
        // message that remains must appear in the error output too.
        EXPECT_THAT(result.errors, HasSubstr(code + 5)) << change;
    }
}

TEST_F(QdmreconfigLanguages, TheDriversAlterWithExportKeepsItsSafetyDumpOnlyUntilBothTablesAreAltered) {
    const test::DirectConnection database;
    const std::string before = texts(database).substr(2);  // without the "-" of the column not there yet
    write("dxxrcf005.new", columns(kIndexedColumn));
    test::add_reference_counters(environment);
    const test::ProgramResult result = reconfig({});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(read("report"), "xxrcf005100 R0 0 \n");
    EXPECT_THAT(result.errors, HasSubstr("xxrcf005100 *  "));
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf005100")));
    EXPECT_EQ(texts(database), "t_qty " + before);
    // Index 2 must exist twice, once on the table and once on its shadow table, as the column it
    // covers is translated.
    EXPECT_EQ(database.number("select count(*) from pg_indexes where indexname in ('itxxrcf005100_2', "
                              "'isxxrcf005100_2')"),
              2);
}

TEST_F(QdmreconfigLanguages, AnIndexThatTheDriverCannotAddInItsAlterFailsAndKeepsTheRows) {
    const test::DirectConnection database;
    const std::string before = texts(database).substr(2);  // without the "-" of the column not there yet
    // Every row takes the new column's default, which a unique index over it refuses.
    write("dxxrcf005.new", columns(std::string(kIndexedColumn) + "I\n:INDX 3\n:ACTV 1\n:DUPL 0\n:KEYF xxrcf005.qty\n"));
    test::add_reference_counters(environment);
    // The check does not foresee the duplicates. It gives the same C3 as the change without the
    // third index, and only the conversion below meets the collision of the three equal defaults.
    const test::ProgramResult checked = reconfig({"-c"});
    EXPECT_EQ(read("report"), "xxrcf005100 C3 0 Reconfiguration with export is required\n") << checked.errors;
    const test::ProgramResult result = reconfig({});
    EXPECT_EQ(result.status, 1) << result.errors << environment.logs();
    EXPECT_EQ(read("report"), "xxrcf005100 R2 114 Create indexes failed (error 114)\n");
    EXPECT_FALSE(std::filesystem::exists(environment.path("R.xxrcf005100")));
    // Despite status 1 the new column is in place and the texts of both tables are whole; just the
    // index could not be made.
    EXPECT_EQ(texts(database), "t_qty " + before);
}

}  // namespace
}  // namespace tarv
