/*
 * Runs tevrin on related tables and checks the reference counters, the lists of undefined
 * references and the emptied references it leaves behind. One fixture fills customers and orders;
 * the other defines three tables chained by references. Tests usually create rows, sometimes set
 * every counter to a wrong value through a direct PostgreSQL connection, run the program, and read
 * the tables back over that connection. Expected counts come from separate SQL, so they do not
 * depend on the program's own counting. Messages are looked up in the error output.
 */
#include <filesystem>
#include <map>

#include "programs/table_checks/fixture.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

using Counts = std::map<std::string, int64_t>;

/// A key as the database gives it back, without what pads it.
std::string code(std::string_view stored) {
    // Cuts at the first character that is not a lower-case letter or a digit, so "c1    " gives
    // "c1" and a blank value gives an empty string. Without such a character, end is npos and
    // substr keeps everything. Test keys must therefore be lower case.
    const size_t end = stored.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789");
    return std::string(stored.substr(0, end));
}

/// Customers, and orders that refer to them by a counted reference.
class Tevrin : public TableTools {
protected:
    Tevrin() { log_on(); }

    // Makes the keys c1 to cN, which the tests then name in their orders.
    void customers(int count) {
        std::vector<RowFiller> rows;
        for (int i = 1; i <= count; ++i) {
            rows.push_back([i](const qpd_table& table, Row row) {
                set_text(table, row, "cuno", formatted("c%d", i));
                set_text(table, row, "name", formatted("Customer %d", i));
            });
        }
        create("tccom001", rows);
    }

    // Orders are numbered from 1 by their place in the list, so naming a customer twice makes two
    // orders. A customer that does not exist may be named too; this is how the tests make
    // undefined references.
    void orders(const std::vector<std::string>& customers) {
        std::vector<RowFiller> rows;
        int32_t number = 0;
        for (const std::string& customer : customers) {
            ++number;
            rows.push_back([number, customer](const qpd_table& table, Row row) {
                set_integer(table, row, "orno", number);
                set_text(table, row, "cuno", customer);
            });
        }
        create("tcsls001", rows);
    }

    /// Every customer's counter, as the database holds it.
    static Counts counters(const test::DirectConnection& database) {
        // The SQL name is a t, the table and the company: tccom001 of company 100 is ttccom001100.
        // Columns get the prefix t_.
        const postgres::Rows rows = database.execute("select trim(t_cuno), t_refcntd from ttccom001100");
        Counts found;
        for (int i = 0; i < rows.size(); ++i)
            found[code(*rows.value(i, 0))] = std::atoll(std::string(*rows.value(i, 1)).c_str());
        return found;
    }

    /// The judge: the orders of each customer that exists, by GROUP BY; the others 0.
    static Counts grouped(const test::DirectConnection& database) {
        Counts expected;
        // The zeros go in first, because a GROUP BY gives no row for a customer without orders,
        // and the maps would then differ in size.
        const postgres::Rows all = database.execute("select trim(t_cuno) from ttccom001100");
        for (int i = 0; i < all.size(); ++i) expected[code(*all.value(i, 0))] = 0;
        // The subquery drops orders of unknown customers; otherwise c9 would get an entry that the
        // counters cannot have.
        const postgres::Rows rows = database.execute(
            "select trim(t_cuno), count(*) from ttcsls001100 where t_cuno in (select t_cuno from ttccom001100) "
            "group by t_cuno");
        for (int i = 0; i < rows.size(); ++i)
            expected[code(*rows.value(i, 0))] = std::atoll(std::string(*rows.value(i, 1)).c_str());
        return expected;
    }
};

