/*
 * Checks the report generator ravlen from its command line to the printed report. Rows for the
 * report tables are collected in memory, turned into a program that inserts them, and then read by
 * ravlen, which writes a source program. The tests search that source for expected lines, compile
 * it, or install it and let a caller feed it sales, comparing the printout with figures worked out
 * in C++ and by database queries. Rows have to be stored before the generator runs, and settings
 * such as the detail columns have to be made before the sample report is defined.
 */
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <ranges>
#include <sstream>

#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr const char* kCode = "2tc0001aa0000tstreport01";  // 24 characters; the 25th is appended below
// The 25 characters split as the usage text 'lppvvvvrrccccmmmrrrrrrrrr' shows: language 2, package
// tc, version 0001, release aa, customer 0000, module tst and report report01x. These are the same
// values that report_key() stores, so a change to one has to be made to the other, or the
// generator finds no report.
const std::string kReport = std::string(kCode) + "x";

/// Values of one row: a text in quotes, a number as it stands.
using Row = std::vector<std::pair<std::string, std::string>>;

// Makes a string literal of the report language, in which a quote inside the text is doubled:
// Amount "EUR" becomes "Amount ""EUR""". No other character is changed. Callers that hold a
// std::string write (quoted)(text) or convert to string_view first, because argument-dependent
// lookup could otherwise choose std::quoted, which matches a std::string exactly while this
// function needs a conversion.
std::string quoted(std::string_view text) {
    std::string literal = "\"";
    for (char c : text) {
        literal += c;
        if (c == '"') literal += '"';
    }
    return literal + '"';
}

/// A caller that gives a label of the report another text after generation: context 1, found by its code (with its
/// context as a part of the key when `context_in_key`), height and length.
std::string relabelling(std::string_view code, int height, int length, std::string_view text, bool context_in_key) {
    // The place of this line decides what it does. Before the read it is a part of the key, so a
    // label stored with context 1 is found. After the read it is a change, so a label stored
    // without a context gets context 1 together with its new text. The text goes into the program
    // without quoted(), so it must hold no quote. On success the program prints nothing but
    // "relabelled", which print() compares exactly.
    const std::string context = "\tttadv140.zc_cont = ltoe(1)\n";
    return std::string(R"(table tttadv140
table tttaad121
function main()
{
	db.create.table(tttaad121)
	ttaad121.pacc = "std"
	ttaad121.cpac = "tc"
	ttaad121.vers = "0001"
	ttaad121.rele = "aa"
	ttaad121.cust = "0000"
	ttadv140.clan = "2"
	ttadv140.cpac = "tc"
)") + (context_in_key ? context : "") +
           "\tttadv140.clab = \"" + std::string(code) + "\"\n\tttadv140.lhgt = " + std::to_string(height) +
           "\n\tttadv140.leng = " + std::to_string(length) + R"(
	ttadv140.vers = "0001"
	ttadv140.rele = "aa"
	ttadv140.cust = "0000"
	if db.insert(tttaad121) or db.eq(tttadv140, 1) then
		message("not found " & str$(e))
	endif
	ttadv140.desc = ")" +
           std::string(text) + "\"\n" + (context_in_key ? "" : context) + R"(	if db.update(tttadv140) then
		message("not updated " & str$(e))
	endif
	commit.transaction()
	message("relabelled")
})";
}

/// The value of an enumerate column.
std::string enumerated(int value) {
    return "ltoe(" + std::to_string(value) + ")";
}

/// The report's key columns in a row.
Row report_key(bool with_language = true) {
    // The rows of table 332 are made without the language, as the input fields belong to the
    // report and not to one of its languages. The other report tables take the key with it. The
    // language is inserted at the front, and the test of the linked language relies on that when
    // it changes key.front().
    Row row = {{"cpac", quoted("tc")},   {"vers", quoted("0001")}, {"rele", quoted("aa")},
               {"cust", quoted("0000")}, {"cmod", quoted("tst")},  {"crep", quoted("report01x")}};
    if (with_language) row.insert(row.begin(), {"clan", quoted("2")});
    return row;
}

// Appends without looking for a column that is already there. A column may therefore occur twice
// in a row, and as store() writes the assignments in their order, the last value is the one that
// gets inserted.
Row with(Row row, const Row& more) {
    row.insert(row.end(), more.begin(), more.end());
    return row;
}

/// A row of the layout sequences: kind `layout` (an enumeration value) of `field`, sequence `sequence`, `rows` rows of
/// `columns` columns.
Row layout_sequence(const Row& key, int layout, std::string_view field, int sequence, int rows,
                    std::string_view columns = "80", int column_mode = 0) {
    // The defaults describe a layout 80 columns wide whose rows stand one below the other. The
    // sample report passes 32 columns and mode 2 for a detail layout that prints side by side.
    return with(key, {{"layt", enumerated(layout)},
                      {"fldn", quoted(field)},
                      {"rseq", std::to_string(sequence)},
                      {"rows", std::to_string(rows)},
                      {"cols", std::string(columns)},
                      {"mcol", enumerated(column_mode)}});
}

/// A packed item of a layout text.
std::string text_item(int row, int column, std::string_view text) {
    // The size is that of the text as it will be stored, taken before quoting. Amount "EUR" counts
    // 12 characters, although its literal has 16 with the doubled and the enclosing quotes. An
    // item does not end the list: the caller appends chr$(255) after the last one.
    return "chr$(" + std::to_string(row) + ") & chr$(" + std::to_string(column) + ") & chr$(" +
           std::to_string(text.size()) + ") & chr$(139) & " + quoted(text);
}

struct Sale;
std::string formatted_total(const std::vector<Sale>& sales);

// Fixture that holds an environment, the shared memory server and a queue of table rows. A test
// fills the queue with add() or one of the define functions, store() writes it to the database,
// and generate() runs ravlen on the result. The settings detail_columns_, text_lines_ and
// title_label_ are read while the sample report is defined, so a test has to set them before that
// call.
class Ravlen : public testing::Test {
protected:
    // Puts the row in the queue and nothing more. The database sees it at the next store(), so
    // rows that a test adds before define_sales_report() are inserted by the store() at the end of
    // that function.
    void add(const std::string& table, const Row& row) { rows_.emplace_back(table, row); }

    /// Creates the report tables the first time, and stores the rows added so far.
    void store() {
        std::string program;
        // The same list of tables stands here and in the loop below. The program declares them in
        // each run, but creates them in the first one alone. A test that adds rows for a further
        // table needs its number in both lists.
        for (const char* table : {"111", "140", "330", "331", "332", "333", "334", "335", "341"}) {
            program += "table\ttttadv" + std::string(table) + "\n";
        }
        program += "function main() {\n";
        for (const char* table : {"111", "140", "330", "331", "332", "333", "334", "335", "341"}) {
            if (!stored_) program += "\tdb.create.table(tttadv" + std::string(table) + ")\n";
        }
        for (const auto& [table, row] : rows_) {
            // The record buffer of a table keeps its values from one insert to the next. Setting
            // the defaults first keeps columns of the previous row out of a row that does not name
            // them.
            program += "\tdb.set.to.default(tttadv" + table + ")\n";
            for (const auto& [column, value] : row) program += "\tttadv" + table + "." + column + " = " + value + "\n";
            // A failed insert shows a message but does not stop the program. The message comes
            // before "stored" in the output, so the exact comparison below notices it.
            program += "\tif db.insert(tttadv" + table + ") then\n\t\tvek.mesg$(\"insert " + table +
                       " \" & str$(e))\n\tendif\n";
        }
        program += "\tcommit.transaction()\n\tvek.mesg$(\"stored\")\n}\n";
        install_program(environment_, "store", program);
        const ProgramResult stored = run_runtime(environment_, {"./store"});
        ASSERT_EQ(stored.output, "stored\n") << stored.errors << environment_.logs();
        // With the queue emptied and stored_ set, a later store() inserts just the rows added
        // since, into the tables that are already there. Without the clearing the old rows would
        // be inserted a second time.
        rows_.clear();
        stored_ = true;
    }

    ProgramResult generate(std::vector<std::string> arguments = {}) {
        // Arguments given by a test replace the whole default command line, so they have to name
        // the report and the output file themselves.
        if (arguments.empty()) arguments = {kReport, "-o", "report.src"};
        return environment_.run("ravlen", arguments);
    }

    /// A report over `tcsls.amount` by customer and, descending, by order.
    void define_base_report() {
        // The package version that the report and its labels belong to. Its chain has one element,
        // which names the version itself. Labels stored under another version, such as 0009zz0000,
        // are therefore not found, and a run with "-c tc0002aa0000" ends because no such version
        // is stored.
        add("111", {{"cpac", quoted("tc")},
                    {"vers", quoted("0001")},
                    {"rele", quoted("aa")},
                    {"cust", quoted("0000")},
                    {"tdep", "1"},
                    {"tver(1,1)", quoted("0001")},
                    {"trel(1,1)", quoted("aa")},
                    {"tcus(1,1)", quoted("0000")}});
        // Script mode 2 stands for a report without a script. define_sales_report() appends the
        // column again with 1 when the test gives one. The last column follows detail_columns_,
        // but is 1 at least, also where the details print one below the other.
        add("330", with(report_key(), {{"desc", quoted("Sales by customer")},
                                       {"lanl", quoted(" ")},
                                       {"wlen", "80"},
                                       {"tmrg", "1"},
                                       {"bmrg", "1"},
                                       {"fmrg", "0"},
                                       {"scpt", enumerated(2)},
                                       {"nrlb", std::to_string(std::max(detail_columns_, 1))}}));
        // rows_.back() is the row of table 330 just added. The same holds when
        // define_sales_report() appends its script mode directly after this function returns, so
        // this row has to remain the last one added here.
        if (!title_label_.empty()) rows_.back().second.push_back({"za_clab", quoted(std::string_view(title_label_))});
    }

    /// Customer and, descending, order number sort the rows; the amounts are counted, summed and compared.
    void define_sales_report(std::string_view script, bool sorted = true) {
        // The full sample report: header, before-field, detail, after-field and after-report
        // layouts over customer, order and amount. The dictionary comes first, because the domains
        // of the fields are looked up in it and a text field below adds its own domain to it. The
        // function ends with store(), so a test can generate at once, or add more rows and store
        // again.
        install_sample_dictionary(environment_);
        define_base_report();
        // The row already holds mode 2, and this later assignment replaces it. With a script the
        // mode is 1, and the script's text is written where the generator reads it. Tests that
        // want another script for the same report overwrite that file and need no new store().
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
        // Name, domain, sort mode and order of each input field. Modes 2 and 3 sort, ascending and
        // descending. Mode 4 marks a level at which the report breaks but which calls for no
        // sorting, so an unsorted report still has its groups, provided the rows are sent in group
        // order. Mode 1 is a field that sorts nothing.
        const std::tuple<const char*, const char*, int, int> fields[] = {
            {"cuno", "code", sorted ? 2 : 4, 1}, {"orno", "long", sorted ? 3 : 4, 2}, {"amount", "amount", 1, 3}};
        for (const auto& [name, domain, mode, order] : fields) {
            add("332", with(report_key(false), {{"fldn", quoted(name)},
                                                {"pacd", quoted("tc")},
                                                {"cdom", quoted(domain)},
                                                {"srtm", enumerated(mode)},
                                                {"srto", std::to_string(order)}}));
        }
        // The detail layout alone changes with detail_columns_: it becomes 32 columns wide with
        // mode 2, so that several records fit on one printed row. The other layouts keep the full
        // width.
        const auto layout = [&](int kind, std::string_view field, int rows) {
            const bool columned = kind == 4 && detail_columns_ > 0;
            add("331", layout_sequence(report_key(), kind, field, 1, rows, columned ? "32" : "80", columned ? 2 : 0));
        };
        // The kinds are 2 for the header, 3 before a field, 4 the detail, 5 after a field and 7
        // after the report. The header has three rows, of which the second stays blank. The
        // layouts after the customer and after the report have two, so a blank line follows their
        // figures.
        layout(2, "", 3);
        layout(3, "cuno", 1);
        layout(4, "", 1);
        layout(5, "cuno", 2);
        layout(7, "", 2);
        // The items of a layout's texts are packed in one column, one behind the other, and
        // chr$(255) closes the list. It is appended here so that callers pass the items alone.
        const auto text = [&](int kind, std::string_view field, int sequence, const std::string& items) {
            add("335", with(report_key(), {{"layt", enumerated(kind)},
                                           {"fldn", quoted(field)},
                                           {"rseq", "1"},
                                           {"sequ", std::to_string(sequence)},
                                           {"layo", items + " & chr$(255)"}}));
        };
        text(2, "", 1, text_item(3, 1, "Order") + " & " + text_item(3, 20, "Amount \"EUR\""));
        text(7, "", 1, text_item(1, 1, "Total"));
        // The types used in this file are 3 for the date, 6 for the page number, 7 for the report
        // title and 8 for a label. The label code and the height matter for type 8.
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
        // The title is centred in its 40 columns. "Sales by customer" has 17 characters, half of
        // the 23 left over is 11, and 20 + 11 is column 31, which is where the tests look for it.
        special(2, "", 2, 7, 20, 1, 40, "");
        special(2, "", 3, 6, 70, 1, 4, "");
        special(3, "cuno", 1, 8, 1, 1, 10, "tccust");
        // Aggregates are numbered 1 count, 2 total, 3 subtotal, 4 minimum, 5 maximum and 6
        // average, with 0 for a plain value. In a condition "$$" stands for the expression itself,
        // so "$$ > 100" on amount becomes (amount) > 100 in the program.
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
        // The aggregates take their numbers in the generated program from this order, starting at
        // 0: count..0, total..1, subtot..2, minf..3, maxf..4 and the average as total..5 with
        // count..5. The two of the after-report layout follow as count..6 and total..7. An
        // expression put in between changes the names that the tests expect.
        expression(5, "cuno", 1, "orno", 1, 1, 8, 1, "");
        expression(5, "cuno", 2, "amount", 10, 1, 12, 2, "");
        expression(5, "cuno", 3, "amount", 23, 1, 12, 3, "");
        expression(5, "cuno", 4, "amount", 36, 1, 12, 4, "");
        expression(5, "cuno", 5, "amount", 49, 1, 12, 5, "");
        expression(5, "cuno", 6, "amount", 62, 1, 12, 6, "$$ > 100");
        if (text_lines_ > 0) {
            // A text number of the order, on the detail line: a text field of text_lines_ lines at least.
            const std::string domains = "application/dtc.pd/dtc.pd";
            // Appends a domain to the sample dictionary, so the dictionary has to be installed by
            // now. Installing it later would drop the domain again.
            environment_.write(domains, environment_.read(domains) + "D\n:NAME tctxtn\n:TYPE u\n:DIGV 9\n:PLEN 10\n");
            expression(4, "", 3, "orno + 0", 40, 1, 10, 0, "");
            // Adds the domain and the least and greatest number of lines to the expression queued
            // just above, which is still the last row. No other row may be added between the two
            // statements.
            rows_.back().second.insert(rows_.back().second.end(), {{"pacd", quoted("tc")},
                                                                   {"cdom", quoted("txtn")},
                                                                   {"tmin", std::to_string(text_lines_)},
                                                                   {"tmax", "9"}});
        }
        expression(7, "", 1, "orno", 10, 1, 8, 1, "");
        expression(7, "", 2, "amount", 20, 1, 14, 2, "");
        store();
    }

