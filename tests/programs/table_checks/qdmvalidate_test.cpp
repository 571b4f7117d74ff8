/*
 * Runs qdmvalidate against small tables in a test installation and checks its exit status, its
 * error output and its report. The fixture writes the domains and table dictionaries and then logs
 * on; a test that needs rows passes row fillers to create, runs the program, and reads back the
 * file named after -R. Most of the rule tests start from one passing row with a single change, so
 * that a finding can be traced to one rule. The last tests give names and options that are settled
 * without any rows.
 */
#include "programs/table_checks/fixture.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

// The views need not end in a null byte, so each is printed with its length. The lines go in as
// they are and get the final newline here: ":DOMA tclong\n:FILL" for xxval001.need gives "F\n:NAME
// xxval001.need\n:DOMA tclong\n:FILL\n".
std::string field(std::string_view table, std::string_view name, std::string_view lines) {
    return formatted("F\n:NAME %.*s.%.*s\n%.*s\n", static_cast<int>(table.size()), table.data(),
                     static_cast<int>(name.size()), name.data(), static_cast<int>(lines.size()), lines.data());
}

// The key is fixed on a column called id, so each table built with this must have one, and the
// tests give each row its own id.
std::string key(std::string_view table) {
    return formatted("I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF %.*s.id\n", static_cast<int>(table.size()), table.data());
}

/// A table with a column for each rule of the domains, in an installation of two data languages.
class Qdmvalidate : public TableTools {
protected:
    Qdmvalidate() : TableTools("en_US:b\nnl_NL:a\n") {
        // Apart from type and length, a domain here carries at most one restricting property.
        // xxplain and xxtext carry none: the columns hi and dsca use them for the high byte and
        // the language check.
        write("dxx.pd",
              "D\n:NAME xxnoq\n:TYPE s\n:CLEN 4\n:ILCH ?\nD\n:NAME xxab\n:TYPE s\n:CLEN 4\n:LECH AB\n"
              "D\n:NAME xxup\n:TYPE s\n:CLEN 4\n:CONV u\nD\n:NAME xxlow\n:TYPE s\n:CLEN 4\n:CONV l\n"
              "D\n:NAME xxprice\n:TYPE d\n:DIGV 3\nD\n:NAME xxwide\n:TYPE m\n:CLEN 16\n:PLEN 2\n"
              "D\n:NAME xxplain\n:TYPE s\n:CLEN 4\nD\n:NAME xxtext\n:TYPE s\n:CLEN 8\n");
        // FILL and MULA are set on the column, not on its domain. That is why id and need can
        // share tclong while only need is mandatory.
        write("dxxval001", field("xxval001", "id", ":DOMA tclong") + field("xxval001", "need", ":DOMA tclong\n:FILL") +
                               field("xxval001", "pct", ":DOMA tcpercent") + field("xxval001", "noq", ":DOMA xxnoq") +
                               field("xxval001", "ab", ":DOMA xxab") + field("xxval001", "up", ":DOMA xxup") +
                               field("xxval001", "low", ":DOMA xxlow") + field("xxval001", "price", ":DOMA xxprice") +
                               field("xxval001", "wide", ":DOMA xxwide") + field("xxval001", "hi", ":DOMA xxplain") +
                               field("xxval001", "dsca", ":DOMA xxtext\n:MULA 1") + key("xxval001"));
        // With need as the only column that can fail, the tests on this table can compare whole
        // report lines and count them.
        write("dxxval002", field("xxval002", "id", ":DOMA tclong") + field("xxval002", "need", ":DOMA tclong\n:FILL") +
                               key("xxval002"));
        write("dxxval004", field("xxval004", "id", ":DOMA tclong") +
                               field("xxval004", "pcts", ":DOMA tcpercent\n:DEPT 3") + key("xxval004"));
        // Neither column has a property to check, which is what the report's "No domain checks
        // needed" rests on.
        write("dxxval003",
              field("xxval003", "id", ":DOMA tclong") + field("xxval003", "name", ":DOMA tcshort") + key("xxval003"));
        log_on();
    }

    /// A row that passes every check, with one change.
    static RowFiller good_row(int32_t id, std::function<void(const qpd_table&, Row)> spoil = {}) {
        // The filler runs later, inside create, when the arguments of good_row are gone, so it
        // holds copies of them.
        return [id, spoil](const qpd_table& table, Row row) {
            set_integer(table, row, "id", id);
            set_integer(table, row, "need", 1);
            set_integer(table, row, "pct", 50);
            set_text(table, row, "noq", "A");
            set_text(table, row, "ab", "A");
            set_text(table, row, "up", "A");
            set_text(table, row, "low", "a");
            set_real(table, row, "price", 1);
            set_text(table, row, "wide", "ab");
            set_text(table, row, "hi", "x");
            // Two texts, each padded with blanks to the eight bytes of xxtext and followed by one
            // more byte: 8 + 1 + 8 + 1 = 18. Row 11 of the seed changes only the first of those
            // extra bytes, from 0x40 to 0x45.
            set_text(table, row, "dsca", std::string("Tisch   \x40Table   \x41", 18));
            // Comes last so that it overwrites the good value. The test is needed because calling
            // an empty std::function throws.
            if (spoil) spoil(table, row);
        };
    }

