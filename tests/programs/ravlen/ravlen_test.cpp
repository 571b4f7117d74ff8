#include <gmock/gmock.h>

#include <filesystem>

#include "support/runtime.h"
#include "support/sample_dictionary.h"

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
            program += "\tif db.insert(tttadv" + table + ") then\n\t\tvek.mesg$(\"insert " + table +
                       " \" & str$(e))\n\tendif\n";
        }
        program += "\tcommit.transaction()\n\tvek.mesg$(\"stored\")\n}\n";
        install_program(environment_, "store", program);
        const ProgramResult stored = run_runtime(environment_, {"./store"});
        ASSERT_EQ(stored.output, "stored\n") << stored.errors << environment_.logs();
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

    /// Customer and, descending, order number sort the rows; the amounts are counted, summed and compared.
    void define_sales_report(std::string_view script, bool sorted = true) {
        install_sample_dictionary(environment_);
        define_base_report();
        rows_.back().second.push_back({"scpt", enumerated(script.empty() ? 2 : 1)});
        if (!script.empty()) environment_.write("application/rtctst/rtstreport01x", script);
        add("140", {{"clan", quoted("2")},
                    {"cpac", quoted("tc")},
                    {"clab", quoted("tccust")},
                    {"lhgt", "1"},
                    {"leng", "10"},
                    {"vers", quoted("0001")},
                    {"rele", quoted("aa")},
                    {"cust", quoted("0000")},
                    {"desc", quoted("Customer")},
                    {"expi", enumerated(2)}});
        const std::tuple<const char*, const char*, int, int> fields[] = {
            {"cuno", "code", sorted ? 2 : 4, 1}, {"orno", "long", sorted ? 3 : 4, 2}, {"amount", "amount", 1, 3}};
        for (const auto& [name, domain, mode, order] : fields) {
            add("332", with(report_key(false), {{"fldn", quoted(name)},
                                                {"pacd", quoted("tc")},
                                                {"cdom", quoted(domain)},
                                                {"srtm", enumerated(mode)},
                                                {"srto", std::to_string(order)}}));
        }
        const auto layout = [&](int kind, std::string_view field, int rows) {
            add("331", with(report_key(), {{"layt", enumerated(kind)},
                                           {"fldn", quoted(field)},
                                           {"rseq", "1"},
                                           {"rows", std::to_string(rows)},
                                           {"cols", "80"},
                                           {"mcol", enumerated(0)}}));
        };
        layout(2, "", 3);
        layout(3, "cuno", 1);
        layout(4, "", 1);
        layout(5, "cuno", 2);
        layout(7, "", 2);
        const auto text = [&](int kind, std::string_view field, int sequence, const std::string& items) {
            add("335", with(report_key(), {{"layt", enumerated(kind)},
                                           {"fldn", quoted(field)},
                                           {"rseq", "1"},
                                           {"sequ", std::to_string(sequence)},
                                           {"layo", items + " & chr$(255)"}}));
        };
        text(2, "", 1, text_item(3, 1, "Order") + " & " + text_item(3, 20, "Amount \"EUR\""));
        text(7, "", 1, text_item(1, 1, "Total"));
        const auto special = [&](int kind, std::string_view field, int number, int type, int x, int y, int length,
                                 std::string_view label) {
            add("333", with(report_key(), {{"layt", enumerated(kind)},
                                           {"fldn", quoted(field)},
                                           {"rseq", "1"},
                                           {"sequ", std::to_string(number)},
                                           {"spec", enumerated(type)},
                                           {"xpos", std::to_string(x)},
                                           {"ypos", std::to_string(y)},
                                           {"plen", std::to_string(length)},
                                           {"clab", quoted(label)},
                                           {"lhgt", "1"},
                                           {"adjr", enumerated(2)}}));
        };
        special(2, "", 1, 3, 1, 1, 8, "");
        special(2, "", 2, 7, 20, 1, 40, "");
        special(2, "", 3, 6, 70, 1, 4, "");
        special(3, "cuno", 1, 8, 1, 1, 10, "tccust");
        const auto expression = [&](int kind, std::string_view field, int number, std::string_view text, int x, int y,
                                    int length, int aggregate, std::string_view condition) {
            add("334", with(report_key(), {{"layt", enumerated(kind)},
                                           {"fldn", quoted(field)},
                                           {"rseq", "1"},
                                           {"sequ", std::to_string(number)},
                                           {"pexp", quoted(text)},
                                           {"xpos", std::to_string(x)},
                                           {"ypos", std::to_string(y)},
                                           {"plen", std::to_string(length)},
                                           {"aggf", enumerated(aggregate)},
                                           {"agge", quoted(condition)},
                                           {"adju", enumerated(3)}}));
        };
        expression(3, "cuno", 1, "cuno", 12, 1, 6, 0, "");
        expression(4, "", 1, "orno", 1, 1, 8, 0, "");
        expression(4, "", 2, "amount", 20, 1, 12, 0, "");
        expression(5, "cuno", 1, "orno", 1, 1, 8, 1, "");
        expression(5, "cuno", 2, "amount", 10, 1, 12, 2, "");
        expression(5, "cuno", 3, "amount", 23, 1, 12, 3, "");
        expression(5, "cuno", 4, "amount", 36, 1, 12, 4, "");
        expression(5, "cuno", 5, "amount", 49, 1, 12, 5, "");
        expression(5, "cuno", 6, "amount", 62, 1, 12, 6, "$$ > 100");
        expression(7, "", 1, "orno", 10, 1, 8, 1, "");
        expression(7, "", 2, "amount", 20, 1, 14, 2, "");
        store();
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

TEST_F(Ravlen, AReportBecomesAProgramThatCompiles) {
    // Sort levels that do not make the report sorted need no sort program.
    define_sales_report("", false);
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    for (const char* part :
         {"|* 2tc0001aa0000tstreport01x ( report name )", "\nfunction extern r.1.s.before.cuno()",
          "r_append_line(20, \"\", \"Amount \"\"EUR\"\"\", \"\", REP_TEXT) | rep_textdump",
          "r_append_line(31, \"\", \"Sales by customer\", \"\", REP_SPECIAL) | rep_special",
          "r_append_line(1, \"\", \"Customer\", \"\", REP_SPECIAL) | rep_special",
          "\tif ( (amount) > 100 ) then\n\t\ttotal..5  = round(total..5  + (amount),r_diga_2,r_rndo_2)",
          "\tcount..0 = 0  total..1 = 0  minf..3 = maxdouble  maxf..4 = -maxdouble  count..5 = 0  "
          "total..5 = 0  \n}"}) {
        EXPECT_THAT(program, HasSubstr(part));
    }
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, ASortedReportCallsTheSortProgram) {
    define_sales_report("");
    ASSERT_EQ(generate().status, 0);
    const std::string program = environment_.read("report.src");
    EXPECT_THAT(program,
                HasSubstr("e = run.tarv.prog( \"sort\", \"-t\x02  +0 -1 +1rn -2 +3n -4 \" & r.datafile$ & \" -o \" "
                          "& r.datafile$, RP_WAIT )"));
    EXPECT_THAT(program, HasSubstr("\tstring\tr.recbuf$(49)\n"));
    // The runtime does not start programs yet.
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_THAT(compiled.errors, testing::StartsWith("report.src(  76): Error: Unresolved reference to function "
                                                     "'run.tarv.prog'.\n\n  1 ERROR "));
}

TEST_F(Ravlen, AnErrorInAScriptSectionIsReportedAtTheScriptsLine) {
    define_sales_report(
        "declaration:\n\tlong\tlines.seen\n"
        "before.program:\n\tlines.seen = 0\n\tlines.seen = nosuch.function()\n"
        "detail.1:\nbefore.layout:\n\tlines.seen = lines.seen + 1\n",
        false);
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const ProgramResult compiled = compile(environment_, "report", environment_.read("report.src"));
    EXPECT_EQ(compiled.status, 1);
    EXPECT_THAT(compiled.errors, HasSubstr("rtctstreport01x(   5): Error: Unresolved reference to function "
                                           "'nosuch.function'."));
}

TEST_F(Ravlen, AScriptsOwnErrorsNameItsLines) {
    define_sales_report(
        "declaration:\n\tlong\tx\n  stray:\n\tx = 1\nheader.1:\n\tx = 2\nfield.nosuch:\n"
        "footer.1:\nafter.layout:\n\tskip\n",
        false);
    const ProgramResult result = generate();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("rtctstreport01x(   3): label 'stray' not expected within section\n"));
    EXPECT_THAT(result.errors, HasSubstr("rtctstreport01x(   4): No statements expected outside section\n"));
    EXPECT_THAT(result.errors, HasSubstr("rtctstreport01x(   7): Field 'nosuch' not a report input field.\n"));
    EXPECT_THAT(result.errors, HasSubstr("rtctstreport01x(  10): FUNCTION 'skip' not allowed in section 'footer.1'\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
}

}  // namespace
}  // namespace tarv::test