    // Declared before the shared memory server, which is built from it. Members are destroyed in
    // reverse order, so the server goes while its environment still exists.
    test::Environment environment_;
    // The generator reads the environment's shared dictionary.
    std::optional<test::SharedMemoryServer> shared_memory_{std::in_place, environment_};
    // Pairs of a table's number, such as "330", and a row that waits to be inserted. The number
    // becomes the name tttadv330 in the program that store() writes.
    std::vector<std::pair<std::string, Row>> rows_;
    bool stored_ = false;
    /// The columns of the detail layout side by side; 0: one below the other.
    int detail_columns_ = 0;
    /// The least lines of a text field on the detail line; 0: none.
    int text_lines_ = 0;
    /// The report's title label; empty: none.
    std::string title_label_;
};

TEST_F(Ravlen, AWrongCommandLineIsRefusedWithTheUsage) {
    // The first code is one character short, the second command line names no output, and the
    // label version has 11 characters where the package and its version need 12.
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
    // The second option has its value attached, as "-ob". It counts as a repetition all the same,
    // and the message is the whole output, without the usage text.
    const ProgramResult twice = generate({kReport, "-o", "a", "-ob"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.errors, "-o option already defined\n");
    const ProgramResult letter = generate({kReport, "-o", "a", "-y"});
    EXPECT_THAT(letter.errors, HasSubstr("ravlen: illegal option y\n"));

    // Each ends before the dictionary is opened.
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{kReport, "-c", "tc0001aa0000", "-o", "a", "-ctc0001aa0000"}, "-c option already defined\n"},
        {{kReport, "-x", "part.xml", "-o", "a", "-x", "part.xml"}, "-x option already defined\n"},
        {{kReport, "-o", "a", "-qy", "file"}, "ravlen: illegal option '-qy'\n"},
        {{kReport, "-o", "a", "-Lzq"}, "ravlen: illegal option '-q'\n"},
        {{kCode, "-T12abc", "-o", "a"}, "tmpbuf = 12abc tiv = 12\n"},
        {{kCode, "-T", "none", "-o", "a"}, "tmpbuf = none tiv = 0\n"},
    };
    // The two -T cases show how the level is read: leading digits count and the rest is dropped,
    // so 12abc gives 12 and none gives 0. They pass the report code of 24 characters, which makes
    // the run end with status 1 after that line has been printed.
    for (const auto& [arguments, message] : refusals) {
        const ProgramResult result = generate(arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
        EXPECT_FALSE(std::filesystem::exists(environment_.path("a")));
    }
}

TEST_F(Ravlen, TheRunEndsWhereItsSetUpFailsAndTheDocumentHasTheCountsOfThatMoment) {
    define_sales_report("", false);
    std::filesystem::create_directory(environment_.path("folder"));
    // One run and what it must leave behind. An abnormal end removes the output file and says so
    // on standard error. A refusal that comes earlier also has status 1, but leaves the output of
    // a previous run as it was.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;  // empty: none
        bool abnormal;
        std::string document = "";  // what the XML document holds; empty: no document
    };
    const Case cases[] = {
        // "-p" and "-s" alone hold no letters; an empty label VRC is the report's own.
        {{kReport, "-p", "-s", "-c", "", "-o", "report.src"}, 0, "", false},
        {{kReport, "-Lz", "-o", "report.src"}, 0, "", false},
        {{kReport, "-c", "tc0002aa0000", "-o", "report.src", "-qx", "messages.xml"},
         1,
         kReport + ": Current Package VRC 'tc0002aa0000' for labels not found.\n",
         true,
         "numberOfErrors=\"1\""},
        {{kReport, "-o", "nosuch/report.src", "-qx", "messages.xml"},
         1,
         "Can't open output-file 'nosuch/report.src'.\n",
         true,
         "numberOfErrors=\"0\""},
        {{kReport, "-o", "report.src", "-qx", "nosuch/messages.xml"},
         1,
         "Cannot open XML output file nosuch/messages.xml (errno=2)\n",
         false},
        {{kReport, "-o", "report.src", "-qo", "folder"},
         1,
         "Cannot redirect output: folder open failed errno 21\n",
         false},
        // The last: without its server.
        {{kReport, "-o", "report.src", "-qx", "messages.xml"},
         1,
         "Shared memory not available.\n",
         true,
         "numberOfErrors=\"0\""},
    };
    for (const Case& c : cases) {
        // Compares addresses, which works because the loop variable is a reference into the array.
        // The server is not started again, so this case has to remain the last one, and the run
        // after the loop does without the server too.
        if (&c == std::end(cases) - 1) shared_memory_.reset();
        // The document of the previous case must go, or a run that writes none would be checked
        // against an old one.
        std::filesystem::remove(environment_.path("messages.xml"));
        // What an earlier run wrote: replaced by a run that succeeds, removed by an abnormal end.
        const std::string output = *(std::ranges::find(c.arguments, "-o") + 1);
        if (output == "report.src") environment_.write(output, "earlier\n");
        const ProgramResult result = generate(c.arguments);
        // Names the case in a failure by its fourth argument, so a new case needs at least four
        // arguments.
        const std::string said = c.arguments[3] + " " + result.errors;
        EXPECT_EQ(result.status, c.status) << said;
        if (!c.message.empty()) {
            EXPECT_THAT(result.errors, HasSubstr(c.message)) << said;
        }
        EXPECT_EQ(result.errors.find("\nAbnormal end\n") != std::string::npos, c.abnormal) << said;
        // The file exists after a run that succeeds and after an early refusal, and is gone after
        // an abnormal end. Where the folder is missing, the file could not be made in the first
        // place, which gives the same answer.
        EXPECT_EQ(std::filesystem::exists(environment_.path(output)), !c.abnormal) << said;
        if (c.status == 0) {
            EXPECT_EQ(result.errors, "") << said;
            // Runtime label mode shows itself by this call in the program. Of the two successful
            // cases the one with -Lz must have it, and the one whose options carry no letters must
            // not.
            EXPECT_EQ(environment_.read(output).find("resolve.labels.by.lookupkey(") != std::string::npos,
                      c.arguments[1] == "-Lz");
        } else if (!c.abnormal) {
            EXPECT_EQ(environment_.read(output), "earlier\n") << said;
        }
        if (!c.document.empty()) {
            EXPECT_THAT(environment_.read("messages.xml"), HasSubstr(c.document)) << said;
        }
    }

    // The log speaks on standard error too, so that a refused start-up says why.
    const std::string user_file = std::string("lib/user/u") + Environment::kUser;
    const std::string user = environment_.read(user_file);
    std::filesystem::remove(environment_.path(user_file));
    const ProgramResult no_user = generate();
    // The user file is put back before any check, so that the environment is whole again whatever
    // the checks say.
    environment_.write(user_file, user);
    EXPECT_EQ(no_user.status, 1);
    EXPECT_THAT(no_user.errors,
                HasSubstr("ravlen: User file for user '" + std::string(Environment::kUser) + "' does not exist."));
    EXPECT_THAT(no_user.errors, HasSubstr("Unable to initialise user data.\n\nAbnormal end\n"));
}