TEST_F(Tevrin, ARepairGivesTheCountsOfAGroupByAndListsTheUndefined) {
    customers(4);
    // Of the four customers, c1 has three orders, c2 has one, and c3 and c4 have none, so the
    // counters must become 3, 1, 0 and 0. The two orders for c9 count for nobody.
    orders({"c1", "c1", "c2", "c9", "c1", "c9"});
    const test::DirectConnection database;
    // A wrong value in every counter, so that the zeros of c3 and c4 also have to be written by
    // the repair.
    database.execute("update ttccom001100 set t_refcntd = 7");
    const test::ProgramResult result = run("tevrin", {"-r", "-s", "-l", "-N", "tccom001", "-C", "100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(counters(database), grouped(database));
    EXPECT_EQ(counters(database)["c1"], 3);
    EXPECT_THAT(result.errors, HasSubstr("tccom001100 Z"));
    // Each order with an unknown customer gets its own line, even when the key repeats, and the
    // key is shown with its padding, six characters wide.
    EXPECT_EQ(read("ref_undefined"), "tcsls001.cuno -> tccom001.cuno\n'c9    '\n'c9    '\n");
}

// A repair would have set the counters to 1 and 0, so finding 7 in both shows that -c wrote
// nothing. Here -L names the list file, and the company is part of the table name instead of
// coming from -C.
TEST_F(Tevrin, ACheckListsEachUndefinedReferenceAndLeavesTheCounters) {
    customers(2);
    orders({"c1", "c7", "c7"});
    const test::DirectConnection database;
    database.execute("update ttccom001100 set t_refcntd = 7");
    const test::ProgramResult result = run("tevrin", {"-c", "-s", "-L", "undefined", "-N", "tccom001100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(read("undefined"), "tcsls001.cuno -> tccom001.cuno\n'c7    '\n'c7    '\n");
    EXPECT_EQ(counters(database), (Counts{{"c1", 7}, {"c2", 7}}));
    EXPECT_THAT(result.errors, HasSubstr("tcsls001100 C"));
}

TEST_F(Tevrin, ACountByGroupsGivesTheSameCounters) {
    // The setting is appended to the present contents, so the other settings stay in force.
    environment.write("lib/defaults/db_resource", read("lib/defaults/db_resource") + "ref_use_group_by:1\n");
    customers(3);
    orders({"c1", "c2", "c1", "c1", "c8"});
    const test::DirectConnection database;
    const test::ProgramResult result = run("tevrin", {"-r", "-s", "-N", "tccom001100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(counters(database), grouped(database));
    EXPECT_EQ(counters(database)["c1"], 3);
}

TEST_F(Tevrin, AFullKeyArrayIsWrittenInBatchesThatAddUp) {
    // A buffer of 10 is less than the 25 different keys referred to, so one filling cannot hold
    // them all.
    environment.write("lib/defaults/db_resource", read("lib/defaults/db_resource") + "ref_key_buffer:10\n");
    customers(25);
    std::vector<std::string> references;
    for (int i = 1; i <= 25; ++i) references.push_back(formatted("c%d", i));
    // Names c1, c4 and so on up to c25 again, nine customers in all, after the full round of 25.
    // Their second order comes long after the first, so c1 reaches 2 only if a later batch adds to
    // the counter and does not replace it.
    for (int i = 1; i <= 25; i += 3) references.push_back(formatted("c%d", i));
    orders(references);
    const test::DirectConnection database;
    const test::ProgramResult result = run("tevrin", {"-r", "-s", "-N", "tccom001100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(counters(database), grouped(database));
}

// The parent's dictionary gets one more :REFC line, for a table that has no dictionary. The
// conditional newline before it keeps the entry from running into the last line of the file.
TEST_F(Tevrin, AChildWithoutItsDictionaryLeavesTheCountersAsTheyAreAndTheOtherChildrenChecked) {
    customers(2);
    orders({"c1", "c5"});
    const test::DirectConnection database;
    database.execute("update ttccom001100 set t_refcntd = 7");
    // A second child, which has no dictionary.
    environment.write("application/dtccom/dtccom001",
                      read("application/dtccom/dtccom001") +
                          (read("application/dtccom/dtccom001").ends_with('\n') ? "" : "\n") +
                          ":REFC tcxyz001.cuno    0cr10\n");
    const test::ProgramResult repaired = run("tevrin", {"-r", "-s", "-N", "tccom001", "-C", "100"});
    EXPECT_EQ(repaired.status, 0) << repaired.errors;
    EXPECT_THAT(repaired.errors, HasSubstr("tccom001100: table tcxyz001 has no dictionary"));
    // c1 has one order that could be counted, yet both counters keep their 7: with a child unread
    // the total could be too low.
    EXPECT_EQ(counters(database), (Counts{{"c1", 7}, {"c2", 7}}));
    const test::ProgramResult checked = run("tevrin", {"-c", "-s", "-l", "-N", "tccom001", "-C", "100"});
    EXPECT_EQ(checked.status, 0) << checked.errors;
    EXPECT_THAT(checked.errors, HasSubstr("its references are not checked"));
    // The check still goes through tcsls001 and lists its unknown c5.
    EXPECT_EQ(read("ref_undefined"), "tcsls001.cuno -> tccom001.cuno\n'c5    '\n");
}

TEST_F(Tevrin, AChildThatCannotBeReadIsReportedAndItsParentsFinished) {
    customers(2);
    orders({"c1"});
    const test::DirectConnection database;
    database.execute("update ttccom001100 set t_refcntd = 7");
    // Renaming the column behind the program's back leaves the dictionary intact and makes reading
    // the child fail in the database.
    database.execute("alter table ttcsls001100 rename column t_cuno to t_gone");
    const test::ProgramResult result = run("tevrin", {"-r", "-s", "-N", "tccom001", "-C", "100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    // Expects a line that starts with a number in brackets, possibly negative, followed by some
    // text.
    EXPECT_THAT(result.errors, testing::ContainsRegex("\n\\[-?[0-9]+\\] [^\n]+\n"));
    EXPECT_THAT(result.errors, testing::Not(HasSubstr("not finished")));
    // Finished with what the scan counted: nothing.
    EXPECT_EQ(counters(database), (Counts{{"c1", 0}, {"c2", 0}}));
}

/// Orders whose salesperson may be empty, and lines that count their orders.
class TevrinNullify : public TableTools {
protected:
    // xxnul002 is in the middle: its srep refers to xxnul001, and its orno is referred to by
    // xxnul003. Each reference is written on both sides with the same mode, as :REFC in the parent
    // and as :REFR with :REFM in the child, so a change to one side has to be made to the other.
    TevrinNullify() {
        write("dxx.pd", "D\n:NAME xxcode\n:TYPE s\n:CLEN 4\nD\n:NAME xxlong\n:TYPE l\n");
        write("dxxnul001",
              "F\n:NAME xxnul001.srep\n:DOMA xxcode\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxnul001.srep\n"
              "R\n:REFC xxnul002.srep    1nn10\n");
        write("dxxnul002",
              "F\n:NAME xxnul002.orno\n:DOMA xxlong\nF\n:NAME xxnul002.srep\n:DOMA xxcode\n"
              ":REFR xxnul001.srep\n:REFM 1nn10\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxnul002.orno\n"
              "R\n:REFC xxnul003.orno    0cr10\n");
        write("dxxnul003",
              "F\n:NAME xxnul003.line\n:DOMA xxlong\nF\n:NAME xxnul003.orno\n:DOMA xxlong\n"
              ":REFR xxnul002.orno\n:REFM 0cr10\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxnul003.line\n");
        log_on();
    }
};

TEST_F(TevrinNullify, TheLegacyNullifyEmptiesReferencesWhoseParentIsMissing) {
    create("xxnul001", {[](const qpd_table& table, Row row) { set_text(table, row, "srep", "s1"); }});
    std::vector<RowFiller> orders;
    // One order for each case: a salesperson that exists, one that does not, and an empty one.
    for (const auto& [orno, srep] : std::vector<std::pair<int32_t, std::string>>{{1, "s1"}, {2, "s9"}, {3, ""}}) {
        orders.push_back([orno, srep](const qpd_table& table, Row row) {
            set_integer(table, row, "orno", orno);
            set_text(table, row, "srep", srep);
        });
    }
    create("xxnul002", orders);
    environment.use_tools("da7.1_z");
    const test::ProgramResult result = run("tevrin", {"-n", "-d", "-N", "xxnul002100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_THAT(result.errors, HasSubstr("Nullify [xxnul002.srep->xxnul001.srep]"));
    const test::DirectConnection database;
    // The rows are read by position below, so the order by is needed to tie row 0 to order 1 and
    // row 1 to order 2.
    const postgres::Rows rows = database.execute("select t_orno, t_srep from txxnul002100 order by t_orno");
    // Stops the test here if rows are missing, before they are read by index.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(code(*rows.value(0, 1)), "s1");
    EXPECT_EQ(code(*rows.value(1, 1)), "");
}

TEST_F(TevrinNullify, ARepairClearsTheCountersBeforeTheNullify) {
    create("xxnul001", {[](const qpd_table& table, Row row) { set_text(table, row, "srep", "s1"); }});
    create("xxnul002", {[](const qpd_table& table, Row row) {
               set_integer(table, row, "orno", 2);
               set_text(table, row, "srep", "s9");
           }});
    create("xxnul003", {[](const qpd_table& table, Row row) {
               set_integer(table, row, "line", 1);
               set_integer(table, row, "orno", 2);
           }});
    environment.use_tools("da7.1_z");
    const test::ProgramResult result = run("tevrin", {"-r", "-n", "-s", "-N", "xxnul002100"});
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    const size_t cleared = result.errors.find("xxnul002100 Z");
    const size_t nullified = result.errors.find("xxnul002100 N");
    // Both positions must be checked before they are compared: npos is the largest size_t, so a
    // missing N line would otherwise pass as coming later.
    ASSERT_NE(cleared, std::string::npos) << result.errors;
    ASSERT_NE(nullified, std::string::npos) << result.errors;
    EXPECT_LT(cleared, nullified) << result.errors;
    const test::DirectConnection database;
    EXPECT_EQ(code(*database.execute("select t_srep from txxnul002100").value(0, 0)), "");
}

// Only -n is given, so no counters are rebuilt. The complaint about a missing dictionary that a
// repair makes must therefore not appear, although xxnul003 has just lost its own.
TEST_F(TevrinNullify, AChildWithoutItsDictionaryKeepsNoTableFromItsNullify) {
    create("xxnul001", {[](const qpd_table& table, Row row) { set_text(table, row, "srep", "s1"); }});
    create("xxnul002", {[](const qpd_table& table, Row row) {
               set_integer(table, row, "orno", 2);
               set_text(table, row, "srep", "s9");
           }});
    std::filesystem::remove(environment.path("application/dxxnul/dxxnul003"));
    environment.use_tools("da7.1_z");
    // The client refuses the rewrite itself, as the table's children are not all known; the nullify still runs.
    const test::ProgramResult result = run("tevrin", {"-n", "-N", "xxnul002100"});
    EXPECT_THAT(result.errors, HasSubstr("xxnul002100 N"));
    EXPECT_THAT(result.errors, HasSubstr("Rewrite failed error 513"));
    EXPECT_THAT(result.errors, testing::Not(HasSubstr("has no dictionary")));
}

// Both calls end with status 0, unlike the bad table names and companies in the next test, which
// end with 1.
TEST_F(Tevrin, AnUnknownLetterOrNoTableIsNoFailure) {
    const test::ProgramResult unknown = run("tevrin", {"-x"});
    EXPECT_EQ(unknown.status, 0) << unknown.errors;
    EXPECT_THAT(unknown.errors, HasSubstr("Usage: tevrin"));
    const test::ProgramResult none = run("tevrin", {"-r"});
    EXPECT_EQ(none.status, 0) << none.errors;
    EXPECT_THAT(none.errors, HasSubstr("No tables specified (use -I or -N)\n"));
}

TEST_F(Tevrin, TableNamesAndCompaniesAreChecked) {
    // The last three characters of a long name are taken as the company, so tccom0011x0 is
    // tccom001 with company 1x0. A bare tccom001 needs -C, and 1000 is above the highest company,
    // 999.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-r", "-N", "tccom001"}, "FATAL ERROR: Missing company number information for table tccom001\n"},
        {{"-r", "-N", "tccom0011x0"},
         "FATAL ERROR: Invalid Company number 1x0. The number should lie between 0 and 999!\n"},
        {{"-r", "-N", "tccom01"}, "Illegal format for tccom01\n"},
        {{"-r", "-N", "tccom001", "-C", "1000"}, "Usage: tevrin"},
        {{"-r", "-I", "no_such_list"}, "Can't open no_such_list (error 2)\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const test::ProgramResult result = run("tevrin", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
        // Each fault is said once, in this program's words.
        EXPECT_THAT(result.errors, testing::Not(HasSubstr("Error reading file"))) << message;
    }
}

}  // namespace
}  // namespace tarv