    // Row 1 is good and rows 2 to 11 each break one rule, in the order in which the first test
    // lists the names: FILL for row 2, RANG for row 3, and so on to MULA for row 11.
    void seed_every_rule() {
        const auto text = [](const char* column, std::string value) {
            return [column, value](const qpd_table& table, Row row) { set_text(table, row, column, value); };
        };
        // Each bad value misses narrowly: "AC" has one letter outside AB, 1000 has four digits
        // where DIGV is 3, and "abc" is one character longer than the PLEN of 2.
        create("xxval001",
               {good_row(1), good_row(2, [](const qpd_table& table, Row row) { set_integer(table, row, "need", 0); }),
                good_row(3, [](const qpd_table& table, Row row) { set_integer(table, row, "pct", 101); }),
                good_row(4, text("noq", "A?")), good_row(5, text("ab", "AC")), good_row(6, text("up", "Ab")),
                good_row(7, text("low", "aB")),
                good_row(8, [](const qpd_table& table, Row row) { set_real(table, row, "price", 1000); }),
                good_row(9, text("wide", "abc")), good_row(10, text("hi", "\xE9")),
                good_row(11, text("dsca", std::string("Tisch   \x45Table   \x41", 18)))});
    }
};

TEST_F(Qdmvalidate, EachRuleIsReportedByItsNameAndTheRunFails) {
    seed_every_rule();
    const test::ProgramResult result = run("qdmvalidate", {"-H", "-N", "xxval001", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 1) << result.errors << environment.logs();
    const std::string report = read("report");
    // The name is padded to six characters, so "FILL" is followed by two more blanks while
    // "CONV:u" fills the column exactly.
    for (const char* name : {"FILL", "RANG", "ILCH", "LECH", "CONV:u", "CONV:l", "DIGV", "PLEN", "NOHI", "MULA"})
        EXPECT_THAT(report, HasSubstr(formatted("xxval001100 %-6s   205 ", name))) << name << "\n" << report;
    EXPECT_THAT(report, HasSubstr("Error: Column xxval001.pct, Domain tcpercent: RANG"));
    EXPECT_THAT(report, Not(HasSubstr("xxval001100 OK")));
    EXPECT_THAT(result.errors, HasSubstr("Table       Rows     Messages"));
}

TEST_F(Qdmvalidate, SilencedTheReportIsWholeAllTheSame) {
    seed_every_rule();
    const test::ProgramResult loud = run("qdmvalidate", {"-H", "-N", "xxval001", "-C", "100", "-R", "loud"});
    const test::ProgramResult quiet = run("qdmvalidate", {"-s", "-H", "-N", "xxval001", "-C", "100", "-R", "quiet"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.errors, "");
    // Without this, two empty reports would pass the comparison below.
    EXPECT_FALSE(read("quiet").empty());
    EXPECT_EQ(read("quiet"), read("loud"));
}

// No -R is given, so the findings have to show in the error output. Ten columns break a rule, and
// more than ten lines are expected, so one line for each finding would not be enough.
TEST_F(Qdmvalidate, FindingsFailTheRunWithoutAReportToo) {
    seed_every_rule();
    const test::ProgramResult result = run("qdmvalidate", {"-N", "xxval001", "-C", "100"});
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("Error: Column xxval001.need, Domain tclong: FILL"));
    // Each column's first finding is shown once, then the column is no longer checked.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n') > 10, true);
}

TEST_F(Qdmvalidate, AnEmptyMandatoryValueIsReportedOnceWithAllItsRows) {
    const auto row = [](int32_t id, int32_t need) {
        return [id, need](const qpd_table& table, Row values) {
            set_integer(table, values, "id", id);
            set_integer(table, values, "need", need);
        };
    };
    // Rows 2, 4 and 5 leave need at 0. Each has its own report line with its key, and the total
    // counts the three rows, not the one column.
    create("xxval002", {row(1, 5), row(2, 0), row(3, 7), row(4, 0), row(5, 0)});
    const test::ProgramResult result = run("qdmvalidate", {"-N", "xxval002", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 1) << result.errors << environment.logs();
    const std::string report = read("report");
    EXPECT_THAT(report, HasSubstr("xxval002100 FILL     205 _index1 = { 2 }, need = 0\n"));
    EXPECT_THAT(report, HasSubstr("xxval002100 FILL     205 _index1 = { 4 }, need = 0\n"));
    EXPECT_THAT(report, HasSubstr("xxval002100 FILL     205 _index1 = { 5 }, need = 0\n"));
    EXPECT_THAT(result.errors, HasSubstr("3 errors reported"));
}

TEST_F(Qdmvalidate, AnArrayIsSearchedElementByElement) {
    const auto row = [](int32_t id, std::vector<int32_t> values) {
        return [id, values](const qpd_table& table, Row row) {
            set_integer(table, row, "id", id);
            // The column is used without a null check, so the dictionary must define pcts. Element
            // i starts i element sizes into the column's bytes, and with a depth of 3 no more than
            // three values fit.
            const qpd_column& pcts = *qpd_find_column(table, "pcts");
            for (size_t i = 0; i < values.size(); ++i)
                put_integer(QDM_SHORT, pcts.place(row).subspan(i * pcts.element_size()), values[i]);
        };
    };
    // The 150 stands second, after a valid 10, so looking at the first element alone would miss
    // it. The report shows the whole array, not just the bad element.
    create("xxval004", {row(1, {10, 150, 20}), row(2, {10, 20, 30}), row(3, {10, 150, 20})});
    const test::ProgramResult result = run("qdmvalidate", {"-N", "xxval004", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 1) << result.errors << environment.logs();
    const std::string report = read("report");
    EXPECT_THAT(report, HasSubstr("xxval004100 RANG     205 _index1 = { 1 }, pcts = [10,150,20]\n"));
    EXPECT_THAT(report, HasSubstr("xxval004100 RANG     205 _index1 = { 3 }, pcts = [10,150,20]\n"));
}

TEST_F(Qdmvalidate, TheErrorLimitSkipsToTheNextTable) {
    std::vector<RowFiller> rows;
    for (int32_t id = 1; id <= 9; ++id) {
        // The id is copied into the filler, because the loop variable no longer exists when create
        // calls it.
        rows.push_back([id](const qpd_table& table, Row values) {
            set_integer(table, values, "id", id);
            set_integer(table, values, "need", 0);
        });
    }
    create("xxval002", rows);
    const test::ProgramResult result = run("qdmvalidate", {"-N", "xxval002", "-C", "100", "-R", "report", "-z", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("error limit exceeded, skipped to the next table"));
    const std::string report = read("report");
    // All nine rows are bad, yet the report stops at six lines, one more than the limit of 5.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 6) << report;
}

TEST_F(Qdmvalidate, TablesWithoutChecksAndMappedOrInvalidNamesAreReported) {
    // Only company 101 of xxval002 appears in this mapping. Company 102 does not, and its table
    // was not created, so the two names get different answers.
    environment.write("lib/compnr6.2", "xxval002:200:101\n");
    // xxval003 takes its company from -C, while the last two names carry their own. No rows are
    // created here, so xxval003 is settled from its dictionary alone.
    const test::ProgramResult result =
        run("qdmvalidate", {"-N", "xxval003", "xxval00", "xxval002101", "xxval002102", "-C", "100", "-R", "report"});
    EXPECT_EQ(result.status, 1) << result.errors;
    const std::string report = read("report");
    EXPECT_THAT(report, HasSubstr("xxval003100 OK         0 No domain checks needed\n"));
    EXPECT_THAT(report, HasSubstr("            Error      0 Invalid table name 'xxval00'\n"));
    EXPECT_THAT(report, HasSubstr("xxval002101 OK       214 No checks needed for logical (mapped) tables\n"));
    EXPECT_THAT(report, HasSubstr("xxval002102 OK       506 Table does not exist\n"));
}

TEST_F(Qdmvalidate, OptionFaultsEndTheRunBeforeAnyTable) {
    // A company number inside the table name does not replace -C, a range may not run downwards,
    // and a dash with nothing after it is an unfinished range.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-N", "xxval001"}, "Error: No company number specified. Use -C to specify a company number.\n"},
        {{"-N", "xxval001100"}, "Error: No company number specified. Use -C to specify a company number.\n"},
        {{"-C", "100"}, "Error: No table specified. Use -N to specify a table.\n"},
        {{"-N", "xxval001", "-C", "114-112"}, "Error: Invalid company number range: '114-112'\n"},
        {{"-N", "xxval001", "-C", "12a"}, "Error: Invalid company number specified: '12a'\n"},
        {{"-N", "xxval001", "-C", "112", "-"}, "Error: Incomplete company number range: '112 -'\n"},
        {{"-N", "xxval001", "-C", "100", "-z", "0"}, "Illegal argument '0' for -z option\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const test::ProgramResult result = run("qdmvalidate", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
}

}  // namespace
}  // namespace tarv