TEST_F(Ravlen, AnAbnormalEndRemovesOnlyAFileThatIsNothingButTheOutput) {
    define_sales_report("", false);
    environment_.write("part.xml", "<part/>\n");
    environment_.write("earlier.src", "earlier\n");
    // The link leads to a file with contents of its own. The run has to remove the link without
    // touching that file.
    std::filesystem::create_symlink("earlier.src", environment_.path("link.src"));
    ASSERT_EQ(mkfifo(environment_.path("pipe").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> options;
        std::string kept;  // the file that must stay, and what it holds; empty: none
        std::string holds;
    };
    const Case cases[] = {
        // The input, by its own name and by another.
        {{"-x", "part.xml", "-o", "part.xml"}, "part.xml", "<part/>\n"},
        {{"-x", "part.xml", "-o", "./part.xml"}, "part.xml", "<part/>\n"},
        // The file that tells why the run ended.
        {{"-qe", "errors.txt", "-o", "errors.txt"}, "errors.txt", "\nAbnormal end\n"},
        // No regular file: nothing that a run writes is there to remove.
        {{"-o", "pipe"}, "pipe", ""},
        // A link goes, the file it names stays.
        {{"-o", "link.src"}, "earlier.src", "earlier\n"},
    };
    for (const Case& c : cases) {
        // The unknown label version makes each of these runs fail after its files are known, so
        // the clean-up of the output is reached in all of them.
        std::vector<std::string> arguments{kReport, "-c", "tc0002aa0000"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramResult result = generate(arguments);
        const std::string said = c.options[1] + " " + c.options.back();
        EXPECT_EQ(result.status, 1) << said;
        // symlink_status() looks at the name itself and does not follow a link. The pipe is judged
        // by its existence alone, since reading it would wait for a writer.
        const bool kept = std::filesystem::exists(std::filesystem::symlink_status(environment_.path(c.kept)));
        EXPECT_TRUE(kept) << said;
        // A file that is gone cannot be read, and neither can the pipe without blocking. Both have
        // been judged by the check above.
        if (!kept || c.kept == "pipe") continue;
        EXPECT_THAT(environment_.read(c.kept), HasSubstr(c.holds)) << said;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(environment_.path("link.src"))));
}

TEST_F(Ravlen, AMissingReportEndsWithoutOutput) {
    define_base_report();
    store();
    // The report stored is report01x, and the code asked for differs from it in the report name
    // alone. Package version and language are therefore found, and the run fails at the report
    // itself.
    const ProgramResult result = generate({"2tc0001aa0000tstreport02x", "-o", "report.src"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Report '2tc0001aa0000tstreport02x' not present in ADV\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
}

TEST_F(Ravlen, ALinkedLanguageGivesTheLayoutsAndTheReportsOwnRowTheTitle) {
    define_sales_report("", false);
    // The program reads the report's stored row and changes its linked language and nothing else.
    // It is needed because store() can insert rows but not update them.
    install_program(environment_, "link", R"(table tttadv330
function main()
{
	ttadv330.clan = "2"
	ttadv330.cpac = "tc"
	ttadv330.vers = "0001"
	ttadv330.rele = "aa"
	ttadv330.cust = "0000"
	ttadv330.cmod = "tst"
	ttadv330.crep = "report01x"
	if db.eq(tttadv330, 1) then
		message("not found " & str$(e))
	endif
	ttadv330.lanl = "3"
	if db.update(tttadv330) then
		message("not updated " & str$(e))
	endif
	commit.transaction()
	message("linked")
})");
    const ProgramResult linked = run_runtime(environment_, {"./link"});
    ASSERT_EQ(linked.output, "linked\n") << linked.errors;
    // Language 3 is named now but has no row yet, so the first run must fail. The message gives
    // the report by its own code, with language 2.
    const ProgramResult missing = generate();
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "Linked language '3' of Report '" + kReport + "' not present in ADV\n");
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));

    // The language-3 row has its own title and one header layout with the title special only.
    Row key = report_key();
    // The first column of the key is the language, as report_key() puts it there. All rows added
    // with this key belong to language 3 and can stand beside those of language 2.
    key.front().second = quoted("3");
    add("330", with(key, {{"desc", quoted("Another title")},
                          {"lanl", quoted(" ")},
                          {"wlen", "80"},
                          {"scpt", enumerated(2)},
                          {"nrlb", "1"}}));
    add("331", layout_sequence(key, 2, "", 1, 1));
    add("333", with(key, {{"layt", enumerated(2)},
                          {"fldn", quoted("")},
                          {"rseq", "1"},
                          {"sequ", "1"},
                          {"spec", enumerated(7)},
                          {"xpos", "20"},
                          {"ypos", "1"},
                          {"plen", "40"}}));
    store();
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    // The title is that of the language 2 row, although the header layout comes from language 3.
    // "Amount" must be missing because it is a header text of language 2, whose layouts are no
    // longer read.
    EXPECT_THAT(program, HasSubstr("\"Sales by customer\", \"\", REP_SPECIAL) | rep_special"));
    EXPECT_EQ(program.find("Another title"), std::string::npos);
    EXPECT_EQ(program.find("Amount"), std::string::npos);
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
    // The name in the message is the package of the domain followed by its code, tc and nosuch.
    // The sort mode and order of the field play no part, as the run ends while its fields are
    // read.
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
    // Samples from the different parts of the program: the heading comment, a layout function, a
    // text with quotes, the centred title, a label and the aggregates. The last one shows the
    // reset after a customer: counts and totals go to 0, while a minimum starts at the greatest
    // number and a maximum at the lowest, so that the first value replaces either. The subtotal is
    // absent from it.
    for (const char* part :
         {"|* 2tc0001aa0000tstreport01x ( report name )", "\nfunction extern r.1.s.before.cuno()",
          "r_append_line(20, \"\", \"Amount \"\"EUR\"\"\", \"\", REP_TEXT) | rep_textdump",
          "r_append_line(31, \"\", \"Sales by customer\", \"\", REP_SPECIAL) | rep_special",
          "r_append_line(1, \"\", \"Customer\", \"\", REP_SPECIAL) | rep_special",
          "\tif ( (amount) > 100 ) then\n\t\ttotal..5  = round(total..5  + (amount),r_diga_1,r_rndo_1)",
          "\tcount..0 = 0  total..1 = 0  minf..3 = maxdouble  maxf..4 = -maxdouble  count..5 = 0  "
          "total..5 = 0  \n}"}) {
        EXPECT_THAT(program, HasSubstr(part));
    }
    // Finding the expected lines does not prove that the whole is a valid program, so the compiler
    // gets the last word.
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, TheAggregateFunctionUpdatesEachAggregateAsItsKindSays) {
    // After the customer: count, total, subtotal, minimum, maximum and a conditional average; after the report: a
    // count and a total. A count is not rounded; only the conditional lines carry the condition's tab.
    define_sales_report("", false);
    ASSERT_EQ(generate().status, 0);
    const std::string program = environment_.read("report.src");
    // The domain of the amounts is the first whose decimals and rounding the program registers,
    // hence the 1 in both names.
    const std::string round = ",r_diga_1,r_rndo_1)";
    // The function is compared as a whole, from its heading to its closing brace, so the order of
    // the aggregates counts as well. minmax.init is static and false in the first call: the first
    // record sets the starting values of minimum and maximum, and the assignment at the end keeps
    // later calls from doing it again.
    EXPECT_THAT(program, HasSubstr("\n| aggr file \n\nfunction extern r.aggr.control()\n{\n\tstatic long minmax.init\n"
                                   "\tcount..0  = count..0 + 1\n"
                                   "\ttotal..1  = round(total..1  + (amount)" +
                                   round +
                                   "\n"
                                   "\tsubtot..2  = round(subtot..2  + (amount)" +
                                   round +
                                   "\n"
                                   "\tif ( not minmax.init ) then minf..3 = maxdouble endif\n"
                                   "\tif ( (amount) < minf..3 ) then\n\t\tminf..3 = amount\n\tendif\n"
                                   "\tif ( not minmax.init ) then maxf..4 = -maxdouble endif\n"
                                   "\tif ( (amount) > maxf..4 ) then\n\t\tmaxf..4 = amount\n\tendif\n"
                                   "\tif ( (amount) > 100 ) then\n"
                                   "\t\ttotal..5  = round(total..5  + (amount)" +
                                   round +
                                   "\n"
                                   "\t\tcount..5  = count..5 + 1\n"
                                   "\tendif\n"
                                   "\tcount..6  = count..6 + 1\n"
                                   "\ttotal..7  = round(total..7  + (amount)" +
                                   round +
                                   "\n"
                                   "\tminmax.init = true\n\treturn\n}\n"));
    // An average has no variable of its own. It is a macro over the total and the count with the
    // same number, and the macro gives 0 where no record met the condition, which avoids a
    // division by zero.
    for (const char* declaration : {"\tlong\tcount..0\n", "\tdouble\ttotal..1\n", "\tdouble\tsubtot..2\n",
                                    "\tdouble\tminf..3\n", "\tdouble\tmaxf..4\n",
                                    "\tdouble\ttotal..5\n\tlong\tcount..5\n\t#define\tavg..5\t((count..5 > 0) ? "
                                    "(total..5/count..5) : 0)\n"}) {
        EXPECT_THAT(program, HasSubstr(declaration));
    }
    // The report's own layout resets what it printed; the subtotal is never reset.
    EXPECT_THAT(program, HasSubstr("\tcount..6 = 0  total..7 = 0  \n}"));
    EXPECT_EQ(program.find("subtot..2 = 0"), std::string::npos);
    // A count prints as a whole number as it stands; every other aggregate through the domain's rounding.
    EXPECT_THAT(program, HasSubstr("\"8d\",count..0)"));
    EXPECT_THAT(program, HasSubstr("\"12.2f\",round(avg..5,r_diga_1,r_rndo_1))"));
}

TEST_F(Ravlen, APrintExpressionTakesTheFormOfItsDomainFormatConditionAndFonts) {
    define_sales_report("", false);
    struct Print {
        std::string expression;
        Row settings;
    };
    // Each entry is an expression with the columns that set it apart from the others. The expected
    // lines further down follow this order, so an entry put in the middle moves the columns of
    // those behind it.
    const Print prints[] = {
        {"orno", {{"plen", "8"}, {"adju", enumerated(2)}}},
        {"orno", {{"difo", quoted("%-6d")}}},
        {"orno + 0", {{"pacd", quoted("tc")}, {"cdom", quoted("time")}, {"difo", quoted("%u %U")}}},
        {"ltoe(orno)",
         {{"pacd", quoted("tc")},
          {"cdom", quoted("kind")},
          {"supp", enumerated(1)},
          {"plen", "10"},
          {"adju", enumerated(3)}}},
        {"orno", {{"pcon", quoted("$$ > 1 and $$ < 9")}, {"plen", "8"}, {"adju", enumerated(3)}}},
        {"orno",
         {{"plen", "8"},
          {"adju", enumerated(3)},
          {"cfbo", enumerated(1)},
          {"cful", enumerated(1)},
          {"colr", enumerated(3)},
          {"pf", "2"},
          {"bc", "5"}}},
        // Linked to the domain: the value takes the domain's own format.
        {"orno", {{"link", enumerated(1)}}},
        {"ltoe(orno)", {{"pacd", quoted("tc")}, {"cdom", quoted("kind")}, {"link", enumerated(1)}, {"plen", "10"}}},
        // A string goes through the string formatter only where the domain's format or a display format prints it.
        {"cuno", {{"plen", "6"}, {"adju", enumerated(3)}}},
        {"cuno", {{"link", enumerated(1)}}},
    };
    // The counter serves as sequence number and as column. The entries therefore print at columns
    // 10 to 19, which ties each expected r_append_line() to its entry, and they do not collide
    // with the two detail expressions of the sample report, numbered 1 and 2.
    int sequence = 10;
    for (const auto& [expression, settings] : prints) {
        // The parentheses around quoted keep argument-dependent lookup out, as expression is a
        // std::string and std::quoted would match it better.
        const Row item = {{"layt", enumerated(4)},
                          {"fldn", quoted("")},
                          {"rseq", "1"},
                          {"sequ", std::to_string(sequence)},
                          {"pexp", (quoted)(expression)},
                          {"xpos", std::to_string(sequence)},
                          {"ypos", "1"}};
        add("334", with(with(report_key(), item), settings));
        ++sequence;
    }
    // The tables and the sample report were stored before, so this run inserts just the ten new
    // expressions.
    store();
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    // Some of the rules shown: a UTC format gets its value twice, a suppressed value is kept in a
    // variable that is reset with the detail level, and each "$$" of a condition is replaced by
    // the expression. Font 2 and barcode 5 appear with their own numbers, while colour 3 becomes
    // fg$(2). The formats r_difo_2, r_difo_3 and r_difo_4 belong to three domains, numbered as
    // they are registered.
    for (const char* part : {
             "r_append_line(10, \"\", r_sprintf$(\"%\"&r.prefix.left&\"8d\",orno), \"\", REP_FIELD) | rep_printexp\n",
             // A format of its own that begins with "%-" aligns left.
             "r_append_line(11, \"\", r_sprintf$(\"%\"&r.prefix.left&\"6d\",orno), \"\", REP_FIELD) | rep_printexp\n",
             "\t| UTC fields need parameter twice.\n",
             "r_append_line(12, \"\", r_sprintf$(\"%u %U\"& \",\" & lattr.language$,orno + 0,orno + 0), \"\", "
             "REP_FIELD)",
             "\tlong\tsuppr__1\n",
             "suppr__1 = etol(ltoe(orno))\n\tif (changed(suppr__1)) then\n\t\tr_append_line(13, \"\", "
             "r_sprintf$(\"%10.10s\",enum.descr$(\"tckind\",ltoe(suppr__1),lattr.language$)), \"\", REP_FIELD) | "
             "rep_printexp\n\telse\n\t\tr_append_line(13, \"\", \"\", \"\", REP_FIELD) | empty suppress\n\tendif\n",
             "\nfunction extern r.reset.detail(long level)\n{\n\tif ( level <= 999 ) then\n\t\tset.min(suppr__1)\n"
             "\t\ton.change.check(suppr__1)\n\tendif\n}\n",
             ", PrintExp 'orno'\"\n\tif ((orno) > 1 and (orno) < 9) then\n\t#context_off\n",
             "r_append_line(15, pf$(2) & fg$(2) & cf$(9), bc$(5,lattr.barcode.lines,r_sprintf$(\"%\"&r.prefix.right&"
             "\"8d\",orno)), cf$(0) & fg$(7) & pf$(spool.fontnumber), REP_FIELD) | rep_printexp\n",
             // The domain's own format, registered once for each domain.
             "r_append_line(16, \"\", r_sprintf$(r_difo_2,orno), \"\", REP_FIELD) | rep_printexp\n",
             "\tr.bidi.left.aligned(enum.descr$(\"tckind\",ltoe(orno),lattr.language$),10)\n\tr_append_line(17, \"\", "
             "r_sprintf$(r_difo_3,strip$(shiftl$(r.toprint))), \"\", REP_FIELD) | rep_printexp\n",
             "\tstring\tr_difo_3(40)\t| Domain tckind\n",
             "r_append_line(18, \"\", sprintf$(\"%\"&r.prefix.right&\"6.6s\",trim$(cuno)), \"\", REP_FIELD) | "
             "rep_printexp\n",
             "r_append_line(19, \"\", r_sprintf$(r_difo_4,strip$(r_sf_formatter(cuno, \"tccode\", r_sf_init_4, "
             "r_sf_format_4, r_sf_offset_4))), \"\", REP_FIELD) | rep_printexp\n",
         }) {
        EXPECT_THAT(program, HasSubstr(part));
    }
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, ALayoutSequenceMergesItsItemsByRowAndColumn) {
    define_sales_report("", false);
    // A second detail sequence of four rows whose items all stand on row 3: two texts, and at the second text's
    // place a special and a print expression.
    Row key = report_key();
    // A second sequence of the detail layout. The first one of the sample report stays, and its
    // rows are told apart from these by the sequence number in rseq.
    add("331", layout_sequence(key, 4, "", 2, 4));
    add("335", with(key, {{"layt", enumerated(4)},
                          {"fldn", quoted("")},
                          {"rseq", "2"},
                          {"sequ", "1"},
                          {"layo", text_item(3, 5, "A") + " & " + text_item(3, 20, "B") + " & chr$(255)"}}));
    add("333", with(key, {{"layt", enumerated(4)},
                          {"fldn", quoted("")},
                          {"rseq", "2"},
                          {"sequ", "1"},
                          {"spec", enumerated(7)},
                          {"xpos", "20"},
                          {"ypos", "3"},
                          {"plen", "17"}}));
    add("334", with(key, {{"layt", enumerated(4)},
                          {"fldn", quoted("")},
                          {"rseq", "2"},
                          {"sequ", "1"},
                          {"pexp", quoted("orno")},
                          {"xpos", "20"},
                          {"ypos", "3"},
                          {"plen", "8"},
                          {"adju", enumerated(3)}}));
    store();
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    const size_t begin = program.find("\nfunction extern r.2.s.detail()\n{");
    ASSERT_NE(begin, std::string::npos) << program;
    // Cuts the function out, up to the first closing brace at the start of a line. The same calls
    // occur in other functions, and the searches below must not find those.
    const std::string function = program.substr(begin, program.find("\n}\n", begin) - begin);
    // All items stand on row 3 of 4. The function therefore skips two rows, prints one line and
    // skips one row after it: 2 + 1 + 1 = 4. The same item order shows how a tie at column 20 is
    // settled: the special first, then the expression, then the text.
    const size_t a = function.find(
        "\tr.skip.value\t= 2\n\tr.skip.cmd()\n\tlattr.header = false\n"
        "\tr_append_line(5, \"\", \"A\", \"\", REP_TEXT) | rep_textdump\n");
    const size_t special = function.find("\"Sales by customer\", \"\", REP_SPECIAL) | rep_special\n");
    const size_t expression = function.find("r_append_line(20, \"\", r_sprintf$(\"%\"&r.prefix.right&\"8d\",orno)");
    const size_t b = function.find(
        "\tr_append_line(20, \"\", \"B\", \"\", REP_TEXT) | rep_textdump\n"
        "\tr_spool_line()\n\tr.skip.value\t= 1\n\tr.skip.cmd()\n");
    ASSERT_NE(a, std::string::npos) << function;
    EXPECT_LT(a, special) << function;
    EXPECT_LT(special, expression) << function;
    EXPECT_LT(expression, b) << function;
    // A search without success gives the greatest size_t, which any found position is less than.
    // The comparison before this one would hold for a missing text, so its presence is checked on
    // its own. The positions in the middle need no such check, as the next comparison fails for
    // them.
    EXPECT_NE(b, std::string::npos) << function;
    // The first and the last occurrence are the same, so the four items share one printed line.
    EXPECT_EQ(function.find("r_spool_line()"), function.rfind("r_spool_line()")) << "one print line";
    EXPECT_THAT(program, HasSubstr("\nfunction extern r.s.detail()\n{\n\tr.1.s.detail()\n\tr.2.s.detail()\n}\n"));
}

