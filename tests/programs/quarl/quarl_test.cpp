/*
 * Tests the quarl command-line program from outside: a fixture stores rows through the database
 * client, runs quarl with options, a script or console input, and compares output, error text and
 * exit status with expected strings. The fixture's constructor logs on and starts the session
 * under which create inserts and commits, so tables have to be filled before the run that reads
 * them. Script text travels through a file in the test environment, while other statements go on
 * the command line with -q. Expected strings include padding blanks, so a changed column width
 * shows up as a failure. A derived fixture repeats the setup with two data languages.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/client/bound_fields.h"
#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/state.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/common/blob_locator.h"
#include "db/dictionary/fixture.h"
#include "env/texts/data_languages.h"
#include "platform/account.h"
#include "sql/statement/sql_lifetime.h"
#include "statement/statement.h"
#include "support/sqlite/sqlite_database.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

// The scripts pass this number again as the text "100" after -c, and some expected outputs contain
// it, so a change here has to be made in those strings too.
constexpr Compnr kCompany = 100;
using Values = std::vector<std::string>;

/// Tables that the driver library in quarl's own process serves, with rows stored through the client.
class Quarl : public DictionaryFixture {
protected:
    /// With data languages, in the Unicode store that they need.
    explicit Quarl(std::string_view data_languages = {})
        : DictionaryFixture(data_languages.empty() ? test::Store::kClassic : test::Store::kUnicode) {
        // The language file is written before al_read_data_langs is called, and both come before
        // the logon. An empty argument skips the step and leaves the classic store chosen above.
        if (!data_languages.empty()) {
            environment.write("lib/data_langs", data_languages);
            al_read_data_langs();
        }
        test::add_reference_counters(environment);
        environment.write("lib/tabledef6.2", "*:*:db2lib\n");
        client_state().no_references = true;
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow. A failed logon is therefore reported, but the test body
        // still runs.
        EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
        trans_id_ = qdm_start_session("main");
    }
    // gtest builds a new fixture object for each test, so every test logs on in the constructor
    // and off here.
    ~Quarl() override { test::log_off_for_good(); }

    /// Creates the table with rows that give a value to its first columns; the others keep their defaults.
    void create(std::string_view name, const std::vector<Values>& rows, Compnr compnr = kCompany) {
        // The name has to be a table of the dictionary, since the pointer is dereferenced at once.
        const qpd_table& table = *qpd_get_table(name);
        // One buffer serves all the rows. It starts as the default row and is not reset between
        // rows, so a row with fewer values than the one before it would keep that row's values in
        // the columns it leaves out. The callers give rows of equal length.
        std::vector<char> row(table.default_row.begin(), table.default_row.end());
        // The handle is opened on this buffer, so the loop only changes the bytes in place before
        // each insert. The buffer must not be resized or destroyed while the handle is in use.
        dbc_table_handle* handle = qdm_open(name, compnr, Row(row).first(table.int_len), trans_id_);
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // without its rows and is likely to report further failures that follow from this one.
        ASSERT_NE(handle, nullptr) << qdm_errno;
        int32_t argument = 0;
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno << environment.logs();
        for (const Values& values : rows) {
            for (size_t i = 0; i < values.size(); ++i) {
                // Values are matched to columns by position in stored_columns, not by name, and
                // that order can differ from the order in which select * prints. A row must not
                // hold more values than the table has stored columns.
                const qpd_column& column = *table.stored_columns[i];
                if (is_integer_type(column.type)) {
                    // The value's text has to suit the column's type: std::stoi throws if "250"
                    // were "abc", and also for a number outside the range of int.
                    put_integer(column.type, column.place(Row(row)), std::stoi(values[i]));
                } else if (is_real_type(column.type)) {
                    put_real(column.type, column.place(Row(row)), std::stod(values[i]));
                } else {
                    put_text(column.place(Row(row)), values[i], ' ');
                }
            }
            ASSERT_EQ(c_check_command(*handle, DB_INSERT_INTERNAL, 0), 0) << qdm_errno << environment.logs();
        }
        // One commit covers the table and its rows, and it has to come before quarl runs, because
        // inserted rows stay locked until then. An empty list of rows still leaves a committed,
        // empty table.
        ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0) << qdm_errno;
        c_close_cursor_list(*handle);
    }

    void salespeople() { create("tccom002", {{"s1", "Anna"}, {"s2", "Bert"}, {"s3", "Cleo"}}); }

    /// Runs the script given with -f after the options.
    test::ProgramResult script(std::vector<std::string> options, std::string_view text, std::string_view input = {}) {
        // The same file name is used on every call, so a test that runs several scripts has only
        // the last one on disk.
        environment.write("script.sql", text);
        options.push_back("-f");
        options.push_back(environment.path("script.sql"));
        return environment.run("quarl", std::move(options), input);
    }

    test::ProgramResult quarl(std::vector<std::string> arguments, std::string_view input = {}) {
        return environment.run("quarl", std::move(arguments), input);
    }

    std::string read(std::string_view name) const {
        std::ifstream file(environment.path(name));
        std::stringstream text;
        // A file that cannot be opened gives an empty string, just like an empty file, so a
        // comparison with expected text is what reveals that it was never written.
        text << file.rdbuf();
        return text.str();
    }

    // The session started in the constructor. Handles are opened and transactions committed under
    // this number, so rows inserted by a test belong to the same transaction as those of create.
    int32_t trans_id_ = 0;
};

TEST_F(Quarl, PrintsTheRowsThatSqliteGives) {
    // The data makes the queries tell rows apart: kind 1 occurs three times, kind 2 twice and kind
    // 3 once. The having clause therefore keeps (1, 3) and (2, 2) and drops kind 3, and the
    // self-join gives c1 c3, c1 c6, c2 c5 and c3 c6.
    const std::vector<Values> customers = {{"c1", "Dora", "1", "250"}, {"c2", "Emil", "2", "100"},
                                           {"c3", "Fritz", "1", "75"}, {"c4", "Gerd", "3", "100"},
                                           {"c5", "Hanna", "2", "0"},  {"c6", "Ines", "1", "300"}};
    create("tccom001", customers);
    test::SqliteDatabase sqlite;
    // The column name is quoted because LIMIT is a keyword in SQLite. Columns stand in the order
    // of the values above, since the inserts name no columns.
    sqlite.execute("create table tccom001 (cuno text, name text, kind int, \"limit\" int)");
    for (const Values& row : customers)
        sqlite.execute(formatted("insert into tccom001 values ('%s', '%s', %s, %s)", row[0].c_str(), row[1].c_str(),
                                 row[2].c_str(), row[3].c_str()));
    // Every query has an order by that settles the order of its rows, because the two databases
    // are compared line by line. SQLite's LIKE ignores the case of ASCII letters, but no name here
    // contains a capital A, so '%a%' finds just Hanna and Dora.
    const std::vector<std::string> queries = {
        "select cuno, name from tccom001 where kind = 1 order by cuno",
        "select kind, count(*) from tccom001 group by kind having count(*) > 1 order by kind",
        "select name from tccom001 where name like '%a%' order by name desc",
        "select cuno from tccom001 where cuno between 'c2' and 'c4' and kind in (2, 3) order by 1",
        "select distinct kind from tccom001 order by kind",
        "select cuno, case when kind = 1 then 'one' else 'more' end from tccom001 order by cuno",
        "select a.cuno, b.cuno from tccom001 a, tccom001 b where a.kind = b.kind and a.cuno < b.cuno order by 1, 2",
        "select cuno from tccom001 where kind = (select max(kind) from tccom001) order by cuno",
    };
    std::string text;
    std::vector<std::vector<std::string>> expected;
    for (const std::string& query : queries) {
        text += query + ";\n";
        for (const test::SqliteRow& row : sqlite.query(query)) {
            std::vector<std::string>& line = expected.emplace_back();
            for (const test::SqliteValue& value : row) {
                // Only integers and texts are carried over. A NULL or a real number would add
                // nothing to the line and shift the later values, so the queries must not produce
                // them.
                if (const auto* integer = std::get_if<int64_t>(&value)) line.push_back(std::to_string(*integer));
                if (const auto* string = std::get_if<std::string>(&value)) line.push_back(*string);
            }
        }
    }
    // The -s option leaves out the heading lines, which would otherwise be read back as rows. The
    // result goes to a file through -o, so standard output is not looked at.
    const test::ProgramResult result =
        script({"-c", "100", "-p", "16", "-s", "-e", "utf-8", "-o", environment.path("out.txt")}, text);
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(result.errors, "");
    std::vector<std::vector<std::string>> printed;
    std::istringstream lines(read("out.txt"));
    for (std::string line; std::getline(lines, line);) {
        // Splitting at white space removes the padding of the columns, which SQLite does not add.
        // It also means that a value containing a blank would count as two, so the customers'
        // names are single words.
        std::istringstream words(line);
        std::vector<std::string>& row = printed.emplace_back();
        for (std::string word; words >> word;) row.push_back(word);
    }
    EXPECT_EQ(printed, expected);
}

TEST_F(Quarl, BindsParametersOfEveryType) {
    salespeople();
    create("tctst001", {{"1"}});
    struct Case {
        const char* condition;
        const char* bind;
        const char* other;
    };
    // Dates are bound as a day number in which 1 January of year 1 is day 1, so 2020-01-02 is
    // 737426. Timestamps are seconds since 1970 in UTC: 11356 days of 86400 seconds plus 14706
    // seconds for 04:05:06 make 981173106. For the null case COALESCE turns the parameter into 7,
    // which matches, while a bound 8 stays 8.
    const Case cases[] = {
        {"? = 5", "integer 5", "integer 6"},
        {"? = 2.5", "real 2.5", "real 2.25"},
        {"? = 'ab'", "string ab", "string 'a b'"},
        {"? = DATE '2020-01-02'", "date 737426", "date 737427"},
        {"? = TIMESTAMP '2001-02-03 04:05:06'", "timestamp 981173106", "timestamp 981173107"},
        {"? = INTERVAL '3' DAY", "integer 3", "integer 4"},
        {"? = INTERVAL '3600' SECOND", "integer 3600", "integer 3601"},
        {"COALESCE(?, 7) = 7", "null", "integer 8"},
    };
    std::string text;
    std::string expected;
    for (const Case& test : cases) {
        // Each type once with a value that matches, and once with one that does not.
        text += formatted("prepare select srep from tccom002 where srep = 's1' and %s;\n", test.condition);
        // The statement is prepared once and executed twice, so the second bind has to replace the
        // first value. Each case therefore contributes one row and then one "No rows selected".
        text += formatted("bind 0 %s; exec; fetch all; break;\n", test.bind);
        text += formatted("bind 0 %s; exec; fetch all; break;\n", test.other);
        expected += "s1    \nNo rows selected\n";
    }
    // RAW binds exactly the bytes given; an odd last digit is the high half of a last byte.
    text += "prepare select id from tctst001 where \"raw\" = ?;\n";
    // The column's default value is the four bytes 0A FF 00 00. The first text gives two bytes and
    // the second three, 0A FF 00, and neither matches, which shows that short values are not
    // filled up with zeros. Only the full eight digits find the row.
    for (const char* digits : {"0aff", "0aff0", "0aff0000"})
        text += formatted("bind 0 raw %s; exec; fetch all; break;\n", digits);
    expected += "No rows selected\nNo rows selected\n1         \n";
    const test::ProgramResult result = script({"-c", "100", "-p", "272", "-s"}, text);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.status, 0);
}

TEST_F(Quarl, AWrongTypeOrBadHexIsAFailure) {
    salespeople();
    // The bind command counts parameters from 0, while the messages count from 1, so "bind 0" is
    // reported as parameter number 1. The rejected binds leave the prepared statement usable: the
    // last bind succeeds and s2 is fetched, yet the exit status stays 1 because errors occurred.
    const test::ProgramResult result = script({"-c", "100", "-p", "16"},
                                              "prepare select srep from tccom002 where srep = ?;\n"
                                              "bind 0 integer 5; bind 0 raw 4g; bind 0 date;\n"
                                              "bind 0 decimal 5; bind 0; bind x;\n"
                                              "bind 0 string s2; exec; fetch all\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "SqlState=QP010, 'Parameter number 1 should be of type STRING instead of type INTEGER', NativeError=0\n"
              "Error: incorrect hexadecimal string\n"
              "Syntax error: expected value; got \n"
              "Syntax error: expected data type integer, string, raw, real, date or timestamp; got decimal\n"
              "Syntax error: expected data type; got \n"
              "Syntax error: expected number; got x\n");
    EXPECT_EQ(result.output, "srep  \n------\ns2    \n");
}

TEST_F(Quarl, SyntaxErrorsGiveCodeTextAndLine) {
    // The line in a message counts from the start of its own statement. The first statement ends
    // on its second line, hence Line=2, while the second reports Line=1 although it stands on the
    // third line of the text.
    const test::ProgramResult result = quarl({"-p", "16", "-q", "select srep\nfrom tccom002 where ;\nselect x from;"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "SqlState=42I46, 'Unexpected end of statement', NativeError=302, Line=2\n"
              "SqlState=42I46, 'Unexpected end of statement', NativeError=302, Line=1\n");
    EXPECT_EQ(result.output, "");
}

TEST_F(Quarl, PrintsEveryTypeOfValue) {
    salespeople();
    create("tctst001", {{"1"}});
    const test::ProgramResult result = script(
        {"-c", "100", "-p", "272"},
        "select 1, 2.5, 'ab', DATE '2020-01-02', TIMESTAMP '2001-02-03 04:05:06', INTERVAL '3' DAY,\n"
        " INTERVAL '93784' SECOND, -1 * INTERVAL '93784' SECOND, 1.5, 0.1, 100000000000000000000.0, -2.5, "
        "10000000000000000.0, CASE WHEN 1 = 0 THEN 1 END,\n"
        " CASE WHEN 1 = 0 THEN DATE '2020-01-02' END, CASE WHEN 1 = 0 THEN 'ab' END from tccom002 where srep = 's1';\n"
        "select * from tctst001;\n"
        "select srep, name from tccom002 where srep = 'none';\n"
        "select CASE WHEN 1 = 0 THEN 1.5 END, CASE WHEN 1 = 0 THEN TIMESTAMP '2001-02-03 04:05:06' END,\n"
        " CASE WHEN 1 = 0 THEN INTERVAL '3' DAY END, CASE WHEN 1 = 0 THEN INTERVAL '3' SECOND END, 'x'\n"
        " from tccom002 where srep = 's1';\n");
    EXPECT_EQ(result.errors, "");
    const std::vector<std::string_view> lines = split(result.output, '\n');
    // The two selects with a row and the final one print three lines each (heading, dashes, row),
    // the select for 'none' prints one, and the piece after the last line break is empty: 3 + 3 +
    // 1 + 3 + 1 = 11. The indexes below depend on this.
    ASSERT_EQ(lines.size(), 11u) << result.output;
    // Computed columns have no names; a NULL keeps its column's width.
    EXPECT_EQ(
        lines[1],
        "---------- -----------------  ---------- ------------------- ---------- ---------------- ---------------- "
        "----------------- ----------------- ----------------- ----------------- ----------------- ---------- "
        "---------- ");
    // The 93784 seconds are 86400 + 2 * 3600 + 3 * 60 + 4, printed as 1d 02:03:04, with the sign
    // in front of the days. Real numbers fill 17 characters: 0.1 loses its leading zero, 1e20
    // changes to an exponent and 1e16 takes all 17 places with digits alone.
    EXPECT_EQ(lines[2],
              "1          2.500000000000000 ab 2020/01/02 2001/02/03 04:05:06          3      1d 02:03:04     -1d "
              "02:03:04 1.500000000000000 .1000000000000000 1.00000000000e+20 -2.50000000000000 10000000000000000     "
              "                  ");
    // Every stored type, an array's elements side by side; day 0 is no date.
    EXPECT_EQ(lines[3],
              "byte       code   date       days       double            float             id         kind       raw  "
              "    short      shorts     shorts     shorts     text                                     time         "
              "       company_nr");
    // Apart from id, which create set to 1, these are the defaults of the table. The columns come
    // out in alphabetical order with company_nr last, although id is the first stored column.
    EXPECT_EQ(lines[5],
              "200        abc               0          2.250000000000000 1.500000000000000 1          2          "
              "0AFF0000 -2         7          7          7                                                   "
              "1970/01/01 00:00:00 100       ");
    EXPECT_EQ(lines[6], "No rows selected");
    // Four NULLs, each followed by a separating blank, take the widths of a real (17), a timestamp
    // (19), an interval in days (10) and one in seconds (16). That puts 66 blanks in front of the
    // x.
    EXPECT_EQ(lines[9], std::string(17 + 1 + 19 + 1 + 10 + 1 + 16 + 1, ' ') + "x");
}

TEST_F(Quarl, CountsTheRowsThatAStatementProcesses) {
    create("tctst001", {{"1"}, {"2"}});
    // A delete that finds nothing still reports a count of 0. A prepared delete reports its count
    // at exec and not at prepare, so three deletes give three lines. The final select sees the
    // deletions without a commit.
    const test::ProgramResult result = script({"-c", "100", "-p", "16"},
                                              "delete from tctst001 where id = 1;\n"
                                              "delete from tctst001 where id = 7;\n"
                                              "prepare delete from tctst001 where id = 2; exec;\n"
                                              "select id from tctst001;\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "Processed 1 rows.\nProcessed 0 rows.\nProcessed 1 rows.\nNo rows selected\n");
}

TEST_F(Quarl, AComputedTextIsHeadedByItsWholeNameWithoutDashes) {
    salespeople();
    const test::ProgramResult result =
        script({"-c", "100", "-p", "16"}, "select 'ab' AS label, 'cd', 1 from tccom002 where srep = 's1';");
    EXPECT_EQ(result.errors, "");
    // Both texts are two characters wide, yet the heading shows all five letters of label. In the
    // line of dashes the text columns leave only their separating blanks, so two blanks come
    // before the ten dashes of the number.
    EXPECT_EQ(result.output,
              "label   " + std::string(10, ' ') + "\n  " + std::string(10, '-') + "\nab cd 1         \n");
}

TEST_F(Quarl, TheReaderSplitsAtSemicolonsOutsideQuotesCommentsAndParentheses) {
    // The semicolon after a # that starts a line is ignored with the rest of that line, whereas
    // the # in the middle of a line is plain text. The text from | to the line's end does not
    // split either, but echo prints it. An unclosed quote lasts only to the end of its line: the
    // word becomes "open" with its line break, and echo's own line break makes the empty line
    // before "last".
    const test::ProgramResult result = script({},
                                              "# a comment line; not a statement\n"
                                              "echo 'a;b' | c;d\n"
                                              "  e (f;g) h #i;\n"
                                              "echo 'x ''y''' 'open\n"
                                              "; echo last;\n"
                                              "quit;\n"
                                              "echo never;\n");
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    EXPECT_EQ(result.output, "a;b | c;d e (f;g) h #i\nx 'y' open\n\nlast\n");
    EXPECT_EQ(result.errors, "");
    // A quit that nothing follows is taken for SQL.
    const test::ProgramResult last = quarl({"-q", "echo one; quit"});
    EXPECT_EQ(last.status, 1);
    EXPECT_EQ(last.output, "one\n");
    EXPECT_THAT(last.errors, HasSubstr("SqlState="));
    // With "echo " in front, the statement has 100005 characters and passes the limit of 100000.
    // The run stops there, so the second echo prints nothing.
    const test::ProgramResult large = quarl({"-q", "echo " + std::string(100000, 'x') + ";\necho after;"});
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.errors, "Error: Statement too large; maximum is 100000 characters.\n");
    EXPECT_EQ(large.output, "");
}

TEST_F(Quarl, ConsoleCommands) {
    // Numbers are tried on both sides of their limits: 10001 and 10000 for the statement, 11 and
    // 10 for the session, and -1 against 999 for the company. Output and errors are collected
    // separately, so the test does not check how the two interleave.
    const test::ProgramResult result =
        script({"-c", "100"},
               "stmtid 10001; sessid 11; compnr -1; compnr x;\n"
               "stmtid 10000; sessid 10; compnr 999; show;\n"
               "datalang xx; datalang;\n"
               "drop table if exists tccom002; drop table tccom002; drop table if tccom002;\n"
               "create table tccom002; lock table tccom002; drop table tccom002;\n"
               "create; create index; create table;\n"
               "start session; start sessions; stop session; stop session; start session;\n"
               "stop; stop servers; schedule extra words;\n"
               "commit; rollback; COMMIT;\n"
               "save values; save retry; sleep 0; echo 'a b' c;\n");
    // Some commands succeed without a word, so their results show by absence: "drop table if
    // exists" on a table that does not exist yet, and "sleep 0". A plain drop of the same table
    // reports 506 among the errors.
    EXPECT_EQ(result.output,
              "Current statement id set to 10000.\nCurrent session id set to 10.\nCurrent company number set to 999.\n"
              "Current statement id   : 10000\nCurrent session id     : 10\nCurrent company number : 999\n"
              "Current data language  : <erroneous language index>\n"
              "Table \"tccom002\" dropped.\nTable \"tccom002\" created.\nTable \"tccom002\" locked.\n"
              "Table \"tccom002\" dropped.\nSession 10 already started; command ignored.\nSession 10 stopped.\n"
              "Session 10 not started; command ignored.\nSession 10 started.\nSchedule done.\n"
              "Commit session 10 successful\nRollback session 10 successful\na b c\n");
    // Commands are recognised in lower case only: commit and rollback work, but COMMIT is passed
    // on as SQL and comes back as a syntax error with an SqlState.
    EXPECT_EQ(result.errors,
              "Invalid statement id 10001  specified.\nInvalid session id 11 specified.\n"
              "Invalid company number -1 specified.\nSyntax error: expected number; got x\n"
              "Invalid data language 'xx' specified.\nSyntax error: expected string; got \n"
              "Drop table failed; qdm_errno = 506\nSyntax error: expected \"exists\"; got tccom002\n"
              "Syntax error: expected \"table\"\nSyntax error: expected \"table\"; got index\n"
              "Syntax error: expected \"<table name>\"\nSyntax error: expected \"session\"; got sessions\n"
              "Syntax error: expected \"session\" or \"server\"\n"
              "Syntax error: expected \"session\" or \"server\"; got servers\n"
              "Warning: word 'extra' following action ignored\nWarning: word 'words' following action ignored\n"
              "SqlState=42I00, 'Unexpected token 'COMMIT'', NativeError=302, Line=1\n"
              "Syntax error: expected 'retry'; got values\nSyntax error: expected 'values'; got \n");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(quarl({"-q", "help"}).output, testing::StartsWith("Commands\n--------\n commit\n"));
    // Stopping the server ends the sessions as well, so the following "stop session" finds session
    // 0 not started. Starting it again works, and the later echo shows that the program goes on.
    const test::ProgramResult server = quarl({"-q", "stop server; stop session; start session; echo on;"});
    EXPECT_EQ(server.output,
              "Stopping all sessions...\nServer (probably) stopped.\nSession 0 not started; command ignored.\n"
              "Session 0 started.\non\n");
    EXPECT_EQ(server.errors, "");
}

TEST_F(Quarl, SlotActions) {
    salespeople();
    // After two fetches only s3 is left, so skipping 5 reports "No rows to skip". The break lets
    // exec start again from s1 with a new heading, and a fetch after the last row prints nothing.
    // In slot 1 the query has no retry clause, hence the HYS03 error, and exec in slot 0 fails
    // because destroy removed its statement.
    const test::ProgramResult result =
        script({"-c", "100"},
               "prepare select srep from tccom002 order by srep;\n"
               "buffersize 10; timeout 5; exec; fetch; fetch; skiprows 5; break; exec; fetch all; fetch; break;\n"
               "stmtid 1; prepare select srep from tccom002 where srep = 'x'; exec; fetch all; retry; softclose;\n"
               "save retry values; stmtid 0; destroy; exec;\n");
    EXPECT_EQ(result.output,
              "srep  \n------\ns1    \ns2    \nNo rows to skip\nsrep  \n------\ns1    \ns2    \ns3    \n"
              "Current statement id set to 1.\nNo rows selected\nCurrent statement id set to 0.\n");
    EXPECT_EQ(result.errors,
              "SqlState=HYS03, 'Retry called on a statement without retry clause', NativeError=0\n"
              "SqlState=HY010, 'Function sequence error - SaveRetryValues called out of sequence', NativeError=0\n"
              "SqlState=HY010, 'Function sequence error - Exec called out of sequence', NativeError=0\n");
    // With -a the actions are given as letters, some followed by a number or *. The unknown x
    // costs a warning only, and the actions after it are still carried out.
    const test::ProgramResult actions =
        quarl({"-c", "100", "-a", "pd10t3ef*k2xn5b", "-q", "select srep from tccom002 order by srep"});
    EXPECT_EQ(actions.output, "srep  \n------\ns1    \ns2    \ns3    \nNo rows to skip\n");
    EXPECT_EQ(actions.errors, "Warning: invalid statement action 'x' ignored\n");
}

TEST_F(Quarl, ReadsOnlyTheRowsThatTheUsersTableRolesAllow) {
    create("tccom001", {{"c1", "Dora", "1"}, {"c2", "Emil", "2"}, {"c3", "Fritz", "1"}});
    // The user file names the account that runs the test, because quarl is started under that same
    // account, and it gives that user the role kinds.
    environment.write(
        formatted("lib/user/u%s", test::Environment::kUser),
        formatted("unixuser:%s\nusertype:N\ntermauth:CON:\ncompauth:100\ncompnr:0\npacc:std\nroles:kinds\n",
                  platform::current_account().value().name.c_str()));
    // The last part of the role's line is a condition on the rows. With kind = 1 the unrestricted
    // query returns c1 and c3, and c2 with kind 2 is left out.
    environment.write("lib/roles/db/k/kinds", "kinds:\ntccom001:*:R:kind = 1\n");
    const test::ProgramResult result = quarl({"-c", "100", "-q", "select cuno from tccom001 order by cuno"});
    EXPECT_EQ(result.output, "cuno  \n------\nc1    \nc3    \n") << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors << environment.logs();
    // The role file is replaced between two runs, so the second quarl process reads the faulty
    // condition. Its syntax error is reported under the role's name, although the user's own
    // select is correct.
    environment.write("lib/roles/db/k/kinds", "kinds:\ntccom001:*:R:kind = = 1\n");
    const test::ProgramResult faulty =
        quarl({"-c", "100", "-q", "select cuno from tccom001; select cuno from tccom001"});
    EXPECT_THAT(faulty.errors, HasSubstr("Syntax error in role 'kinds': Unexpected token '='")) << faulty.errors;
}

TEST_F(Quarl, AsksForParametersOnTheConsole) {
    salespeople();
    // The answers are read one per line. For key, the ? prints the list of types and asks again,
    // then s and s2 give a string. For the second parameter, x is no type and so prints the same
    // list, and n binds NULL. A comparison with NULL is never true, so only s2 is selected.
    const test::ProgramResult result =
        quarl({"-c", "100", "-q", "select srep from tccom002 where srep = :key or srep = ?"}, "?\ns\ns2\nx\nn\n");
    EXPECT_EQ(result.output,
              "Enter type for parameter 'key' (? for info): "
              "I=Integer, R=Real, S=String, D=Date, T=Timestamp, W=Raw, N=Null, -=Skip binding\n"
              "Enter type for parameter 'key' (? for info): Enter value for parameter 'key': "
              "Enter type for parameter number 2 (? for info): "
              "I=Integer, R=Real, S=String, D=Date, T=Timestamp, W=Raw, N=Null, -=Skip binding\n"
              "Enter type for parameter number 2 (? for info): srep  \n------\ns2    \n");
    EXPECT_EQ(result.errors, "");
    // Parameters left unbound fail the execution: each record once, and then no more.
    const test::ProgramResult skipped =
        quarl({"-c", "100", "-q", "select srep from tccom002 where srep = ? or name = ?"}, "-\n-\n");
    EXPECT_EQ(skipped.status, 1);
    EXPECT_EQ(skipped.errors,
              "SqlState=HYS05, 'Parameter number 1 not bound before exec', NativeError=0\n"
              "SqlState=HYS05, 'Parameter number 2 not bound before exec', NativeError=0\n");
}

TEST_F(Quarl, RecordsAScript) {
    const test::ProgramResult result = quarl({"-r", environment.path("record"), "-q", "echo a;\nstmtid 20000;\n"});
    EXPECT_EQ(result.output, "Recording enabled.\n");
    EXPECT_EQ(result.errors, "");
    // The first two characters mark the source of a line in the record: "> " for a statement, "! "
    // for an error and two blanks for normal output.
    EXPECT_EQ(read("record"), "> echo a;\n  a\n> stmtid 20000;\n! Invalid statement id 20000  specified.\n");
    // "-" records on standard output, where nothing else goes.
    const test::ProgramResult out = quarl({"-r", "-", "-q", "echo b;\n"});
    EXPECT_EQ(out.output, "Recording enabled.\n> echo b;\n  b\n");
    // A recorded text is cut to 9,999 characters, and a mark starts only a new line.
    const test::ProgramResult cut = quarl({"-r", "-", "-q", "echo " + std::string(12000, 'x') + ";\n"});
    // The statement's record keeps "echo " and 9994 letters, 9999 characters in all, and so loses
    // its semicolon and line break. The output's record of 9999 letters then continues on the same
    // line, which is why no two blanks stand between them.
    EXPECT_EQ(cut.output, "Recording enabled.\n> echo " + std::string(9994 + 9999, 'x'));
}

TEST_F(Quarl, Options) {
    const test::ProgramResult usage = quarl({"-u"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_THAT(usage.output, testing::StartsWith("Usage: quarl [options] -q <script>\n    or quarl [options] -f"));
    EXPECT_THAT(usage.output,
                HasSubstr("                        Combined mode used by ODBC/JDBC: 16+64+128+256+512 = 976\n"));
    EXPECT_THAT(usage.output, testing::EndsWith(" -v/-V           print version information\n"));
    // An unknown option and an option without its value both end with 255, unlike the 1 for a
    // failing statement or an unreadable script.
    EXPECT_EQ(quarl({"-k"}).status, 255);
    EXPECT_EQ(quarl({"-c"}).status, 255);
    EXPECT_EQ(quarl({"-V"}).status, 0);
    EXPECT_THAT(quarl({"-v"}).output, Not(HasSubstr("Smoke test")));
    // The version options check the shared-library test when the environment asks for it.
    setenv("TARV_LOADDUMMYCOMBO", "1", 1);
    const test::ProgramResult checked = quarl({"-v"});
    // This variable is set only after the first run, so that run passes and the second one fails.
    // Both are removed before the results are checked, because the environment belongs to the
    // whole test process and would affect later runs.
    setenv("DUMMY_COMBO_FAULT", "code", 1);
    const test::ProgramResult faulty = quarl({"-V"});
    unsetenv("DUMMY_COMBO_FAULT");
    unsetenv("TARV_LOADDUMMYCOMBO");
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_THAT(checked.output, HasSubstr("Smoke test: Verify reverse-resolve and exceptions"));
    EXPECT_THAT(checked.output,
                HasSubstr("throw all SQL exceptions                                          : PASS\n"));
    EXPECT_EQ(faulty.status, 255);
    EXPECT_THAT(faulty.output,
                testing::EndsWith("throw exception (SQLException)                                    : FAIL\n"));
    const test::ProgramResult missing = quarl({"-f", "absent"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "Error: Cannot open file absent (errno=2)\n");
    // Unlike an unreadable -f script, a wrong encoding, input file or output file is only
    // reported. The statements still run, the result goes to standard output and the status is 0.
    const test::ProgramResult wrong = quarl({"-e", "latin1", "-i", "absent", "-o", "/no/such", "-q", "echo ok"});
    EXPECT_EQ(wrong.status, 0);
    EXPECT_EQ(wrong.output, "ok\n");
    EXPECT_EQ(wrong.errors,
              "Error: Unknown output encoding 'latin1'\nError: Cannot open file absent (errno=2)\n"
              "Error: Cannot open file '/no/such' (errno=2)\n");
    // Statements from an -i file are treated like console input: a prompt is printed for each line
    // and once more at the end, but the text read is not echoed.
    const test::ProgramResult input = quarl({"-i", environment.write("input", "echo from file;\n")});
    EXPECT_EQ(input.output, "quarl> from file\nquarl> ");
}

TEST_F(Quarl, WritesStringsInTheChosenEncodingAndEscapesThemInHex) {
    create("tcitm001", {{"i1", "Widget"}});
    // The byte C8 becomes the two bytes C3 88 in UTF-8 and stays C8 otherwise. With -x, bytes
    // outside the printable range are written as hex without a leading zero, so 01 appears as \x1.
    // The name of the encoding is accepted in upper and lower case.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-x"}, "a\\xc8\\x1"},
        {{"-x", "-e", "UTF-8"}, "a\\xc3\\x88\\x1"},
        {{"-e", "utf-8"}, "a\xc3\x88\x01"},
        {{"-e", "tss"}, "a\xc8\x01"},
    };
    for (const auto& [options, shown] : cases) {
        std::vector<std::string> arguments = {"-c", "100", "-p", "272", "-s"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const test::ProgramResult result = script(arguments, "select 'a\xc8\x01', 1 from tcitm001;");
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.output, shown + " 1         \n") << options.back();
    }
    // In ANSI mode the database works the values out; a time stamp past the runtime's range that comes back from
    // it fails the fetch, and a date before the first year is the database's own error.
    const std::vector<std::string> arguments = {"-c", "100", "-p", "272", "-s"};
    // The literal is second 2147483647 since 1970, the largest signed 32-bit number, so adding one
    // second goes just past the range.
    const test::ProgramResult late =
        script(arguments, "select TIMESTAMP '2038-01-19 03:14:07' + INTERVAL '1' SECOND from tcitm001;");
    EXPECT_EQ(late.errors, "SqlState=QP999, 'Timestamp '2038/1/19 3:14:8' is out of range', NativeError=205\n");
    EXPECT_EQ(late.output, "");
    const test::ProgramResult early = script(arguments, "select DATE '0001-01-02' - INTERVAL '5' DAY from tcitm001;");
    EXPECT_THAT(early.errors, HasSubstr("SQLSTATE=22007"));
}

TEST_F(Quarl, NumbersTheFileOfEveryBlobValue) {
    create("tctst002", {{"1"}, {"2"}});
    const std::string text = "select data, id from tctst002 order by id;";
    const std::string directory = environment.path("blobs");
    std::filesystem::create_directory(directory);
    // The two selects give four BLOB values, and the file numbers run on from 0 to 3 across both
    // statements instead of starting again. The rows' ids repeat as 1, 2, 1, 2, which row % 2 + 1
    // reproduces below.
    const test::ProgramResult files = script({"-c", "100", "-s", "-D", directory}, text + text);
    EXPECT_EQ(files.errors, "");
    const std::regex reference(R"(BLOB\(tctst002100data    [0-9a-f]{8}[0-9A-Za-z+/]{22} size          0 )");
    const std::vector<std::string_view> lines = split(files.output, '\n');
    ASSERT_EQ(lines.size(), 5u) << files.output;
    for (int row = 0; row < 4; ++row) {
        const std::string line(lines[static_cast<size_t>(row)]);
        EXPECT_TRUE(std::regex_search(line, reference)) << line;
        EXPECT_THAT(line, testing::EndsWith(formatted("file seq nr %08d)  %-10d", row, row % 2 + 1)));
        // A file is created even though the BLOB is empty, as the size 0 in the printed line
        // shows.
        EXPECT_TRUE(std::filesystem::exists(formatted("%s/%08d.data", directory.c_str(), row)));
    }
    const test::ProgramResult plain = script({"-c", "100", "-s"}, text);
    EXPECT_THAT(plain.output, testing::EndsWith(" size          0)  2         \n"));
    // A file that cannot be opened does not stop the fetch. The error takes the place of the
    // number in the printed text, and counting goes on, so the second row names 00000001.
    const test::ProgramResult unwritable = script({"-c", "100", "-s", "-D", environment.path("absent")}, text);
    EXPECT_THAT(unwritable.output,
                HasSubstr(" size          0 file " + environment.path("absent") + "/00000001.data open error 2)  2 "));
}

TEST_F(Quarl, WritesABlobsBytesToItsFileAndKeepsTheWidthOfANullOne) {
    // The first row's BLOB gets more bytes than one piece of reading holds, every byte value among them; a row is
    // locked by its insertion until the commit.
    int32_t id = 0;
    std::string locator(BlobLocator::kLength, ' ');
    // The fields are bound by address, so id and locator have to stay in place while the handle is
    // open. The inserts take their values from them and the read below puts the row's values back.
    const FieldDescription fields[] = {{"tctst002.id", QDM_LONG, &id},
                                       {"tctst002.data", QDM_BLOB, locator.data(), BlobLocator::kLength}};
    dbc_table_handle* handle = qdm_open("tctst002", kCompany, fields, trans_id_);
    ASSERT_NE(handle, nullptr) << qdm_errno;
    int32_t argument = 0;
    ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << qdm_errno;
    std::string bytes;
    // Since 7 and 256 have no common factor, any 256 consecutive values of i give 256 different
    // bytes; 5000 of them cover every value many times, including zero and line breaks.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
    // The bound variable itself is the loop counter, so each insert stores the current id, first 1
    // and then 2.
    for (id = 1; id <= 2; ++id) ASSERT_EQ(c_check_command(*handle, DB_INSERT, 0), 0) << qdm_errno;
    // The client finds rows with SQL.
    sql_init();
    ASSERT_EQ(c_check_command(*handle, DB_FIRST_DELAYED, 0), 0) << qdm_errno << environment.logs();
    // The locator is taken from the row that was just read, so this line must not move above the
    // read. Until then the string holds only the blanks it was created with.
    BlobTransfer append{BlobLocator(locator), 0, bytes};
    ASSERT_EQ(c_open_cursor(trans_id_, kBlobAppend, append), 0) << qdm_errno << environment.logs();
    // The commit comes before the script runs, because quarl has to read the appended bytes from
    // its own process while the inserted rows would still be locked.
    ASSERT_EQ(c_exec_flags(D_COMMIT, trans_id_), 0) << qdm_errno;
    c_close_cursor_list(*handle);
    sql_cleanup();

    const std::string directory = environment.path("blobs");
    std::filesystem::create_directory(directory);
    // A row without a partner has a NULL BLOB: no file, and blanks of the width without the directory.
    const test::ProgramResult result =
        script({"-c", "100", "-D", directory},
               "select a.id, b.data from tctst002 a left outer join tctst002 b on b.id = a.id and b.id = 1"
               " order by a.id;");
    EXPECT_EQ(result.errors, "") << environment.logs();
    const std::vector<std::string_view> lines = split(result.output, '\n');
    ASSERT_EQ(lines.size(), 5u) << result.output;
    // The line of dashes covers both columns. Taking away the ten characters of a.id and one
    // separating blank leaves the width of the BLOB column.
    const size_t width = lines[1].size() - 11;
    EXPECT_THAT(std::string(lines[2]), testing::EndsWith(" size       5000 file seq nr 00000000) "));
    EXPECT_EQ(lines[2].size(), 11 + width);
    // The text " file seq nr 00000000" has 21 characters. A NULL names no file, so its blanks are
    // shorter than the column by exactly that much.
    EXPECT_EQ(lines[3], "2          " + std::string(width - 21, ' '));
    EXPECT_EQ(read("blobs/00000000.data"), bytes);
    EXPECT_FALSE(std::filesystem::exists(directory + "/00000001.data"));
}

TEST_F(Quarl, ANullRawKeepsItsColumnWidth) {
    create("tctst001", {{"1"}});
    // A column of an outer join's missing partner is NULL.
    const test::ProgramResult result =
        script({"-c", "100", "-p", "16"},
               "select a.id, b.\"raw\", a.id from tctst001 a left outer join tctst001 b on b.id = 2;\n");
    EXPECT_EQ(result.errors, "") << environment.logs();
    const std::vector<std::string_view> lines = split(result.output, '\n');
    ASSERT_EQ(lines.size(), 4u) << result.output;
    // Twice the RAW's length of 4.
    EXPECT_EQ(lines[1], "---------- -------- ----------");
    EXPECT_EQ(lines[2], "1                   1         ");
}

TEST_F(Quarl, PromptsAndCountsRowsAtTheConsole) {
    salespeople();
    // Without -q or -f the statements come from standard input. The select run directly ends with
    // a count of its rows, while the explicit exec and fetch all end with "SQL info: NO DATA". The
    // input itself is not echoed, so prompts stand directly before the results.
    const test::ProgramResult result =
        quarl({"-c", "100", "-s"},
              "select srep from tccom002\n where srep < 's3' order by srep;\n"
              "prepare select srep from tccom002 where srep = 's1';\nexec; fetch all;\n");
    EXPECT_EQ(result.errors, "");
    // A prompt at each line: the continuation while a statement is open.
    EXPECT_EQ(result.output,
              "quarl>     > s1    \ns2    \nFetched 2 rows.\nquarl> quarl> s1    \nSQL info: NO DATA\nquarl> ");
}

// The same fixture with two data languages, which also selects the Unicode store. Language codes
// are padded to five characters, as in "nl   ".
class MultiLanguageQuarl : public Quarl {
protected:
    MultiLanguageQuarl() : Quarl("en_US:b\nnl   :a\n") {}
};

TEST_F(MultiLanguageQuarl, PrintsEachLanguageOfAText) {
    create("tcitm001", {{"i1"}});
    // The rejected "datalang xx" leaves the earlier choice in force, so show still prints nl. The
    // headings list both languages because the select runs before any choice is made.
    const test::ProgramResult result =
        script({"-c", "100"}, "select dsca, item from tcitm001; datalang nl; datalang xx; show;");
    EXPECT_EQ(result.errors, "Invalid data language 'xx' specified.\n");
    // One heading column for each language, named after it; a value shows its own language.
    EXPECT_EQ(result.output,
              "dsca(en_US)" + std::string(36, ' ') + " dsca(nl   )" + std::string(36, ' ') + " item  \n" +
                  std::string(47, '-') + " " + std::string(47, '-') +
                  " ------\n"
                  "[und  ]           [und  ]           i1    \n"
                  "Current data language set to 'nl'.\nCurrent statement id   : 0\nCurrent session id     : 0\n"
                  "Current company number : 100\nCurrent data language  : nl   \n");
    // A NULL text keeps the width of each language: a blank, the code's five, a blank and the length.
    const test::ProgramResult null =
        script({"-c", "100", "-s"},
               "select a.item, b.dsca, a.item from tcitm001 a left outer join tcitm001 b on b.item = 'x';");
    EXPECT_EQ(null.errors, "");
    // The item takes six characters and a blank. Each language then takes 47 blanks, which are the
    // 7 characters around and including the code plus a text length of 40.
    EXPECT_EQ(null.output, "i1     " + std::string(47, ' ') + " " + std::string(47, ' ') + " i1    \n");
}

}  // namespace
}  // namespace tarv
