#include <gmock/gmock.h>

#include <filesystem>

#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr const char* kCode = "2tc0001aa0000tstreport01";  // 24 characters; the 25th is appended below
const std::string kReport = std::string(kCode) + "x";

/// Values of one row: a text in quotes, a number as it stands.
using Row = std::vector<std::pair<std::string, std::string>>;

std::string quoted(std::string_view text) {
    std::string literal = "\"";
    for (char c : text) {
        literal += c;
        if (c == '"') literal += '"';
    }
    return literal + '"';
}

/// The value of an enumerate column.
std::string enumerated(int value) {
    return "ltoe(" + std::to_string(value) + ")";
}

/// The report's key columns in a row.
Row report_key(bool with_language = true) {
    Row row = {{"cpac", quoted("tc")},   {"vers", quoted("0001")}, {"rele", quoted("aa")},
               {"cust", quoted("0000")}, {"cmod", quoted("tst")},  {"crep", quoted("report01x")}};
    if (with_language) row.insert(row.begin(), {"clan", quoted("2")});
    return row;
}

Row with(Row row, const Row& more) {
    row.insert(row.end(), more.begin(), more.end());
    return row;
}

/// A packed item of a layout text.
std::string text_item(int row, int column, std::string_view text) {
    return "chr$(" + std::to_string(row) + ") & chr$(" + std::to_string(column) + ") & chr$(" +
           std::to_string(text.size()) + ") & chr$(139) & " + quoted(text);
}

class Ravlen : public testing::Test {
protected:
    void add(const std::string& table, const Row& row) { rows_.emplace_back(table, row); }

    /// Creates the report tables and stores the rows added so far.
    void store() {
        std::string program;
        for (const char* table : {"111", "140", "330", "331", "332", "333", "334", "335", "341"}) {
            program += "table\ttttadv" + std::string(table) + "\n";
        }
        program += "function main() {\n";
        for (const char* table : {"111", "140", "330", "331", "332", "333", "334", "335", "341"}) {
            program += "\tdb.create.table(tttadv" + std::string(table) + ")\n";
        }
        for (const auto& [table, row] : rows_) {
            program += "\tdb.set.to.default(tttadv" + table + ")\n";
            for (const auto& [column, value] : row) program += "\tttadv" + table + "." + column + " = " + value + "\n";
            program += "\tif db.insert(tttadv" + table + ") then\n\t\tvek.mesg$(\"insert \" & str$(e))\n\tendif\n";
        }
        program += "\tcommit.transaction()\n\tvek.mesg$(\"stored\")\n}\n";
        install_program(environment_, "store", program);
        const ProgramResult stored = run_runtime(environment_, {"./store"});
        ASSERT_EQ(stored.output, "stored\n") << stored.errors;
        rows_.clear();
    }

    ProgramResult generate(std::vector<std::string> arguments = {}) {
        if (arguments.empty()) arguments = {kReport, "-o", "report.src"};
        return environment_.run("ravlen", arguments);
    }

    /// A report over `tcsls.amount` by customer and, descending, by order.
    void define_base_report() {
        add("111", {{"cpac", quoted("tc")},
                    {"vers", quoted("0001")},
                    {"rele", quoted("aa")},
                    {"cust", quoted("0000")},
                    {"tdep", "1"},
                    {"tver(1,1)", quoted("0001")},
                    {"trel(1,1)", quoted("aa")},
                    {"tcus(1,1)", quoted("0000")}});
        add("330", with(report_key(), {{"desc", quoted("Sales by customer")},
                                       {"lanl", quoted(" ")},
                                       {"wlen", "80"},
                                       {"tmrg", "1"},
                                       {"bmrg", "1"},
                                       {"fmrg", "0"},
                                       {"scpt", enumerated(2)}}));
    }

    test::Environment environment_;
    std::vector<std::pair<std::string, Row>> rows_;
};

TEST_F(Ravlen, AWrongCommandLineIsRefusedWithTheUsage) {
    const std::vector<std::string> cases[] = {
        {kCode, "-o", "report.src"},
        {kReport},
        {kReport, "-c", "tc0001aa000", "-o", "report.src"},
    };
    for (const auto& arguments : cases) {
        const ProgramResult result = generate(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.errors, HasSubstr("ravlen 'lppvvvvrrccccmmmrrrrrrrrr'"));
        EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
    }
    const ProgramResult twice = generate({kReport, "-o", "a", "-ob"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.errors, "-o option already defined\n");
    const ProgramResult letter = generate({kReport, "-o", "a", "-y"});
    EXPECT_THAT(letter.errors, HasSubstr("ravlen: illegal option y\n"));
}

TEST_F(Ravlen, AMissingReportEndsWithoutOutput) {
    define_base_report();
    store();
    const ProgramResult result = generate({"2tc0001aa0000tstreport02x", "-o", "report.src"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Report '2tc0001aa0000tstreport02x' not present in ADV\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
}

TEST_F(Ravlen, AnUnknownDomainIsReportedAndLeavesNoOutput) {
    define_base_report();
    add("332", with(report_key(false), {{"fldn", quoted("amount")},
                                        {"pacd", quoted("tc")},
                                        {"cdom", quoted("nosuch")},
                                        {"srtm", enumerated(1)},
                                        {"srto", "0"}}));
    store();
    const ProgramResult result = generate();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Input field 'amount' has unknown domain 'tcnosuch'"));
    EXPECT_THAT(result.errors, HasSubstr("\nAbnormal end\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
}

}  // namespace
}  // namespace tarv::test