TEST_F(Ravlen, ALayoutPrintsUnderItsConditionAndItsScriptSectionsMayPrintItAgain) {
    // The after.cuno layout has both sections of the script; a second detail sequence has a condition, a new page
    // and a need of its own.
    define_sales_report("after.cuno.1:\nbefore.layout:\n\tlong x\nafter.layout:\n\tr.layout.again = 0\n", false);
    // The need of the new sequence is given as 2 and its layout has one row, which the program
    // adds up to the 3 expected below. The after-field layout has no need of its own, so its value
    // is its two rows.
    add("331", with(layout_sequence(report_key(), 4, "", 2, 1),
                    {{"outc", quoted("orno > 1")}, {"page", enumerated(1)}, {"need", "2"}}));
    store();
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    // Gives the text of a function from its heading to the brace that closes it, or an empty
    // string when the heading is not there. The checks that follow then fail and show it.
    const auto function = [&](std::string_view head) {
        const size_t begin = program.find(head);
        return begin == std::string::npos ? std::string() : program.substr(begin, program.find("\n}\n", begin) - begin);
    };
    const std::string after = function("\nfunction extern r.1.s.after.cuno()\n{");
    // The three parts show the frame of a layout: a label to come back to, the script's section
    // before the print, the print itself, and the section after it. r.layout.again is cleared
    // before the second section is called, so the jump back happens just when the script sets it
    // in that round.
    for (const char* part : {
             "{\n\tr.push(lattr.print)\n\t\nafter.cuno.1:\n\tlattr.multicol.repeat = true\n\tlattr.multicol\t= 0\n"
             "\tlattr.print\t= 1\n\tif ( lattr.print ) then\n\t\tr.s.after.cuno.1.bef.lay()\n\tendif\n"
             "\tif ( lattr.print ) then\n\t\tr.head.control()\n\t\tr.need.value\t= 2\n\t\tr.need.cmd()\n",
             "\t\tendif\n\t\tlattr.header = false\n",
             "\t\tr_multicol_check_for_flush()\n\t\tlattr.multicol = 0\n\t\tr.layout.again = 0\n"
             "\t\tr.s.after.cuno.1.aft.lay()\n\t\tif ( r.layout.again ) then\n\t\t\tgoto after.cuno.1\n\t\tendif\n"
             "\t\tlattr.header = false\n\t\tr.foot.control()\n\tendif\n\tr.pop(lattr.print)\n",
         }) {
        EXPECT_THAT(after, HasSubstr(part)) << after;
    }
    EXPECT_THAT(
        function("\nfunction extern r.2.s.detail()\n{"),
        HasSubstr("\tlattr.multicol\t= 0\n\t#context_on \"Output Condition for Detail 2\"\n\tif (orno > 1) then\n"
                  "\t#context_off\n\t\tr.page.value\t= -1\n\t\tr.page.cmd()\n\t\tr.need.value\t= 3\n"
                  "\t\tr.need.cmd()\n"));
    EXPECT_THAT(program, HasSubstr("\nfunction extern r.s.after.cuno.1.bef.lay()\n{\n# 2 \"rtctstreport01x\"\n"));
    EXPECT_THAT(program, HasSubstr("\nfunction extern r.s.after.cuno.1.aft.lay()\n{\n# 4 \"rtctstreport01x\"\n"));
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, AnUnsortedReportWithoutScriptHasEmptyRecordFunctions) {
    define_sales_report("", false);
    ASSERT_EQ(generate().status, 0);
    const std::string program = environment_.read("report.src");
    EXPECT_THAT(program, testing::Not(HasSubstr("source report-script")));
    EXPECT_THAT(program, testing::Not(HasSubstr("r.recbuf$")));
    // The functions for the sort file are called by the common part of the program, so they exist
    // without a body where nothing is sorted. The same holds for the script's hook after a record
    // is received.
    for (const char* part :
         {"\nfunction\textern r.write.seq.file()\n{\n}\n", "\nfunction extern r.read.seq.file()\n{\n}\n",
          "\nfunction extern r.s.after.receive()\n{\n\n\treturn\n}\n", "\tb_r_head\t\t= 2\n", "\tb_r_to_sort\t= 0\n"}) {
        EXPECT_THAT(program, HasSubstr(part));
    }
    // The plain form defines the output primitives before main.
    EXPECT_LT(program.find("#define\tr_append_line("), program.find("\nfunction main()"));
}

TEST_F(Ravlen, TheXmlFormLeavesTheOutputPrimitivesToItsPartAndCallsItsHooks) {
    define_sales_report("", false);
    environment_.write("part.xml", "function extern long r.xml.header()\n{\n\treturn(1)\n}\n");
    ASSERT_EQ(generate({kReport, "-x", "part.xml", "-o", "report.src"}).status, 0);
    const std::string program = environment_.read("report.src");
    EXPECT_THAT(program, testing::Not(HasSubstr("non-XML workaround")));
    EXPECT_THAT(program, testing::Not(HasSubstr("#define\tr_append_line(")));
    EXPECT_THAT(program, HasSubstr("\n|Adding pre-XML Crystal wrappers\n#ifndef\tR_XML_VERSION_2\n"));
    // The hook of the part is called after the general set-up and before the body, and just where
    // the run prints as XML.
    EXPECT_THAT(program, HasSubstr("\nfunction main()\n{\n\tr_general_initialisations()\n\tif spool.xml then\n"
                                   "\t\tr.xml.header()\n\tendif\n\tr_rdi_domain_init()\n\tr_before_body()\n"
                                   "\tr.main()\n\tr_after_body()\n\tr_after_report()\n}\n"));
    // The part stands at the end, in place of the stub.
    EXPECT_TRUE(program.ends_with("function extern long r.xml.header()\n{\n\treturn(1)\n}\n")) << program;
    // A function of the part replaces the stub of the same name. With both in the program the name
    // would be defined twice.
    EXPECT_EQ(program.find("r.xml.header()\n{\n\treturn(0)"), std::string::npos);
}

