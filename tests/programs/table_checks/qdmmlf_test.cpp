/*
 * Runs the qdmmlf program in installations of two data languages and of one, and holds its exit
 * status, report, error output and log against expected values. The two-language fixture writes
 * definitions, logs on and creates a table of five rows. One test then damages the second
 * language's table through a direct database connection, so that the program has something to find
 * and to mend.
 */
#include "programs/table_checks/fixture.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// A table with a translated description in an installation of two data languages.
class Qdmmlf : public TableTools {
protected:
    Qdmmlf() : TableTools("en_US:b\nnl_NL:a\n") {
        write("dxx.pd", "D\n:NAME xxtext\n:TYPE s\n:CLEN 8\n");
        write("dxxmlf001",
              "F\n:NAME xxmlf001.id\n:DOMA tclong\nF\n:NAME xxmlf001.dsca\n:DOMA xxtext\n:MULA 1\n"
              "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxmlf001.id\n");
        // This table has no column with :MULA, and the fixture creates no rows for it.
        write("dxxmlf002", "F\n:NAME xxmlf002.id\n:DOMA tclong\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxmlf002.id\n");
        log_on();
        std::vector<RowFiller> rows;
        for (int32_t id = 1; id <= 5; ++id) {
            // For id 1 the value is "one1" padded to 8 characters, the byte 0x40, "een1" padded to
            // 8, and 0x41. The literal is split after \x40 because a hex escape takes all hex
            // digits that follow, and the "ee" of "een" would join it.
            rows.push_back([id](const qpd_table& table, Row row) {
                set_integer(table, row, "id", id);
                set_text(table, row, "dsca",
                         formatted("one%d    \x40"
                                   "een%d    \x41",
                                   id, id));
            });
        }
        create("xxmlf001", rows);
    }

    /// The table of the second language's texts, as the database holds it.
    std::string shadow_table(const test::DirectConnection& database) const {
        // The pattern also matches the table itself, txxmlf001100, which is therefore excluded. No
        // match gives an empty string, on which the caller stops before it builds a delete
        // statement from it.
        const postgres::Rows found = database.execute(
            "select table_name from information_schema.tables where table_name like '%xxmlf001%' "
            "and table_name <> 'txxmlf001100' order by table_name");
        return found.size() == 0 ? std::string() : std::string(found.value(0, 0).value_or(""));
    }
};

TEST_F(Qdmmlf, ARepairMendsWhatTheCheckFound) {
    const test::DirectConnection database;
    const std::string shadow = shadow_table(database);
    ASSERT_FALSE(shadow.empty());
    // ctid is the place of a row in PostgreSQL, so one row can be deleted without knowing the
    // table's key.
    database.execute("delete from " + shadow + " where ctid in (select ctid from " + shadow + " limit 1)");

    const test::ProgramResult check = run("qdmmlf", {"-d", "-N", "xxmlf001", "-C", "100", "-R", "check"});
    EXPECT_EQ(check.status, 4) << check.errors << environment.logs();
    EXPECT_THAT(read("check"), HasSubstr("xxmlf001100 MSG        0 "));
    EXPECT_THAT(read("check"), HasSubstr("add missing [nl_NL]"));

    // Status 4 comes back from a check that finds a gap and from a repair that mends it. Only the
    // 0 of the third run shows that the repair worked.
    const test::ProgramResult repair = run("qdmmlf", {"-d", "-r", "-N", "xxmlf001", "-C", "100"});
    EXPECT_EQ(repair.status, 4) << repair.errors;
    const test::ProgramResult again = run("qdmmlf", {"-d", "-N", "xxmlf001", "-C", "100", "-R", "again"});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(read("again"), "xxmlf001100 OK         0 completed\n");
}

TEST_F(Qdmmlf, TablesWithoutWorkAndInvalidNamesAreReported) {
    // The first name takes company 100 from -C, while xxmlf001101 carries its own company, 101.
    const test::ProgramResult result =
        run("qdmmlf", {"-N", "xxmlf002", "xxmlf00", "xxmlf001101", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 2) << result.errors;
    const std::string report = read("report");
    EXPECT_THAT(report, HasSubstr("xxmlf002100 OK         0 table has no multi language fields\n"));
    EXPECT_THAT(report, HasSubstr("            Error    513 Invalid table name 'xxmlf00'\n"));
    EXPECT_THAT(report, HasSubstr("xxmlf001101 OK         0 table does not exist\n"));
}

TEST_F(Qdmmlf, OptionFaultsArePrintedAndLoggedAndEndTheRun) {
    // A range is one argument: "112", "-", "110" counts as no company at all. A company inside the
    // table name does not replace -C either.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-N", "xxmlf001", "-C", "12a"}, "Error: Invalid company number specified: '12a'"},
        {{"-N", "xxmlf001", "-C", "114-112"}, "Error: Invalid company number range: '114-112'"},
        {{"-N", "xxmlf001", "-C", "112", "-", "110"},
         "Error: No company number specified. Use -C to specify a company number."},
        {{"-N", "xxmlf001100"}, "Error: No company number specified. Use -C to specify a company number."},
    };
    for (const auto& [arguments, message] : cases) {
        const test::ProgramResult result = run("qdmmlf", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
        EXPECT_THAT(environment.logs(), HasSubstr(message));
    }
}

class QdmmlfOneLanguage : public TableTools {
protected:
    QdmmlfOneLanguage() : TableTools("en_US:b\n") { log_on(); }
};

TEST_F(QdmmlfOneLanguage, OneDataLanguageLeavesNothingToDo) {
    const test::ProgramResult result = run("qdmmlf", {"-N", "tcitm001", "-C", "100"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("the number of data languages is less than two (2)"));
}

}  // namespace
}  // namespace tarv