TEST_F(Ravlen, InputFieldsOfATableDeclareTheTableOnce) {
    install_sample_dictionary(environment_);
    define_base_report();
    int order = 0;
    // Two fields belong to one table and the third is a plain variable. The table must be declared
    // once and its columns not again as variables, while the plain field gets its declaration from
    // its domain.
    for (const char* name : {"tcsls002.orno", "tcsls002.quan", "cuno"}) {
        Row row = {{"fldn", quoted(name)}, {"pacd", quoted("tc")}, {"cdom", quoted("code")}};
        row.push_back({"srtm", enumerated(1)});
        row.push_back({"srto", std::to_string(++order)});
        add("332", with(report_key(false), row));
    }
    store();
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    const size_t table = program.find("\ttable\tttcsls002\n");
    ASSERT_NE(table, std::string::npos) << program;
    // The match begins with the tab before the word. Starting two characters later passes over
    // this occurrence, so the search finds a second declaration if there is one.
    EXPECT_EQ(program.find("table\tttcsls002", table + 2), std::string::npos);
    EXPECT_THAT(program, testing::Not(HasSubstr("\ttcsls002.orno\n")));
    EXPECT_THAT(program, HasSubstr("extern\tdomain\ttccode\tcuno\n"));
    add_reference_counters(environment_);
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, MoreThan252InputFieldsNeedTheNamesTable) {
    install_sample_dictionary(environment_);
    define_base_report();
    // Makes the fields f001 to f253, one more than the 252 that a call can take as single
    // arguments. The leading zeros keep the order by name the same as the order by number.
    for (int index = 1; index <= 253; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", index);
        Row row = {{"fldn", quoted(name)}, {"pacd", quoted("tc")}, {"cdom", quoted("long")}};
        row.push_back({"srtm", enumerated(1)});
        row.push_back({"srto", std::to_string(index)});
        add("332", with(report_key(false), row));
    }
    store();
    const ProgramResult refused = generate();
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr("Number of input variables 253 exceeded maximum 252 for handle.report.pool\n"
                                          "Use a tiv level 1101 or greater for report script\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
    // From level 1101 on the names go into an array that is handed over as one argument. The
    // report is the same as before, so the level alone makes the difference between refusal and
    // success.
    const ProgramResult named = generate({kReport, "-T", "1101", "-o", "report.src"});
    ASSERT_EQ(named.status, 0) << named.errors;
    const std::string program = environment_.read("report.src");
    // The array holds 253 names. Its size and its last entry are both checked, so a name lost at
    // the end would be noticed.
    EXPECT_THAT(program, HasSubstr("\tstring\tr.get.sym.names(255,253)\n"));
    EXPECT_THAT(program, HasSubstr("\t\tr.get.sym.names(1,253) = \"f253\"\n"));
    EXPECT_THAT(program, HasSubstr("\t\thandle.report.pool(R_POOL_INIT_EX, parent, r.get.tbl, 253, r.get.sym.names)"));
}

TEST_F(Ravlen, SortLevelsBreaksAndArraysAreAsTheFieldsSay) {
    install_sample_dictionary(environment_);
    const std::string domains = "application/dtc.pd/dtc.pd";
    environment_.write(domains, environment_.read(domains) + "D\n:NAME tcten\n:TYPE s\n:CLEN 10\n:PLEN 10\n");
    // The fields cover the three sort modes and the mode without sorting. arr comes first on
    // purpose: it fills positions 0 to 2 of the record, so lvl1 stands at 3, lvl2 at 4, lvl3 at 5,
    // plain at 6 and the record counter at 7.
    define_base_report();
    // An array first moves the values of every later field by its two extra elements.
    const std::tuple<const char*, const char*, int, int> fields[] = {{"arr", "ten", 1, 3},
                                                                     {"lvl1", "code", 2, 1},
                                                                     {"lvl2", "long", 3, 1},
                                                                     {"lvl3", "long", 4, 1},
                                                                     {"plain", "long", 1, 1}};
    int order = 0;
    for (const auto& [name, domain, mode, elements] : fields) {
        add("332", with(report_key(false), {{"fldn", quoted(name)},
                                            {"pacd", quoted("tc")},
                                            {"cdom", quoted(domain)},
                                            {"dept", std::to_string(elements)},
                                            {"srtm", enumerated(mode)},
                                            {"srto", std::to_string(++order)}}));
    }
    // Field layouts: one of the first sort level, one of a field that sorts nothing.
    for (const char* field : {"lvl1", "plain"}) {
        add("331", layout_sequence(report_key(), 3, field, 1, 1));
    }
    store();
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    // r.sorttab lists the sort levels as field numbers counted from 1, while the keys of the sort
    // program count record positions from 0. Field 2 is therefore "+3 -4" here. lvl3 has mode 4
    // and is missing from the keys. Of the breaks, lvl1 runs its layouts, whereas lvl2 and lvl3
    // have none and just reset the detail.
    for (const std::string part : {
             "\tr.sorttab(1) = 2\n\tr.sorttab(2) = 3\n\tr.sorttab(3) = 4\n",
             // Levels 1 and 2 sort, the second descending and numeric; the record counter is the last key.
             "\"-t\x02  +3 -4 +4rn -5 +7n -8 \" & r.datafile$",
             // 3 x (10 + 1) + (6 + 1) + 3 x 12
             "\tstring\tr.recbuf$(76)\n",
             "\tr.fieldtab(2,1) = 1\n\treturn\n}\n",
             "\nfunction extern r.break.control()\n{\n\tif (changed(lvl1)) then\n\t\tr.change.no = 1\n"
             "\t\tr.execute.breaks()\n\t\treturn\n\tendif\n\tif ( lattr.autoreset ) then\n"
             "\t\tif (changed(lvl2)) then\n\t\t\tr.reset.detail(2)\n\t\t\treturn\n\t\tendif\n"
             "\t\tif (changed(lvl3)) then\n\t\t\tr.reset.detail(3)\n\t\t\treturn\n\t\tendif\n\tendif\n}\n",
             "\nfunction extern r.befores()\n{\n\ton case r.fieldtab(r.sorttab(r.bef.no),1)\n\tcase 1:\n"
             "\t\tr.s.before.lvl1()\n\t\tbreak\n\t\tendcase\n\n}\n",
             "\textern\tdomain\ttcten\tarr(3)\n",
             "\textern\tdomain\ttclong\tplain\n",
         }) {
        EXPECT_THAT(program, HasSubstr(part));
    }
    // Field 5 is plain: its layout leaves no trace in the table of layouts. No layout comes after
    // a field, so the function that would call them is not written.
    EXPECT_EQ(program.find("r.fieldtab(5,"), std::string::npos);
    EXPECT_EQ(program.find("function extern r.afters()"), std::string::npos);
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, AReportHasAtMost511InputFields) {
    install_sample_dictionary(environment_);
    const std::string domains = "application/dtc.pd/dtc.pd";
    environment_.write(domains, environment_.read(domains) + "D\n:NAME tcten\n:TYPE s\n:CLEN 10\n:PLEN 10\n");
    define_base_report();
    store();
    // Fields "f001" ... of the report, numbered `first` to `last`. Their order is a byte: those of one order read
    // by name.
    const auto fields = [&](int first, int last, int mode, int elements) {
        // The rows are made by a loop in the report language, as 511 of them would make a very
        // long program if store() wrote out each one. The same program name is installed again for
        // each range.
        install_program(environment_, "fields",
                        R"(table tttadv332
function main()
{
	long	order
	for order = )" + std::to_string(first) +
                            " to " + std::to_string(last) + R"(
		db.set.to.default(tttadv332)
		ttadv332.cpac = "tc"
		ttadv332.vers = "0001"
		ttadv332.rele = "aa"
		ttadv332.cust = "0000"
		ttadv332.cmod = "tst"
		ttadv332.crep = "report01x"
		ttadv332.fldn = sprintf$("f%03d", order)
		ttadv332.pacd = "tc"
		ttadv332.cdom = ")" +
                            (elements > 1 ? "ten" : "long") + R"("
		ttadv332.dept = )" +
                            std::to_string(elements) + R"(
		ttadv332.srtm = ltoe()" +
                            std::to_string(mode) + R"()
		ttadv332.srto = order
		if db.insert(tttadv332) then
			message("not inserted " & str$(e))
		endif
	endfor
	commit.transaction()
	message("stored")
})");
        const ProgramResult stored = run_runtime(environment_, {"./fields"});
        ASSERT_EQ(stored.output, "stored\n") << stored.errors;
    };
    // One array of three elements and 510 single fields: 511 fields with two extra elements, 513
    // values in all. As nothing is sorted the number of fields alone is limited, and the values
    // just cause the warning from 512 on.
    fields(1, 1, 1, 3);
    fields(2, 511, 1, 1);
    // 511 fields and two more elements: not sorted, so only a warning that it could not be.
    const std::vector<std::string> arguments = {kReport, "-T", "1101", "-o", "report.src"};
    const ProgramResult accepted = generate(arguments);
    EXPECT_EQ(accepted.status, 0) << accepted.errors;
    EXPECT_THAT(accepted.errors, HasSubstr(kReport + ": Warning: It is not possible to sort this report;\n" + kReport +
                                           ": Warning: number of fields + array elements >= 512\n"));
    // The successful run left a program. It has to go, so that the check after the refused run
    // tells something.
    std::filesystem::remove(environment_.path("report.src"));

    // The 512th field is refused although nothing is sorted, since this limit counts fields.
    fields(512, 512, 1, 1);
    const ProgramResult refused = generate(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors, HasSubstr(kReport + ": Too many report input fields. Max = 511\n\n\nAbnormal end\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));

    // Sorted, the array's elements count too: the 510th field is one too many.
    fields(0, 0, 2, 1);
    const ProgramResult sorted = generate(arguments);
    EXPECT_EQ(sorted.status, 1);
    EXPECT_THAT(sorted.errors, HasSubstr(kReport + ": Too many report input fields. Max = 511\n\n" + kReport +
                                         ": Reduce number of fields or array elements.\n\n\nAbnormal end\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
}

TEST_F(Ravlen, ASortedReportCallsTheSortProgram) {
    define_sales_report("");
    ASSERT_EQ(generate().status, 0);
    const std::string program = environment_.read("report.src");
    // The record holds customer, order, amount and a counter at positions 0 to 3. Customer sorts
    // as text, the order as a number in reverse, and the amount not at all. The counter as the
    // last key keeps records with equal keys in the order in which they were sent.
    EXPECT_THAT(program,
                HasSubstr("e = run.tarv.prog( \"sort\", \"-t\x02  +0 -1 +1rn -2 +3n -4 \" & r.datafile$ & \" -o \" "
                          "& r.datafile$, RP_WAIT )"));
    EXPECT_THAT(program, HasSubstr("\tstring\tr.recbuf$(49)\n"));
    // A record that scans short ends the reading, and says so: both lines are indented.
    EXPECT_THAT(program,
                HasSubstr("\tif ( scan.ret <> 3 ) then\n\n\t\t\tmessage(\"Error in reading sort file record: %d "
                          "fields scanned, 3 expected\",scan.ret)\n\n\t\t\te = eendfile\n"));
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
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

TEST_F(Ravlen, ASectionNeedsItsLayoutOrFieldAndComesOnce) {
    define_sales_report(
        "detail.1:\n"
        "x = 1\n"
        "before.print:\n"
        "field.cuno:\n"
        "after.layout:\n"
        "declaration:\n"
        "declaration:\n"
        "field.cuno:\n"
        "before.print:\n"
        "\tmessage(\"a\n"
        "^b:\")\n"
        "| c:\n"
        "field.cuno:\n"
        "detail.2:\n"
        "before.layout:\n"
        "\tskip\n",
        false);
    const ProgramResult result = generate({kReport, "-o", "report.src", "-qx", "messages.xml"});
    EXPECT_EQ(result.status, 1);
    for (const char* message : {"(   2): No statements expected outside section\n", "(   3): No current field\n",
                                "(   5): No current layout\n", "(   7): Section 'declaration' already defined\n",
                                "(  13): Section 'field.cuno' already defined\n"}) {
        EXPECT_THAT(result.errors, HasSubstr("rtctstreport01x" + std::string(message)));
    }
    // A continued string and a comment hold no labels; a skip of a detail layout is no error.
    EXPECT_THAT(environment_.read("messages.xml"), HasSubstr("numberOfErrors=\"5\""));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));

    // The report's row still says that it has a script. Its absence is therefore an error of the
    // run, not a report without a script.
    std::filesystem::remove(environment_.path("application/rtctst/rtstreport01x"));
    const ProgramResult missing = generate();
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.errors, HasSubstr("rtctstreport01x: No such file or directory\nCan't open script '"));
    EXPECT_THAT(missing.errors, HasSubstr("\nAbnormal end\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
}

TEST_F(Ravlen, AnErrorOfTheTextSupportIsAnErrorOfTheGeneration) {
    define_sales_report("", false);
    // A locale of too few fields is skipped with a warning of the text support, which the generator counts as an
    // error.
    const std::string locales = "lib/tss_locale6.2";
    // The line is added to the file of locales that the environment already has, so the valid ones
    // stay usable and the broken line is the one thing that can be complained about.
    environment_.write(locales, environment_.read(locales) + "BROKEN: ISO88591\n");
    const ProgramResult result = generate({kReport, "-o", "report.src", "-qx", "messages.xml"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr(kReport + ": (")) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("BROKEN")) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("\nAbnormal end\n"));
    EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
    EXPECT_THAT(environment_.read("messages.xml"), HasSubstr("numberOfErrors=\"1\""));
}

TEST_F(Ravlen, TheSixtyFirstErrorEndsTheRunAtOnce) {
    define_sales_report("stray\n", false);
    // Each line of the script gives one error. With 60 the run reads to its end, and with 61 it
    // stops at the last one and says that there are too many. Both cases print all their errors,
    // so the message and the attribute in the document are what tells them apart.
    for (const int words : {60, 61}) {
        std::string script;
        for (int line = 0; line < words; ++line) script += "stray\n";
        // The script is read when the generator runs, so overwriting the file is enough. The
        // report in the database stays the same.
        environment_.write("application/rtctst/rtstreport01x", script);
        const ProgramResult result = generate({kReport, "-o", "report.src", "-qx", "messages.xml"});
        EXPECT_EQ(result.status, 1);
        size_t reported = 0;
        // Counts the occurrences by searching again from one character behind the last match.
        for (size_t at = result.errors.find("No statements expected outside section"); at != std::string::npos;
             at = result.errors.find("No statements expected outside section", at + 1)) {
            ++reported;
        }
        EXPECT_EQ(reported, static_cast<size_t>(words));
        EXPECT_THAT(result.errors, HasSubstr("rtctstreport01x(  60): No statements expected outside section\n"));
        EXPECT_EQ(result.errors.find("Too many errors ") != std::string::npos, words == 61) << result.errors;
        EXPECT_THAT(result.errors, HasSubstr("\nAbnormal end\n"));
        EXPECT_FALSE(std::filesystem::exists(environment_.path("report.src")));
        const std::string document = environment_.read("messages.xml");
        EXPECT_THAT(document, HasSubstr("numberOfErrors=\"" + std::to_string(words) + "\""));
        EXPECT_EQ(document.find("tooManyErrors=\"true\"") != std::string::npos, words == 61);
    }
}

TEST_F(Ravlen, EachSectionCountsTheLinesOfItsOwnBody) {
    // The line directive after a section adds the section's lines and its two directives: the body of
    // before.program has four lines, as its last line holds the blank before the indented detail.1; the two layout
    // sections have two each; the functions section, written first, three.
    define_sales_report(
        "declaration:\n\tlong\tlines.seen\n"
        "before.program:\n\tlines.seen = 0\n\tlines.seen = 1\n detail.1:\n"
        "before.layout:\n\tlines.seen = lines.seen + 1\n"
        "after.layout:  lines.seen = 2\n\tlines.seen = 3\n"
        "functions:\nfunction x() {\n}\n",
        false);
    ASSERT_EQ(generate().status, 0);
    const std::string program = environment_.read("report.src");
    std::vector<std::string> returns;
    for (size_t at = program.find("\n# - "); at != std::string::npos; at = program.find("\n# - ", at + 1)) {
        // The mark is five characters long with its line feed, and the number after it ends at the
        // next blank.
        returns.push_back(program.substr(at + 5, program.find(' ', at + 5) - at - 5));
    }
    // Counted from 1, each number adds the lines of a body and its two directives: 1 + 3 + 2 = 6
    // after the functions, 6 + 4 + 2 = 12 after before.program, and 2 + 2 more for each layout
    // section, which gives 16 and 20.
    EXPECT_EQ(returns, (std::vector<std::string>{"6", "12", "16", "20"})) << program;
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, CaseLabelsAndSelectsAreNoSectionsAndLabelsIgnoreCase) {
    define_sales_report(
        "functions:\nfunction long kind(long x)\n{\n\ton case x\n\tcase 1:\n\t\treturn(1)\n"
        "default:\n\t\treturn(0)\n\tendcase\n}\n",
        false);
    EXPECT_EQ(generate().status, 0);
    // However many follow one another.
    std::string defaults;
    // Half a million labels in a row come before the first section. They must neither count as
    // errors, of which 61 would end the run, nor exhaust the program that skips them.
    for (int line = 0; line < 500000; ++line) defaults += "default:\n";
    environment_.write("application/rtctst/rtstreport01x", defaults + "declaration:\n\tlong\tx\n");
    EXPECT_EQ(generate().status, 0);

    const std::string script =
        "before.program:\n\tselect tccom001.cuno from tccom001\nselectdo:\n"
        "\tendselect\nDetail.1:\ndetail.1:\ndetail.0:\n";
    environment_.write("application/rtctst/rtstreport01x", script);
    const ProgramResult result = generate();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "rtctstreport01x(   6): Section 'detail.1' already defined\n"
              "rtctstreport01x(   7): label 'detail.0' not expected within section\n" +
                  kReport + ": Warning: Section 'detail.1' defined but never used.\n\nAbnormal end\n");
}

TEST_F(Ravlen, ALabelIsLookedForInEveryGroupOfHeightAndLength) {
    // Asked for with height 2 and length 10: the group (1, 20) is too long, and among the groups that fit
    // the widest text less its height wins.
    const auto label = [&](std::string_view code, int height, int length, const std::string& text) {
        add("140", {{"clan", quoted("2")},
                    {"cpac", quoted("tc")},
                    {"clab", quoted(code)},
                    {"lhgt", std::to_string(height)},
                    {"leng", std::to_string(length)},
                    {"vers", quoted("0001")},
                    {"rele", quoted("aa")},
                    {"cust", quoted("0000")},
                    {"desc", text},
                    {"expi", enumerated(2)}});
    };
    // The special allows length 10, so the text of length 20 is out. Of the other two the first
    // scores 7 - 1 = 6 and the second at most 5 - 2 = 3, so "Groupie" is taken, although its
    // height is not the one asked for.
    label("tcgroup", 1, 20, quoted("Much too wide a text"));
    label("tcgroup", 1, 7, quoted("Groupie"));
    label("tcgroup", 2, 5, quoted("Grp"));
    const auto special = [&](int number, int x, std::string_view code, int height) {
        add("333", with(report_key(), {{"layt", enumerated(3)},
                                       {"fldn", quoted("cuno")},
                                       {"rseq", "1"},
                                       {"sequ", std::to_string(number)},
                                       {"spec", enumerated(8)},
                                       {"xpos", std::to_string(x)},
                                       {"ypos", "1"},
                                       {"plen", "10"},
                                       {"clab", quoted(code)},
                                       {"lhgt", std::to_string(height)},
                                       {"adjr", enumerated(2)}}));
    };
    // Number 1 of this layout is the customer label that define_sales_report() adds. These rows
    // wait in the queue until that function stores them with its own.
    special(2, 30, "tcgroup", 2);
    define_sales_report("", false);
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    EXPECT_THAT(program, HasSubstr("r_append_line(30, \"\", \"Groupie\", \"\", REP_SPECIAL) | rep_special"));
}

TEST_F(Ravlen, ALabelIsCutAtItsPercentSignsAndAlignedInItsField) {
    struct Case {
        std::string_view code;
        std::string_view text;
        int alignment;
        bool fill;
        std::vector<std::string> printed;  // one item a line, on consecutive rows
    };
    // The signs are read from the left: in "100%%%Three" the first two make one sign and the third
    // ends the line. For the alignment, 2 is left, 3 right and 4 centred. "abc" in 10 columns
    // leaves 7 free, so it prints at column 17 or with seven blanks in front. "  abc" leaves 5
    // free, half of which moves it from 10 to 12.
    const Case cases[] = {
        // Two single signs make three lines; a doubled one stays in its line as one sign.
        {"tcthree",
         "One%Two 100%%%Three",
         2,
         false,
         {"r_append_line(10, \"\", \"One\", \"\"", "r_append_line(10, \"\", \"Two 100%\", \"\"",
          "r_append_line(10, \"\", \"Three\", \"\""}},
        // Right: filled, blanks in front at the label's column; else the column moves by the free width.
        {"tcright", "abc", 3, true, {"r_append_line(10, \"\", \"       abc\", \"\""}},
        {"tcrigh2", "abc", 3, false, {"r_append_line(17, \"\", \"abc\", \"\""}},
        // Centre without fill: the leading blanks go, and the column moves by half of what the line leaves free.
        {"tccentr", "  abc", 4, false, {"r_append_line(12, \"\", \"abc\", \"\""}},
        {"tccent2", "abc", 4, true, {"r_append_line(10, \"\", \"   abc    \", \"\""}},
    };
    // Starts at the number of the customer label, and each case takes the next one. The row is
    // four times the number, which leaves room for a label that prints on three rows.
    int sequence = 1;
    for (const Case& c : cases) {
        add("140", {{"clan", quoted("2")},
                    {"cpac", quoted("tc")},
                    {"clab", quoted(c.code)},
                    {"lhgt", std::to_string(1)},
                    {"leng", std::to_string(10)},
                    {"vers", quoted("0001")},
                    {"rele", quoted("aa")},
                    {"cust", quoted("0000")},
                    {"desc", quoted(c.text)},
                    {"expi", enumerated(2)}});
        add("333", with(report_key(), {{"layt", enumerated(3)},
                                       {"fldn", quoted("cuno")},
                                       {"rseq", std::to_string(1)},
                                       {"sequ", std::to_string(++sequence)},
                                       {"spec", enumerated(8)},
                                       {"xpos", std::to_string(10)},
                                       {"ypos", std::to_string(sequence * 4)},
                                       {"plen", std::to_string(10)},
                                       {"clab", quoted(c.code)},
                                       {"lhgt", std::to_string(1)},
                                       {"adjr", enumerated(c.alignment)},
                                       {"ficf", enumerated(c.fill ? 1 : 2)}}));
    }
    define_sales_report("", false);
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    for (const Case& c : cases) {
        size_t at = 0;
        for (const std::string& line : c.printed) {
            // The search goes on from the place of the previous line, so the lines of a label have
            // to appear in the program in their order.
            at = program.find(line + ", REP_SPECIAL) | rep_special", at);
            EXPECT_NE(at, std::string::npos) << c.code << ": " << line << "\n" << program;
        }
    }
}

TEST_F(Ravlen, SpecialsPrintTheirValuesAndAnUnknownKindEndsTheRun) {
    const auto special = [&](int number, int kind, int length, std::string_view code, int by_domain) {
        // The column is ten times the number, so an expected r_append_line() leads back to its
        // special: 20 is number 2, and so on.
        add("333", with(report_key(), {{"layt", enumerated(3)},
                                       {"fldn", quoted("cuno")},
                                       {"rseq", std::to_string(1)},
                                       {"sequ", std::to_string(number)},
                                       {"spec", enumerated(kind)},
                                       {"xpos", std::to_string(number * 10)},
                                       {"ypos", std::to_string(2)},
                                       {"plen", std::to_string(length)},
                                       {"clab", quoted(code)},
                                       {"lhgt", std::to_string(1)},
                                       {"mult", enumerated(by_domain)}}));
    };
    special(2, 3, 10, "", 2);          // a long date
    special(3, 7, 5, "", 2);           // a title wider than its field
    special(4, 8, 6, "tcnosuch", 1);   // a label aligned by the domain of a column that is not there
    special(5, 8, 6, "tcnothere", 2);  // a label without a text
    add("140", {{"clan", quoted("2")},
                {"cpac", quoted("tc")},
                {"clab", quoted("tcnosuch")},
                {"lhgt", std::to_string(1)},
                {"leng", std::to_string(6)},
                {"vers", quoted("0001")},
                {"rele", quoted("aa")},
                {"cust", quoted("0000")},
                {"desc", quoted("  Left")},
                {"expi", enumerated(2)}});
    define_sales_report("", false);
    const ProgramResult result = generate();
    ASSERT_EQ(result.status, 0) << result.errors;
    // The label asks to be aligned as its column's domain says, but there is no column of that
    // name. The run warns and goes on, and the label prints at its left edge without its leading
    // blanks.
    EXPECT_THAT(result.errors, HasSubstr("Warning: Column tcnosuch not found in DD for adjusting label"));
    const std::string program = environment_.read("report.src");
    EXPECT_THAT(program, HasSubstr("\tif isspace(r.todayl$) then \n\t     r.todayl$ = r.today$\n\tendif\n"
                                   "\tr_append_line(20, \"\", r.todayl$, \"\", REP_SPECIAL) | rep_special\n"));
    // The title has 17 characters and its field 5. The cut is left to the program's format, so the
    // whole title is still in the source.
    EXPECT_THAT(program,
                HasSubstr("r_append_line(30, \"\", sprintf$(\"%.5s\",\"Sales by customer\"), \"\", REP_SPECIAL)"));
    EXPECT_THAT(program, HasSubstr("r_append_line(40, \"\", \"Left\", \"\", REP_SPECIAL)"));
    // Not found, the label prints its code, cut to the label's length.
    EXPECT_THAT(program, HasSubstr("r_append_line(50, \"\", \"tcnoth\", \"\", REP_SPECIAL)"));

    // Type 9 does not exist. The other specials have been stored and checked before, so the
    // failure of this second run can come from this row alone.
    special(6, 9, 4, "", 2);
    store();
    const ProgramResult unknown = generate();
    EXPECT_NE(unknown.status, 0);
    EXPECT_THAT(unknown.errors, HasSubstr("'9': bad report special"));
}

TEST_F(Ravlen, InRuntimeLabelModeTheLabelSystemGivesTheTextsCutAtTheirLineEnds) {
    // The label system finds a label by its code and context along the VRC chain; its "%" are line ends. A text of
    // more lines than three keeps the rest on its third line, and a label higher than three makes three items.
    const auto label = [&](std::string_view code, int context, int height, int length, std::string_view vrc,
                           std::string_view text) {
        add("140", Row{{"clan", quoted("2")},
                       {"cpac", quoted("tc")},
                       {"zc_cont", enumerated(context)},
                       {"clab", quoted(code)},
                       {"lhgt", std::to_string(height)},
                       {"leng", std::to_string(length)},
                       {"vers", quoted(vrc.substr(0, 4))},
                       {"rele", quoted(vrc.substr(4, 2))},
                       {"cust", quoted(vrc.substr(6, 4))},
                       {"desc", quoted(text)},
                       {"expi", enumerated(2)}});
    };
    label("tctwo", 1, 2, 10, "0001aa0000", "Two%lines");
    label("tctwo", 2, 2, 9, "0001aa0000", "Other%context");
    label("tcmany", 1, 3, 10, "0001aa0000", "One%Two%Three%Four%5%%");
    label("tcother", 1, 1, 10, "0009zz0000", "Not in the chain");
    // The title may be wider than its field of 40.
    const std::string title = "A title that is wider than the field it has";
    label("tctitle", 2, 1, 50, "0001aa0000", title);
    // Has to be set before define_sales_report(), which writes it into the report's row.
    title_label_ = "tctitle";
    const auto special = [&](int number, int y, std::string_view code, int height) {
        add("333", with(report_key(), {{"layt", enumerated(2)},
                                       {"fldn", quoted("")},
                                       {"rseq", "1"},
                                       {"sequ", std::to_string(10 + number)},
                                       {"spec", enumerated(8)},
                                       {"xpos", "50"},
                                       {"ypos", std::to_string(y)},
                                       {"plen", "10"},
                                       {"clab", quoted(code)},
                                       {"lhgt", std::to_string(height)},
                                       {"adjr", enumerated(2)}}));
    };
    // tctwo exists in two contexts, and the one with context 1 must win. tcmany is five high but
    // gives three items. tcother is stored for another version alone, so its code is printed in
    // place of a text.
    special(1, 1, "tctwo", 2);
    special(2, 2, "tcmany", 5);
    special(3, 3, "tcother", 1);
    define_sales_report("", false);
    const ProgramResult result = generate({kReport, "-L", "-o", "report.src"});
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    // The title, two lines of tctwo, three of tcmany, the code of tcother (another VRC's only), the customer label.
    EXPECT_THAT(program, HasSubstr("#define\tLTS.NR.LABELS\t8"));
    std::vector<std::string> values;
    std::istringstream lines(program);
    for (std::string line; std::getline(lines, line);) {
        // Takes the lines that assign a literal to a label's value. Lines that pass the value
        // through r_label.adjust() assign to the same array, but hold the result of a call.
        if (line.find("r_label.value(1,") != std::string::npos && line.find(" = \"") != std::string::npos &&
            line.find("r_label.adjust") == std::string::npos) {
            values.push_back(line.substr(line.find(" = ") + 3));
        }
    }
    const std::vector<std::string> expected = {"\"Two\"",
                                               "\"lines\"",
                                               "\"One\"",
                                               "\"Two\"",
                                               "\"Three Four 5%\"",
                                               "\"tcother\"",
                                               quoted(std::string_view(title))};
    // The order of the assignments does not matter here, but the number does: "Two" is expected
    // twice, from tctwo and from tcmany, and needs two separate matches. On the third line of
    // tcmany the line ends have become blanks and the doubled sign a single one.
    EXPECT_THAT(values, testing::IsSupersetOf(expected)) << program;
    EXPECT_THAT(program, testing::Not(HasSubstr("Other")));
    EXPECT_THAT(program, testing::Not(HasSubstr("Not in the chain")));
    EXPECT_THAT(program, testing::Not(HasSubstr("RESOLVE.LABELS.FOURTH")));
}

TEST_F(Ravlen, InRuntimeLabelModeEveryHundredthLabelBeginsNewSetUpFunctions) {
    // One hundred labels in the header, numbered tcl001 to tcl100. None has a text, which does not
    // matter, as the test looks at how the set-up is divided. The sequence numbers from 101 and
    // the rows from 11 keep clear of the header's own items.
    for (int number = 1; number <= 100; ++number) {
        const std::string code = formatted("tcl%03d", number);
        add("333", with(report_key(), {{"layt", enumerated(2)},
                                       {"fldn", quoted("")},
                                       {"rseq", "1"},
                                       {"sequ", std::to_string(100 + number)},
                                       {"spec", enumerated(8)},
                                       {"xpos", "1"},
                                       {"ypos", std::to_string(10 + number)},
                                       {"plen", "8"},
                                       {"clab", (quoted)(code)},
                                       {"lhgt", "1"},
                                       {"adjr", enumerated(2)}}));
    }
    define_sales_report("", false);
    const ProgramResult result = generate({kReport, "-L", "-o", "report.src"});
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string program = environment_.read("report.src");
    // The hundredth label closes the first pair of functions and opens the second, and both are called.
    EXPECT_THAT(program,
                HasSubstr("\"\n\treturn(0)\n}\n\nfunction long r_label.init.1()\n{\n\tr_label.code(1,100) = "));
    EXPECT_THAT(program, HasSubstr("\n\treturn(0)\n}\n\nfunction long r_label.adjust.1()\n{\n"
                                   "\tr_label.value(1,100) = r_label.adjust(r_label.value(1,100), 100, "));
    // Label 99 is the last of the first pair of functions and label 100 the first of the second.
    // The functions count from 0, so a third would be named r_label.init.2, which must not exist.
    EXPECT_LT(program.find("\tr_label.xpos(99) = "), program.find("function long r_label.init.1()"));
    EXPECT_LT(program.find("r_label.adjust(r_label.value(1,99), 99, "),
              program.find("function long r_label.adjust.1()"));
    EXPECT_THAT(program, HasSubstr("\tr_label.init.0()\n\tr_label.init.1()\n"));
    EXPECT_THAT(program, HasSubstr("\tr_label.adjust.0()\n\tr_label.adjust.1()\n"));
    EXPECT_EQ(program.find("r_label.init.2"), std::string::npos);
    const ProgramResult compiled = compile(environment_, "report", program);
    EXPECT_EQ(compiled.status, 0) << compiled.errors;
}

TEST_F(Ravlen, ALayoutLabelMayHaveANumberOfAnyLength) {
    define_sales_report("detail.000:\ndetail.123456789012345678901234567890:\nbefore.layout:\n\tlong x\n", false);
    const ProgramResult result = generate();
    EXPECT_EQ(result.status, 1);
    // Zero is no layout number however many digits it is written with, so the first label is an
    // error. The second is accepted with its 30 digits, and causes a warning because the report
    // has no such layout. The error alone makes the status 1.
    EXPECT_EQ(result.errors,
              "rtctstreport01x(   1): label 'detail.000' not expected within section\n" + kReport +
                  ": Warning: Section 'detail.123456789012345678901234567890' defined but never used.\n\nAbnormal "
                  "end\n");
}

TEST_F(Ravlen, WarningsLeaveTheProgramAndTheDocumentHoldsThem) {
    define_sales_report("detail.2:\nbefore.layout:\n\tlong x\n", false);
    const ProgramResult result = generate({kReport, "-o", "report.src", "-qx", "messages.xml"});
    // The report has one detail sequence, so the section for a second one is never used. That is a
    // warning, and a run with warnings alone succeeds and leaves its program. In the document the
    // quotes of the message are escaped.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, kReport + ": Warning: Section 'detail.2' defined but never used.\n");
    EXPECT_TRUE(std::filesystem::exists(environment_.path("report.src")));
    EXPECT_THAT(environment_.read("messages.xml"),
                HasSubstr(">Section &apos;detail.2&apos; defined but never used.</warning>"));
}

/// A caller that sends the report the rows of a file, one "customer order amount" a line.
constexpr const char* kCaller = R"(#include <zuv_ravlen_caller>
extern domain tccode cuno
extern domain tclong orno
extern domain tcamount amount

function main()
{
	string	line(80)
	long	rows

	rows = seq.open("rows.txt", "r")
	spool.fileout = "report.txt"
	spool.pg.length = val(argv$(1))
	r.report.start("otctstrep001")
	while not seq.gets(line, 80, rows)
		string.scan(line, "%s %d %f", cuno, orno, amount)
		r.report.send()
	endwhile
	r.report.end()
	message("done")
})";

// One row sent to the report. The amount is kept in whole cents, so the sums that the printout is
// compared with are exact.
struct Sale {
    std::string customer;
    int order;
    int cents;
};

/// The figures of one customer's after-field line, as the report prints them.
std::string group_line(const std::vector<Sale>& group, int64_t& running_cents) {
    // Works out in C++ what the six aggregates of the after-field layout must show. The group must
    // not be empty, as its first sale starts minimum and maximum. The running total is carried
    // over by the caller, so the groups have to be passed in the order in which they are printed.
    int64_t total = 0, above = 0, above_count = 0;
    int minimum = group.front().cents, maximum = minimum;
    for (const Sale& sale : group) {
        total += sale.cents;
        minimum = std::min(minimum, sale.cents);
        maximum = std::max(maximum, sale.cents);
        // 10000 cents are the 100 of the condition "$$ > 100". An amount of exactly 100.00 does
        // not count.
        if (sale.cents > 10000) {
            above += sale.cents;
            ++above_count;
        }
    }
    running_cents += total;
    // The domain's rounding of two decimals drops the rest.
    const double average = above_count > 0 ? static_cast<double>(above / above_count) / 100.0 : 0;
    char text[200];
    // The widths follow the places of the expressions: 8 columns from 1, then 12 columns each from
    // 10, 23, 36, 49 and 62, with one blank between them.
    std::snprintf(text, sizeof text, "%8zu %12.2f %12.2f %12.2f %12.2f %12.2f", group.size(),
                  static_cast<double>(total) / 100.0, static_cast<double>(running_cents) / 100.0, minimum / 100.0,
                  maximum / 100.0, average);
    return text;
}

std::string formatted_total(const std::vector<Sale>& sales) {
    int64_t cents = 0;
    for (const Sale& sale : sales) cents += sale.cents;
    char text[80];
    // The text stands at column 1, the count in the 8 columns from 10 and the total in the 14 from
    // 20, as the after-report layout places them.
    std::snprintf(text, sizeof text, "Total    %8zu  %14.2f\n", sales.size(), static_cast<double>(cents) / 100.0);
    return text;
}

// Adds the last steps to the fixture: the generated program is installed and called by another
// program that reads sales from rows.txt and sends them one at a time. What comes back is the text
// that the report printed.
class RavlenRun : public Ravlen {
protected:
    /// Generates and installs the report and its caller, and prints the sales; the report's output.
    std::string print(const std::vector<Sale>& sales, int page_length = 0, const std::string& relabel = "",
                      bool sorted = false) {
        // Generation comes before the relabelling. A report that took its label texts at
        // generation would then print the old text, and one that resolves them as it runs prints
        // the new one.
        define_sales_report("", sorted);
        const ProgramResult generated = relabel.empty() ? generate() : generate({kReport, "-L", "-o", "report.src"});
        EXPECT_EQ(generated.status, 0) << generated.errors;
        if (!relabel.empty()) {
            install_program(environment_, "relabel", relabel);
            const ProgramResult relabelled = run_runtime(environment_, {"./relabel"});
            EXPECT_EQ(relabelled.output, "relabelled\n") << relabelled.errors;
        }
        // The caller starts the report by this name, so it has to stay the same as in kCaller.
        install_program(environment_, "otctstrep001", environment_.read("report.src"));
        install_program(environment_, "caller", kCaller);
        std::string rows;
        for (const Sale& sale : sales) {
            // The sign is written apart from the digits, since -50 / 100 is 0 and would lose it.
            // The two decimals are written one by one, which keeps their zeros: 1 cent becomes
            // 0.01 and 1050 becomes 10.50.
            const int cents = std::abs(sale.cents);
            rows += sale.customer + " " + std::to_string(sale.order) + " " + (sale.cents < 0 ? "-" : "") +
                    std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10) +
                    "\n";
        }
        environment_.write("rows.txt", rows);
        const ProgramResult run = run_runtime(environment_, {"./caller", std::to_string(page_length)});
        // A report that resolves its labels as it runs reads the VRC tables, which are not in the dictionary: the
        // runtime's own error hook logs that it has none.
        const std::string hook = relabel.empty() ? "" : "Function FUNC_SQL_ERROR not implemented for AL_SQL\n";
        // The whole output is compared, so an unexpected message of the report fails the test. A
        // test that expects one puts it in messages_ before it calls print().
        EXPECT_EQ(run.output, messages_ + hook + "done\n") << run.errors;
        return environment_.read("report.txt");
    }

    /// What the report shows its user before the caller ends.
    std::string messages_;
};

TEST_F(RavlenRun, TheReportPrintsItsLayoutsWithTheirBreaksAndFigures) {
    const std::string report = print({{"A", 3, 1050}, {"A", 1, 20000}, {"B", 2, 725}});
    // The report starts with the blank line of the top margin, so the date begins at position 1.
    // It is taken from the report itself, which keeps the test independent of the day.
    const std::string today = report.substr(1, 8);
    // Customer A has 10.50 and 200.00, of which the second alone is above 100, so the average is
    // 200.00. B has 7.25: its subtotal goes on from 210.50 to 217.75, while total, minimum and
    // maximum start anew, and the average is 0.00 as no amount meets the condition.
    EXPECT_EQ(report, "\n" + today +
                          "                      Sales by customer                         1\n"
                          "\n"
                          "Order              Amount \"EUR\"\n"
                          "Customer        A\n"
                          "       3                  10.50\n"
                          "       1                 200.00\n"
                          "       2       210.50       210.50        10.50       200.00       200.00\n"
                          "\n"
                          "Customer        B\n"
                          "       2                   7.25\n"
                          "       1         7.25       217.75         7.25         7.25         0.00\n"
                          "\n"
                          "Total           3          217.75\n"
                          "\n");
}

TEST_F(RavlenRun, MulticolumnDetailsPrintSideBySideUntilTheRowIsFull) {
    detail_columns_ = 3;
    const std::string report =
        print({{"A", 3, 1050}, {"A", 1, 20000}, {"A", 4, 100}, {"A", 5, 200}, {"B", 2, 725}, {"B", 6, 1}});
    const auto detail = [](int order, std::string_view amount, bool last) {
        // A detail takes 32 columns: 8 for the order, then the amount ending at column 31, and a
        // blank up to the next detail. The last one of a row has no blank after it.
        std::string text = formatted("%8d %*s%s", order, 22, std::string(amount).c_str(), last ? "" : " ");
        return text;
    };
    // The row of A's first three details is full; its fourth waits until the after-field layout comes.
    EXPECT_THAT(report,
                HasSubstr("Customer        A\n" + detail(3, "10.50", false) + detail(1, "200.00", false) +
                          detail(4, "1.00", true) + "\n" + detail(5, "2.00", true) + "\n       4       213.50"));
    EXPECT_THAT(report, HasSubstr("Customer        B\n" + detail(2, "7.25", false) + detail(6, "0.01", true) +
                                  "\n       2         7.26"));
    EXPECT_THAT(report, testing::EndsWith("Total           6          220.76\n\n"));
}

TEST_F(RavlenRun, ATextFieldTakesItsLeastNumberOfLines) {
    text_lines_ = 3;
    const std::string report = print({{"A", 3, 1050}, {"A", 1, 20000}});
    // Each detail takes three lines, the second and third of which are blank. The layout after the
    // customer follows directly on the last of them.
    EXPECT_THAT(report, HasSubstr("Customer        A\n       3                  10.50\n\n\n"
                                  "       1                 200.00\n\n\n       2       210.50"));
}

TEST_F(RavlenRun, EveryMinimumAndMaximumStartsFromTheFirstRecord) {
    // The maximum of amounts below zero is the greatest of them, not the zero it would start from.
    const std::vector<Sale> sales = {{"A", 1, -500}, {"A", 2, -200}, {"B", 3, 300}};
    const std::string report = print(sales);
    int64_t running = 0;
    const std::vector<Sale> a(sales.begin(), sales.begin() + 2), b(sales.begin() + 2, sales.end());
    // The subtotal runs from A to B, so A has to be worked out first: -7.00 after A, and -4.00
    // after B.
    EXPECT_THAT(report, HasSubstr(group_line(a, running) + "\n"));
    EXPECT_THAT(report, HasSubstr(group_line(b, running) + "\n"));
    EXPECT_THAT(report, HasSubstr("      -7.00        -7.00        -5.00        -2.00"));
}

TEST_F(RavlenRun, PagesHaveTheirLengthAndBeginWithTheHeader) {
    std::vector<Sale> sales;
    // 20 sales of A and 10 of B. The customers come together, as this report is not sorted and
    // starts a new group whenever the customer changes.
    for (int index = 0; index < 30; ++index) sales.push_back({index < 20 ? "A" : "B", 100 - index, 100 * index});
    const std::string report = print(sales, 12);
    std::vector<std::string> lines;
    // Cuts the report at its line feeds, and needs one at the end of the last line.
    for (size_t at = 0; at < report.size();) {
        const size_t end = report.find('\n', at);
        lines.push_back(report.substr(at, end - at));
        at = end + 1;
    }
    // 30 details, 2 before- and 2 after-field layouts and the total need five pages of 8 lines below the header.
    ASSERT_EQ(lines.size(), 5 * 12u) << report;
    for (size_t page = 0; page < 5; ++page) {
        EXPECT_EQ(lines[page * 12], "");
        EXPECT_THAT(lines[page * 12 + 1],
                    testing::EndsWith("Sales by customer                         " + std::to_string(page + 1)));
        EXPECT_EQ(lines[page * 12 + 3], "Order              Amount \"EUR\"");
    }
}

TEST_F(RavlenRun, TheFiguresOfEveryGroupAreThoseOfItsRows) {
    // Sorted by customer, and by order descending within one, as the sort levels ask.
    std::vector<Sale> sales;
    for (int index = 0; index < 2000; ++index) {
        char customer[8];
        // 7 and 23 have no common factor, so the customers run through all of C00 to C22. The
        // amounts lie between 0.00 and 299.99, and fall on both sides of the 100 of the average's
        // condition.
        std::snprintf(customer, sizeof customer, "C%02d", index * 7 % 23);
        sales.push_back({customer, 5000 - index, (index * 7919) % 30000});
    }
    // The rows have to be sorted here, since this report is generated without sorting and prints
    // them as they are sent.
    std::ranges::sort(sales, [](const Sale& a, const Sale& b) {
        return a.customer != b.customer ? a.customer < b.customer : a.order > b.order;
    });
    const std::string report = print(sales);

    std::vector<std::string> printed;
    for (size_t at = 0; at < report.size();) {
        const size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        // An after-field line has five amounts and with them five decimal points. No other line of
        // the report has that many.
        if (std::count(line.begin(), line.end(), '.') == 5) printed.push_back(line);
        at = end + 1;
    }
    std::vector<std::string> expected;
    int64_t running = 0;
    for (size_t first = 0; first < sales.size();) {
        // Moves last to the first sale of the next customer, so the group is the range from first
        // up to, but not including, last. This works because equal customers stand together.
        size_t last = first;
        while (last < sales.size() && sales[last].customer == sales[first].customer) ++last;
        expected.push_back(group_line(
            {sales.begin() + static_cast<ptrdiff_t>(first), sales.begin() + static_cast<ptrdiff_t>(last)}, running));
        first = last;
    }
    EXPECT_EQ(printed, expected);
    EXPECT_THAT(report, HasSubstr(formatted_total(sales)));
}

/// Stores the rows of rows.txt in the table tcrep001, which the report's figures are checked against.
constexpr const char* kStoreRows = R"(table ttcrep001
function main()
{
	string	line(80)
	long	rows, pending

	db.create.table(ttcrep001)
	rows = seq.open("rows.txt", "r")
	while not seq.gets(line, 80, rows)
		string.scan(line, "%s %d %f", tcrep001.cuno, tcrep001.orno, tcrep001.amount)
		if db.insert(ttcrep001) then
			message("insert " & str$(e))
		endif
		pending = pending + 1
		if pending = 1000 then
			commit.transaction()
			pending = 0
		endif
	endwhile
	commit.transaction()
	message("stored")
})";

/// Enough rows for the sort program to write more than one run.
std::vector<Sale> many_sales() {
    std::vector<Sale> sales;
    for (int index = 0; index < 30000; ++index) {
        char customer[8];
        std::snprintf(customer, sizeof customer, "C%02d", index * 7 % 23);
        // No order number occurs twice. The table that the rows are stored in later has the order
        // as its unique key, and would refuse a second row with the same one.
        sales.push_back({customer, 90000 - index, (index * 7919) % 30000});
    }
    return sales;
}

TEST_F(RavlenRun, ASortThatFailsIsReportedWithItsExitStatus) {
    // The runs of the sort cannot be written to a work folder that is not there.
    messages_ = "Sorterror 6: No more files can be created in this moment.\n";
    ::setenv("QRV_SORT", environment_.path("no/such/folder").c_str(), 1);
    // The checks are those within print(): the caller still ends with "done", and the error of the
    // sort comes before it. The sales have to be many, because a small number could be sorted
    // without a file in the work folder.
    print(many_sales(), 0, "", true);
    ::unsetenv("QRV_SORT");
}

TEST_F(RavlenRun, ASortedReportSortsRowsSentInRandomOrder) {
    std::vector<Sale> sales = many_sales();
    std::vector<Sale> shuffled = sales;
    // The fixed seed gives the same order in each run, so a failure can be repeated.
    std::mt19937 random(32);
    std::ranges::shuffle(shuffled, random);
    const std::string report = print(shuffled, 0, "", true);
    // The header's date, title and page specials. The date is the environment's, in its own time zone.
    const std::string today = report.substr(1, 8);
    EXPECT_THAT(today, testing::MatchesRegex("[0-9][0-9]/[01][0-9]/[0-3][0-9]"));
    EXPECT_THAT(report, testing::StartsWith("\n" + today +
                                            "                      Sales by customer                         1\n\n"
                                            "Order              Amount \"EUR\"\nCustomer      C00\n"));

    // The groups come sorted by customer, and within one by order descending.
    std::ranges::sort(sales, [](const Sale& a, const Sale& b) {
        return a.customer != b.customer ? a.customer < b.customer : a.order > b.order;
    });
    // Both strings hold one line for each detail, with customer, order and cents. A detail line
    // does not show its customer, so the customer is taken from the group line above it.
    std::string expected_details, details;
    for (const Sale& sale : sales)
        expected_details += formatted("%s %d %d\n", sale.customer.c_str(), sale.order, sale.cents);
    std::vector<std::vector<double>> figures;
    std::string customer;
    for (size_t at = 0; at < report.size();) {
        const size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        at = end + 1;
        // The first word tells the group lines and the total from the others, and the number of
        // points tells details, with one, from the figures after a group, with five. At the total
        // the customer is cleared, so that no line behind it passes for a detail.
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Customer") {
            words >> customer;
        } else if (first == "Total") {
            customer.clear();
        } else if (const auto dots = std::count(line.begin(), line.end(), '.'); dots == 1 && !customer.empty()) {
            int order = 0;
            double amount = 0;
            std::istringstream(line) >> order >> amount;
            // The amount is read as a floating point number, which may lie just below the value
            // meant. Rounding gives the right cents, where a plain conversion would cut one off.
            details += formatted("%s %d %d\n", customer.c_str(), order, static_cast<int>(std::lround(amount * 100)));
        } else if (dots == 5) {
            std::vector<double>& group = figures.emplace_back();
            for (std::istringstream numbers(line); double value : std::views::istream<double>(numbers))
                group.push_back(value);
        }
    }
    const auto [differs, _] = std::ranges::mismatch(details, expected_details);
    // The mismatch below also ends at the end of details when these are just the beginning of what
    // is expected. The sizes rule that out.
    EXPECT_EQ(details.size(), expected_details.size());
    EXPECT_TRUE(differs == details.end())
        << "details differ from " << details.substr(details.rfind('\n', differs - details.begin()) + 1, 40);
    EXPECT_THAT(report, HasSubstr(formatted_total(sales)));

    // Each group's count, total, subtotal, minimum, maximum and average of the amounts above 100 are those that the
    // database groups.
    write_dictionary_file(environment_, "dtcrep001",
                          "F\n:NAME tcrep001.cuno\n:DOMA tccode\nF\n:NAME tcrep001.orno\n:DOMA tclong\n"
                          "F\n:NAME tcrep001.amount\n:DOMA tcamount\nI\n:INDX 1\n:ACTV 1\n:DUPL 0\n"
                          ":KEYF tcrep001.orno\n");
    add_reference_counters(environment_);
    install_program(environment_, "store.rows", kStoreRows);
    const ProgramResult stored = run_runtime(environment_, {"./store.rows"});
    ASSERT_EQ(stored.output, "stored\n") << stored.errors;
    const auto grouped = [&](const std::string& query) {
        // The query tool writes its rows to the stream for errors. The code of the customer stands
        // in quotes, so the text after the last quote holds the figures. The variable customer is
        // no longer needed and serves as the line buffer.
        const ProgramResult result = environment_.run("nemtor", {"-q", query});
        EXPECT_EQ(result.status, 0) << result.errors;
        std::vector<std::vector<double>> rows;
        for (std::istringstream lines(result.errors); std::getline(lines, customer);) {
            std::istringstream words(customer.substr(customer.rfind('\'') + 1));
            std::vector<double>& row = rows.emplace_back();
            for (double value : std::views::istream<double>(words)) row.push_back(value);
        }
        return rows;
    };
    const auto groups = grouped(
        "select cuno, count(*):n, sum(amount):t, min(amount):lo, max(amount):hi from tcrep001 group by cuno "
        "order by cuno");
    const auto averages =
        grouped("select cuno, avg(amount):a from tcrep001 where amount > 100 group by cuno order by cuno");
    // The report, the query for sums and the query for averages have to agree on 23 groups, since
    // the loop below joins them by position. The last query leaves out customers without an amount
    // above 100, so its size also shows that there is none.
    ASSERT_EQ(groups.size(), 23u);
    ASSERT_EQ(averages.size(), 23u);
    ASSERT_EQ(figures.size(), 23u);
    double running = 0;
    for (size_t group = 0; group < groups.size(); ++group) {
        // The database has no running total, so the subtotal of the report is added up here from
        // the totals, in the order of the customers.
        running += groups[group][1];
        // Puts the columns in the order of the printed line: count, total, subtotal, minimum,
        // maximum and average. The query gives the first two and then minimum and maximum, with
        // the average in a query of its own. The tolerance of 0.01 covers the decimals that the
        // report drops from an average.
        const std::vector<double> expected = {groups[group][0], groups[group][1], running,
                                              groups[group][2], groups[group][3], averages[group][0]};
        ASSERT_EQ(figures[group].size(), expected.size());
        for (size_t column = 0; column < expected.size(); ++column)
            EXPECT_NEAR(figures[group][column], expected[column], 0.01) << group << ' ' << column;
    }
}

TEST_F(RavlenRun, InRuntimeLabelModeTheReportFindsItsLabelsWhenItRuns) {
    // After generation the label gets another text, which only a report that resolves its labels as it runs shows.
    const std::string report = print({{"A", 3, 1050}}, 0, relabelling("tccust", 1, 10, "Client", false));
    EXPECT_THAT(report, HasSubstr("\nClient          A\n"));
    const std::string program = environment_.read("report.src");
    for (const char* part :
         {"#define\tLTS.NR.LABELS\t2", "\tr_label.code(1,2) = \"tccust\"",
          "\tr_label.flag(2) = RESOLVE.LABELS.FIRST.LINE ", "\tr_label.cont(2) = ttadv.cont.general",
          "r_append_line(r_label.xpos(2), \"\", r_label.value(1,2;r_label.leng(2)), \"\", REP_SPECIAL) | label "
          "code tccust",
          "\n\tr_label.resolve.param(r_flags, r_clan)\n\tr_label.init.0()\n"}) {
        EXPECT_THAT(program, HasSubstr(part));
    }
}

TEST_F(RavlenRun, InRuntimeLabelModeTheThirdLineOfALabelShowsTheRestOfItsText) {
    // A label of five lines in the header, three rows high: its third item shows its last three lines, as found when
    // the report runs.
    add("140", {{"clan", quoted("2")},
                {"cpac", quoted("tc")},
                {"zc_cont", enumerated(1)},
                {"clab", quoted("tcfive")},
                {"lhgt", "5"},
                {"leng", "6"},
                {"vers", quoted("0001")},
                {"rele", quoted("aa")},
                {"cust", quoted("0000")},
                {"desc", quoted("a%b%c%d%e")},
                {"expi", enumerated(2)}});
    add("333", with(report_key(), {{"layt", enumerated(2)},
                                   {"fldn", quoted("")},
                                   {"rseq", "1"},
                                   {"sequ", "9"},
                                   {"spec", enumerated(8)},
                                   {"xpos", "61"},
                                   {"ypos", "1"},
                                   {"plen", "6"},
                                   {"clab", quoted("tcfive")},
                                   {"lhgt", "5"},
                                   {"adjr", enumerated(2)}}));
    // This label has context 1 from the start, so the context goes into the key here. Height and
    // length must be those of the stored row, or the program would not find it.
    const std::string report = print({{"A", 3, 1050}}, 0, relabelling("tcfive", 5, 6, "A%B%C%D%E", true));
    std::vector<std::string> lines;
    // Each round reads into a new element, and the read that fails leaves an empty one at the end.
    // The list therefore has one line more than the report.
    for (std::istringstream rows(report); std::getline(rows, lines.emplace_back());) {
    }
    ASSERT_GE(lines.size(), 4u) << report;
    const auto at_column_61 = [](const std::string& line) { return line.size() > 60 ? line.substr(60, 6) : ""; };
    // Column 61 is position 60. On the first header row the page number follows, so the label is
    // padded to its 6 columns. On the second nothing comes after "B". On the third the header text
    // ends at column 31, and 29 blanks lead up to the label's last three lines, joined by blanks.
    EXPECT_EQ(at_column_61(lines[1]), "A     ") << report;
    EXPECT_EQ(lines[2], std::string(60, ' ') + "B") << report;
    EXPECT_EQ(lines[3], "Order              Amount \"EUR\"" + std::string(29, ' ') + "C D E") << report;
    // The title is label 1 and the three items of tcfive are 2, 3 and 4, so the flag for the third
    // line belongs to number 4.
    EXPECT_THAT(environment_.read("report.src"), HasSubstr("\tr_label.flag(4) = RESOLVE.LABELS.THIRD.LINE \n"));
}

TEST_F(Ravlen, TheEnvironmentAsksForRuntimeLabelModeToo) {
    define_sales_report("", false);
    ::setenv("LTS", "", 1);
    // The command line has no -L here. The variable in the environment is the one thing that asks
    // for the mode, and it is removed again before the checks so that no other test sees it.
    const ProgramResult result = generate();
    ::unsetenv("LTS");
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_THAT(environment_.read("report.src"), HasSubstr("resolve.labels.by.lookupkey("));
}

}  // namespace
}  // namespace tarv::test
