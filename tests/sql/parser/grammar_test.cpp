// Statement texts through the grammar: the plans they become, mapped, checked and run over rows in memory, and the
// errors of the grammar with their codes, texts and lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/dictionary/dictionary.h"
#include "sql/base/exceptions.h"
#include "sql/parser/parse_context.h"
#include "sql/parser/parser.h"
#include "sql/plan/expressions/plan_fixture.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/delete.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/nodes/prepare.h"
#include "sql/plan/nodes/update.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

// The same number keys the rows in memory and is assigned to the company parameter before a run;
// were the two to differ, the plans would look for rows under another company. It is also the 3
// expected as the value of _compnr.
constexpr int32_t kCompany = 3;

// The tests stop at different depths: SQLParseStatement alone for grammar errors and tree data,
// Prepare for a mapped and checked plan, Rows for the result of a run. A test that inspects the
// tree data declares its own SQLVTreeData and passes it in; Rows keeps a private one.
class Grammar : public SampleTables {
protected:
    // The values stand in the order cuno, kind, limit, name, followed by a timestamp that the star
    // lists expected below do not contain. 'ann' occurs twice here and once in tccom002, while
    // 'bob' and 'cy' have no partner; the expected joins, groups and subqueries count on this, so
    // a changed row changes many results.
    Grammar() {
        fetches.rows[{"tccom001", kCompany}] = {
            {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("ann"), sql_timestamp(0)},
            {sql_string("c2"), sql_integer(2), sql_real(0.5), sql_string("bob"), sql_timestamp(0)},
            {sql_string("c3"), sql_integer(3), sql_real(4.0), sql_string("ann"), sql_timestamp(0)},
        };
        fetches.rows[{"tccom002", kCompany}] = {
            {sql_string("ann"), sql_string("s1"), sql_timestamp(0)},
            {sql_string("cy"), sql_string("s2"), sql_timestamp(0)},
        };
    }

    /// The plan of `text` in `statement`, as the statement prepares it.
    static SQLVTNodePtr Prepare(const std::string& text, uint32_t flags, SQLVTreeData& statement) {
        // The parser fills the tree data while it builds the plan, and the later steps read and
        // extend the same object, so one statement needs one fresh SQLVTreeData from here to its
        // run.
        std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, flags, statement);
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
        // ANSI mode has one flag for the parser and another for the mapping of names. The bit is
        // carried over here, so that a text parsed as ANSI is not mapped by the rules of the
        // default mode.
        uint32_t map_flags = kMapTopLevel | ((flags & kSQLParseAnsiMode) != 0 ? uint32_t{kMapAnsi} : 0u);
        SQLVTScopeStack levels;
        sql_map_names(plan, levels, statement, map_flags, nullptr);
        plan->Check();
        return plan;
    }

    /// The rows of `text` as text, or the SQLSTATE and message of its failure.
    std::string Rows(const std::string& text, uint32_t flags = 0) {
        // Declared outside the try block, the tree data outlives the plan, which is destroyed at
        // the end of the block whether the run succeeds or throws.
        SQLVTreeData statement;
        try {
            SQLVTNodePtr plan = Prepare(text, flags, statement);
            // Every plan run in these tests goes through the same order: assign the company,
            // calculate the company sets of the tables, then fetch rows.
            SQLParameter::AssignChecked(statement.GetCompanyParameter(), kCompany);
            statement.CalculateMinimalTableCompnrSets();
            return run_plan(*plan, context());
        } catch (const SQLException& error) {
            // Failures of parsing, mapping, checking and running all end here, so a test can
            // expect an error in the same way as rows, for instance "42I03 Unknown column
            // 'upper'". An unexpected error then appears in the comparison as text instead of
            // ending the test.
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
    }
};

// A result is one text: values are parted by a bar, strings stand in quotes, and a newline closes
// each row. An empty text therefore means that the query ran and found nothing, as an error would
// give its state and message.
TEST_F(Grammar, QueriesGiveTheirRows) {
    struct Row {
        const char* text;
        // Zero is the default mode. The ANSI flag goes with the syntax and patterns of that mode:
        // LIKE 'a.*' and LIKE 'a%' find the same two customers, each in its own mode, and with
        // ESCAPE '!' the pattern 'a!%' asks for a real percent sign, which no name has.
        uint32_t flags;
        const char* rows;
    };
    // Several rows are chosen so that a wrong precedence shows. In "kind = 1 or kind = 3 and not
    // name = 'ann'" AND binds first, which leaves c1; with OR first, c1 and c3 would both fall to
    // the name test and nothing would remain. For c3, kind * 2 - 1 - 1 is 6 - 1 - 1 = 4, and kind
    // / 2 keeps its fraction, 1.5. The comparison {kind, limit} > {1, 1.0} keeps c1 because the
    // kinds tie and 2.5 > 1.0, and keeps c2 by its kind alone, although its limit is 0.5.
    const Row kRows[] = {
        {"SELECT a.cuno, a.kind + 1 FROM tccom001 a WHERE a.kind BETWEEN 2 AND 3 ORDER BY 1 DESC", 0,
         "'c3'|4\n'c2'|3\n"},
        {"select cuno from tccom001\nwhere kind = 1 or kind = 3 and not name = 'ann' order by cuno", 0, "'c1'\n"},
        {"SELECT cuno FROM tccom001 WHERE kind NOT IN (1, 3) OR name IS NULL", 0, "'c2'\n"},
        {"SELECT cuno, kind * 2 - 1 - 1, kind \\ 2, kind / 2 FROM tccom001 WHERE cuno = 'c3'", 0, "'c3'|4|1|1.5\n"},
        {"SELECT DISTINCT name FROM tccom001 ORDER BY name DESC", 0, "'bob'\n'ann'\n"},
        {"SELECT name, COUNT(*), SUM(kind), MAX(limit) FROM tccom001 GROUP BY name HAVING COUNT(*) > 1", 0,
         "'ann'|2|4|4\n"},
        {"SELECT c.cuno, s.srep FROM tccom001 c LEFT JOIN tccom002 s ON s.name = c.name ORDER BY c.cuno", 0,
         "'c1'|'s1'\n'c2'|NULL\n'c3'|'s1'\n"},
        {"SELECT cuno FROM tccom001 c WHERE EXISTS (SELECT srep FROM tccom002 s WHERE s.name = c.name) ORDER BY 1", 0,
         "'c1'\n'c3'\n"},
        {"SELECT cuno FROM tccom001 WHERE name IN (SELECT name FROM tccom002 WHERE srep = 's2')", 0, ""},
        {"SELECT cuno, (SELECT MAX(srep) FROM tccom002 s WHERE s.name = c.name) FROM tccom001 c ORDER BY cuno", 0,
         "'c1'|'s1'\n'c2'|NULL\n'c3'|'s1'\n"},
        {"SELECT d.n FROM (SELECT name AS n FROM tccom002) AS d ORDER BY d.n", 0, "'ann'\n'cy'\n"},
        {"SELECT name FROM tccom002 UNION ALL SELECT name FROM tccom001 WHERE kind = 2", 0,
         "'ann                           '\n'cy                            '\n'bob                           '\n"},
        {"SELECT cuno FROM tccom001 WHERE name LIKE 'a.*' ORDER BY cuno", 0, "'c1'\n'c3'\n"},
        {"SELECT cuno FROM tccom001 WHERE name LIKE 'a%' ORDER BY cuno", kSQLParseAnsiMode, "'c1'\n'c3'\n"},
        {"SELECT cuno FROM tccom001 WHERE name LIKE 'a!%' ESCAPE '!'", kSQLParseAnsiMode, ""},
        {"SELECT cuno FROM tccom001 WHERE name ALIKE 'b_b'", 0, "'c2'\n"},
        {"SELECT cuno FROM tccom001 WHERE {kind, name} = {2, 'bob'}", 0, "'c2'\n"},
        {"SELECT cuno, CASE kind WHEN 1 THEN 'one' WHEN 2 THEN NULL ELSE 'many' END FROM tccom001 ORDER BY 1", 0,
         "'c1'|'one'\n'c2'|NULL\n'c3'|'many'\n"},
        {"SELECT CASE WHEN kind > 1 THEN limit END FROM tccom001 ORDER BY 1", 0, "0.5\n4\nNULL\n"},
        {"SELECT name & '!', name(2;2), LOWER('AbC') FROM tccom002 WHERE srep = 's1'", 0, "'ann!'|'nn'|'abc'\n"},
        {"SELECT name || '!', SUBSTRING(name FROM 2 FOR 1), UPPER(name), COALESCE(name, 'x') FROM tccom002 "
         "WHERE srep = 's2'",
         kSQLParseAnsiMode, "'cy!'|'y'|'CY'|'cy'\n"},
        {"SELECT CAST(kind AS CHAR(2)), kind / 4, TRIM(LEADING FROM '  x '), EXTRACT(YEAR FROM DATE '2020-03-04') FROM "
         "tccom001 WHERE kind = TRUE",
         kSQLParseAnsiMode, "'1 '|0.25|'x '|2020\n"},
        {"SELECT cuno FROM tccom001 WHERE kind = -1 - -2 AND limit > -1.5E0", 0, "'c1'\n"},
        // A row compared as a whole, and element by element with the hash operators.
        {"SELECT cuno FROM tccom001 WHERE {kind, limit} > {1, 1.0} ORDER BY 1", 0, "'c1'\n'c2'\n'c3'\n"},
        {"SELECT cuno FROM tccom001 WHERE {kind, limit} #> {1, 1.0}", 0, "'c3'\n"},
        {"SELECT cuno FROM tccom001 WHERE {kind, limit} #<= {2, 2.5} ORDER BY 1", 0, "'c1'\n'c2'\n"},
        {"SELECT cuno FROM tccom001 WHERE name REGEXP_LIKE 'b.b'", kSQLParseAnsiMode, "'c2'\n"},
        {"SELECT cuno FROM tccom001 WHERE kind - 1 = EMPTY", 0, "'c1'\n"},
        // Subqueries side by side each leave their level when they close.
        {"SELECT cuno FROM tccom001 WHERE name IN (SELECT name FROM tccom002) AND name IN (SELECT name FROM tccom002) "
         "AND name IN (SELECT name FROM tccom002) AND name IN (SELECT name FROM tccom002) AND name IN (SELECT name "
         "FROM tccom002) AND name IN (SELECT name FROM tccom002) AND name IN (SELECT name FROM tccom002) AND name IN "
         "(SELECT name FROM tccom002) AND name IN (SELECT name FROM tccom002) AND EXISTS (SELECT name FROM tccom002) "
         "ORDER BY cuno",
         0, "'c1'\n'c3'\n"},
    };
    for (const Row& row : kRows) EXPECT_EQ(Rows(row.text, row.flags), row.rows) << row.text;
}

// The top-level query names its columns for the caller; a FOR UPDATE table is selected whole, after the select
// list, unless a star selected it already.
TEST_F(Grammar, ForUpdateTablesAreSelectedWholeOnceAndEveryColumnIsNamed) {
    // Writes each column as its name, a colon and the derived flag as 0 or 1. In the texts
    // expected here 0 goes with a name given by AS; a plain column, a star's column and an unnamed
    // expression have 1.
    auto names = [](const SQLVTreeData& statement) {
        std::string text;
        for (const SQLVTNamedItem& item : *statement.GetNamedItems())
            text += item.name.value_or("<none>") + ":" + std::to_string(item.derived) + " ";
        return text;
    };
    // Lists the tables that were selected whole, with 1 for those selected because of FOR UPDATE.
    // A table of which the select list names single columns does not appear.
    auto tables = [](const SQLVTreeData& statement) {
        std::string text;
        for (const SQLSelectStarTable& table : *statement.GetSelectStarTables())
            text += table.table_name + ":" + std::to_string(table.for_update) + " ";
        return text;
    };
    // Columns carry the name of the table, not its alias, and the company column closes the list.
    // The trailing space matters, since the expected texts are joined from this one.
    const std::string whole = "tccom001.cuno:1 tccom001.kind:1 tccom001.limit:1 tccom001.name:1 tccom001._compnr:1 ";
    SQLVTreeData update;
    SQLVTNodePtr plan = Prepare("SELECT name AS n, kind + 1 FROM tccom001 FOR UPDATE", 0, update);
    // Two columns of the select list and the five of the whole table.
    EXPECT_EQ(plan->GetNumCols(), 7);
    EXPECT_EQ(names(update), "n:0 <none>:1 " + whole);
    EXPECT_EQ(tables(update), "tccom001:1 ");

    SQLVTreeData star;
    plan = Prepare("SELECT *, cuno FROM tccom001 FOR UPDATE", 0, star);
    // Five columns from the star and the cuno written after it. Were the table added again for FOR
    // UPDATE, there would be eleven.
    EXPECT_EQ(plan->GetNumCols(), 6);
    EXPECT_EQ(names(star), whole + "tccom001.cuno:1 ");
    EXPECT_EQ(tables(star), "tccom001:1 ");

    SQLVTreeData plain;
    plan = Prepare("SELECT s.*, c.cuno FROM tccom002 s, tccom001 c", 0, plain);
    // Three columns of tccom002 through s.* and one of tccom001, which is why only tccom002 is
    // listed as selected whole.
    EXPECT_EQ(plan->GetNumCols(), 4);
    EXPECT_EQ(names(plain), "tccom002.name:1 tccom002.srep:1 tccom002._compnr:1 tccom001.cuno:1 ");
    EXPECT_EQ(tables(plain), "tccom002:0 ");
}

// The star cases run through the columns in table order and expect the first that is not grouped:
// with name alone that is srep, with name and srep it is _compnr. The message names the column by
// the alias where the table has one.
TEST_F(Grammar, AGroupingRefusesTheMissingAuditColumnAndAnUndecidableArgument) {
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tccom001 GROUP BY rcd_utc"), "42I03 Unknown column 'rcd_utc'");
    // A host variable brings no type of its own, so SUM has nothing to derive its result type
    // from.
    EXPECT_EQ(Rows("SELECT SUM(:x) FROM tccom001"),
              "42T31 No appropriate type could be derived for aggregate function");
    // The valid counterpart to the refusals around it: 'ann' has the kinds 1 and 3, which add up
    // to 4, and 'bob' has 2.
    EXPECT_EQ(Rows("SELECT name, SUM(kind) FROM tccom001 GROUP BY name ORDER BY 1"), "'ann'|4\n'bob'|2\n");
    // A star over a grouped query names each column of its table, which must then be a grouping column.
    EXPECT_EQ(Rows("SELECT * FROM tccom002 GROUP BY name"), "42I19 Column 'tccom002.srep' is not a grouping column");
    EXPECT_EQ(Rows("SELECT s.* FROM tccom002 s GROUP BY s.name, s.srep"),
              "42I19 Column 's._compnr' is not a grouping column");
    // With the company column grouped too, the star is allowed, and the assigned company comes
    // back as the last value of each row.
    EXPECT_EQ(Rows("SELECT * FROM tccom002 GROUP BY name, srep, _compnr ORDER BY 1"), "'ann'|'s1'|3\n'cy'|'s2'|3\n");
    EXPECT_EQ(Rows("SELECT d.* FROM (SELECT name, srep FROM tccom002) d GROUP BY d.name"),
              "42I19 Column 'd.srep' is not a grouping column");
}

// Nothing but SQLParseStatement runs here, so each of these errors has to come from the parser
// itself. A check that moves to a later stage, such as the mapping of names, would make its row
// fail even if the user still saw the same message.
TEST_F(Grammar, ErrorsGiveTheirCodeTextAndLine) {
    std::string nine_deep = "SELECT cuno FROM tccom001 WHERE cuno IN ";
    std::string ten_deep = nine_deep;
    for (int32_t n = 0; n < 8; ++n) nine_deep += "(SELECT cuno FROM tccom001 WHERE cuno IN ";
    for (int32_t n = 0; n < 9; ++n) ten_deep += "(SELECT cuno FROM tccom001 WHERE cuno IN\n";
    struct Row {
        // A string rather than a pointer, because two of the texts are joined at run time from the
        // nested queries above.
        std::string text;
        uint32_t flags;
        const char* state;
        const char* message;
        int32_t line;
    };
    // Neighbouring rows often differ in a single respect. A text that breaks off gives 42I46 and a
    // wrong token gives 42I00, but a missing FROM has its own code in both situations. For
    // literals, shape and value fail apart: DATE '2020-1' is not written as a date, while
    // "2021-02-29" is, in a year without that day; likewise two spaces inside a timestamp differ
    // from the hour 24. The timestamp one second before 1970 needs the UTC flag, since in local
    // time it could lie on the other side of the limit.
    const Row kRows[] = {
        {"", 0, "42I46", "Unexpected end of statement", 1},
        {"SELECT cuno FROM tccom001 WHERE", 0, "42I46", "Unexpected end of statement", 1},
        {"SELECT cuno\nFROM tccom001\nWHERE kind = = 1", 0, "42I00", "Unexpected token '='", 3},
        {"SELECT cuno FROM tccom001 WHERE name = 'ann", 0, "42I00", "Unexpected token '''", 1},
        {"SELECT -kind FROM tccom001", 0, "42I00", "Unexpected token 'kind'", 1},
        {"(SELECT cuno FROM tccom001)", 0, "42I00", "Unexpected token '('", 1},
        {"SELECT cuno FROM tccom001 a CROSS JOIN tccom002 b", 0, "42I00", "Unexpected token 'CROSS'", 1},
        {"SELECT cuno FROM tccom001 GROUP BY 1", 0, "42I00", "Unexpected token '1'", 1},
        {"SELECT cuno FROM tccom001 ORDER BY kind + 1", 0, "42I00", "Unexpected token '+'", 1},
        {"SELECT cuno FROM tccom001 WITH RETRY", 0, "42I00", "Unexpected token 'WITH'", 1},
        {"SELECT FOR UPDATE DISTINCT cuno FROM tccom001", 0, "42I00", "Unexpected token 'DISTINCT'", 1},
        {"SELECT cuno\n WHERE kind = 1", 0, "42I60", "FROM clause not found where expected. Found 'WHERE' instead.", 2},
        {"SELECT cuno", 0, "42I60", "FROM clause not found where expected.", 1},
        {nine_deep + "(SELECT cuno FROM tccom001", 0, "42I46", "Unexpected end of statement", 1},
        {ten_deep + "(SELECT", 0, "42I58", "Statement exceeds maximum number of subqueries: 9", 10},
        {"SELECT cuno FROM tccom001 WHERE limit > 1.0E999", 0, "42I05",
         "The value of the numeric literal '1.0E999' is out of range", 1},
        {"SELECT cuno FROM tccom001 WHERE DATE '2020-1' IS NULL", 0, "42I84", "Invalid date string '2020-1'", 1},
        {"SELECT cuno FROM tccom001 WHERE DATE \"2021-02-29\" IS NULL", 0, "42I24",
         "Date string \"2021-02-29\" does not represent a valid date", 1},
        {"SELECT cuno FROM tccom001\nWHERE kind = INTERVAL '5x' DAY", kSQLParseAnsiMode, "42I92",
         "Invalid interval string '5x' DAY", 2},
        {"SELECT cuno FROM tccom001 WHERE kind = INTERVAL '99999999999'  SECOND", kSQLParseAnsiMode, "42I92",
         "The value of the interval literal ''99999999999'  SECOND' is out of range", 1},
        {"SELECT cuno FROM tccom001 t, tccom002 t", 0, "42I01", "Duplicate table name or alias name 't'", 1},
        {"SELECT cuno FROM tccom001,\n tcnone001", 0, "42I04", "Unknown table 'tcnone001'", 2},
        {"SELECT cuno FROM tccom001 FOR UPDATE UNION SELECT name FROM tccom002", 0, "42I72",
         "A query in a UNION cannot be a FOR UPDATE query", 1},
        // A literal is converted as soon as it is read, at its own line.
        {"SELECT cuno FROM tccom001 AS SET WITH 0\n ROWS", 0, "QP050", "Invalid maximum rows value: 0", 1},
        {"SELECT cuno FROM tccom001 HINT ALL ROWS AND FIRST ROWS", 0, "42I34", "Multiple row mode hints specified", 1},
        {"SELECT cuno FROM tccom001 HINT ARRAY SIZE\n0", 0, "42I37",
         "Invalid array size 0. Size must be greater than or equal to 1", 2},
        {"SELECT cuno FROM tccom001 HINT USE INDEX 1, 2, 3, 4, 5 ON tccom001", 0, "42I43",
         "Maximum number of index hints per table (4) exceeded", 1},
        {"SELECT cuno FROM tccom001 WHERE cuno IN (SELECT srep FROM tccom002 FOR UPDATE)", 0, "42I56",
         "Subquery table 'tccom002' selected for update", 1},
        {"SELECT cuno FROM tccom001 WHERE name ALIKE 'a%'", kSQLParseAnsiMode, "42I82",
         "ALIKE predicate is not allowed in parse mode 'ansi'.", 1},
        {"SELECT cuno FROM tccom001 WHERE name LIKE 'a%' ESCAPE '!'", 0, "42I82",
         "ANSI syntax for LIKE predicate requires parse mode 'ansi'.", 1},
        {"SELECT cuno FROM tccom001 WHERE name LIKE 'a%' ESCAPE '!!'", kSQLParseAnsiMode, "22019",
         "Invalid escape character '!!'", 1},
        // LIKE, IN and IS NULL take one value written without braces; a row of values needs braces.
        {"SELECT cuno FROM tccom001 WHERE {name} LIKE 'a'", 0, "42I08", "Combined expression in LIKE predicate", 1},
        {"SELECT cuno FROM tccom001 WHERE\n {kind, 1} IN (1, 2)", 0, "42I26", "Combined expression in IN predicate", 2},
        {"SELECT cuno FROM tccom001 WHERE {kind} IS NULL", 0, "42I81", "Row value constructor in IS NULL predicate", 1},
        {"SELECT cuno FROM tccom001 WHERE (kind, 1) = {1, 1}", 0, "42I00", "Unexpected token ','", 1},
        {"SELECT CASE kind WHEN 1 THEN NULL ELSE NULL END FROM tccom001", 0, "42I85",
         "At least one of the result expressions of a CASE expression must specify a value expression", 1},
        // A CASE inside another loads the start line again, which the outer one then takes.
        {"SELECT CASE kind WHEN\n CASE kind WHEN 2 THEN 3 END THEN NULL END FROM tccom001", 0, "42I85",
         "At least one of the result expressions of a CASE expression must specify a value expression", 2},
        {"SELECT CAST(name AS STRING) FROM tccom001", 0, "42I00", "STRING type not allowed in CAST", 1},
        {"SELECT CAST(name AS VARCHAR(0)) FROM tccom001", kSQLParseAnsiMode, "42I00",
         "Illegal target string length 0 in CAST specification", 1},
        {"SELECT name(1, 2, 3) FROM tccom001", 0, "42I00", "Incorrect number of arguments (3) for substring operator",
         1},
        {"SELECT DATE.TO.NUM(1999, 2, 29) FROM tccom001", 0, "42I24",
         "DATE.TO.NUM(1999,2,29) does not represent a valid date", 1},
        {"SELECT cuno FROM tccom001 HINT ARRAY FETCHING AND NO ARRAY FETCHING", 0, "42I35",
         "Multiple array fetching hints specified", 1},
        {"SELECT cuno FROM tccom001 HINT ARRAY SIZE 2 AND ARRAY SIZE 3", 0, "42I36",
         "Multiple array size hints specified", 1},
        {"SELECT cuno FROM tccom001 HINT BUFFER 2 ROWS AND BUFFER 3 ROWS", 0, "42I38",
         "Multiple buffer size hints specified", 1},
        {"SELECT cuno FROM tccom001 HINT BUFFER 0 ROWS", 0, "42I39",
         "Invalid buffer size 0. Size must be greater than or equal to 1", 1},
        {"SELECT cuno FROM tccom001 HINT 'x' AND 'y'", 0, "42I40", "Multiple string hints specified", 1},
        {"SELECT cuno FROM tccom001 SUBHINT ORDERED AND ORDERED", 0, "42I41", "Multiple ordered hints specified", 1},
        {"SELECT cuno FROM tccom001 HINT NO HINTS AND NO HINTS", 0, "42I42", "Multiple 'no hints' hints specified", 1},
        {"SELECT d.cuno FROM (SELECT cuno FROM tccom001 FOR UPDATE) d", 0, "42I56",
         "Subquery table selected for update", 1},
        {"SELECT cuno FROM tccom001 WHERE cuno REFERS TO tccom002 PATH X", 0, "42I14",
         "Invalid reference path element 'x'", 1},
        {"SELECT cuno FROM tccom001 WHERE cuno REFERS TO tccom002", kSQLParseAnsiMode, "42I82",
         "REFERS TO predicate is not allowed in parse mode 'ansi'.", 1},
        {"SELECT cuno FROM tccom001 HAVING cuno REFERS TO tccom002", 0, "42I00", "Unexpected token 'REFERS'", 1},
        {"UPDATE tccom001 SET kind = tckind.nobody", 0, "42I28", "Unknown enum value 'tckind.nobody'", 1},
        {"UPDATE tccom001 SET kind = name", 0, "42I00", "Unexpected token 'name'", 1},
        {"DELETE tccom001", 0, "42I00", "Unexpected token 'tccom001'", 1},
        {"SELECT cuno FROM tccom001 WHERE rcd_utc > TIMESTAMP '2020-01-02  03:04:05'", 0, "42I78",
         "Invalid timestamp string '2020-01-02  03:04:05'", 1},
        {"SELECT cuno FROM tccom001 WHERE rcd_utc > TIMESTAMP '2020-01-02 24:00:00'", 0, "42I77",
         "Timestamp string '2020-01-02 24:00:00' does not represent a valid timestamp", 1},
        {"SELECT cuno FROM tccom001 WHERE rcd_utc > TIMESTAMP '1969-12-31 23:59:59'", kSQLParseUtcTimestamps, "22501",
         "Timestamp '1969-12-31 23:59:59' is out of range. Its UTC value should be at least 1970-1-1 0:0:0", 1},
        {"SELECT COALESCE(name) FROM tccom001", kSQLParseAnsiMode, "42I00", "Unexpected token ')'", 1},
        {"SELECT SUBSTRING(name FROM 1) FROM tccom001", 0, "42I00", "Unexpected token 'FROM'", 1},
        {"SELECT cuno FROM tccom001 WHERE DATE \"2020-01-01\" IS NULL", kSQLParseAnsiMode, "42I00",
         "Unexpected token '\"2020-01-01\"'", 1},
        // FALSE is the integer 0, but the message quotes it as written.
        {"SELECT cuno FALSE", 0, "42I60", "FROM clause not found where expected. Found 'FALSE' instead.", 1},
    };
    for (const Row& row : kRows) {
        // Fresh tree data for each text, so that tables and parameters left by a parse that failed
        // halfway do not reach the next one.
        SQLVTreeData statement;
        // A text that parses without error gives an empty state, which matches no row of the
        // table, so a statement accepted by mistake fails the test as well.
        RaisedError error = raised_by([&] { SQLParseStatement(row.text, row.flags, statement); });
        EXPECT_EQ(error.state, row.state) << row.text;
        EXPECT_EQ(error.message, row.message) << row.text;
        EXPECT_EQ(error.line, row.line) << row.text;
    }
}

// The words that are keywords in ANSI parse mode only are names elsewhere, which a parenthesis after them turns into
// the substring-or-indexing form of a column of that name; the operators keep their precedence.
// Tables clash by correlation name, the alias or else the table name; an identifier is lower case by the time the
// names meet, so aliases that differ only in case clash too.
TEST_F(Grammar, TablesClashByTheirCorrelationNames) {
    // The name the message must quote, or null where the text has to parse. An alias hides the
    // table's own name: tccom001 called tccom002 clashes with the real tccom002, while the same
    // table twice under the aliases a and b is allowed. T and t clash as "t", the folded form.
    const struct {
        const char* text;
        const char* duplicate;
    } kRows[] = {
        {"SELECT t.cuno FROM tccom001 t JOIN tccom002 t ON t.cuno = t.srep", "t"},
        {"SELECT cuno FROM tccom001 tccom002, tccom002", "tccom002"},
        {"SELECT a.cuno FROM tccom001 a JOIN tccom002 b ON a.cuno = b.srep, tccom002 b", "b"},
        {"SELECT a.cuno FROM tccom001 a, tccom001 b", nullptr},
        {"SELECT T.cuno FROM tccom001 T, tccom002 t", "t"},
        {"SELECT T.cuno FROM tccom001 T JOIN tccom002 t ON T.cuno = t.srep", "t"},
        {"SELECT a.cuno FROM tccom001 a JOIN tccom002 b ON a.cuno = b.srep", nullptr},
    };
    for (const auto& row : kRows) {
        SQLVTreeData statement;
        RaisedError error = raised_by([&] { SQLParseStatement(row.text, 0, statement); });
        // No error is expected here, so the state must be empty; the message is added to the
        // output because it tells which rule refused the text.
        if (row.duplicate == nullptr) {
            EXPECT_EQ(error.state, "") << row.text << ": " << error.message;
            continue;
        }
        EXPECT_EQ(error.state, "42I01") << row.text;
        EXPECT_EQ(error.message, std::string("Duplicate table name or alias name '") + row.duplicate + "'") << row.text;
    }
}

TEST_F(Grammar, ValueExpressionsFollowTheKeywordsOfTheModeAndThePrecedenceOfTheOperators) {
    // In the default mode UPPER is read as a column with a substring form, so the failure is an
    // unknown column, in lower case, and not a grammar error. The same call succeeds in ANSI mode
    // in the query table above.
    EXPECT_EQ(Rows("SELECT UPPER(name) FROM tccom001"), "42I03 Unknown column 'upper'");
    EXPECT_EQ(Rows("SELECT COALESCE(name, 1) FROM tccom001"), "42I03 Unknown column 'coalesce'");
    // LOWER is a keyword in both modes. Only a parameter may be cast to STRING; "CHAR" alone is one character.
    EXPECT_EQ(Rows("SELECT LOWER(name) FROM tccom001 WHERE cuno = 'c2'"), "'bob'\n");
    SQLVTreeData parameter;
    // Parsing is enough to show that the cast is accepted; the parameter has no value and the
    // statement is not run. The same cast of a column is refused in the table of errors.
    EXPECT_NO_THROW(SQLParseStatement("SELECT CAST(? AS STRING) FROM tccom001", 0, parameter));
    EXPECT_EQ(Rows("SELECT CAST(kind AS CHAR) FROM tccom001 WHERE cuno = 'c2'", kSQLParseAnsiMode), "'2'\n");
    // Day 1 is 1 January of the year 1, as Python's date.toordinal() counts them.
    EXPECT_EQ(Rows("SELECT DATE.TO.NUM(2000, 2, 29) FROM tccom001 WHERE cuno = 'c2'"), "730179\n");
    // Operators of one group run from the left; "*" and "\\" bind more tightly than "+" and "-".
    EXPECT_EQ(Rows("SELECT 'abc' & 'd' & 'e' FROM tccom001 WHERE cuno = 'c2'"), "'abcde'\n");
    EXPECT_EQ(Rows("SELECT 10 - 3 - 2, 1 + 2 * 3, 7 * 2 \\ 4 FROM tccom001 WHERE cuno = 'c2'"), "5|7|2\n");
    // Positions count from 1 and the number after the semicolon is a length: three characters from
    // the second one are 'bcd'. Without a length the rest of the value is taken, so 'bob' gives
    // 'ob'.
    EXPECT_EQ(Rows("SELECT 'abcdef'(2;3), name(2) FROM tccom001 WHERE cuno = 'c2'"), "'bcd'|'ob'\n");
}

// These statements are judged by what they leave in the tree data, which a caller reads apart from
// the plan: the kind of statement, set size, tables, parameters, retry kind and use of languages.
// Each statement has its own tree data except the last two, which share one.
TEST_F(Grammar, TheTreeDataTakesTheStatementsParametersTablesAndSetSize) {
    SQLVTreeData statement;
    std::unique_ptr<SQLVTObject> root = SQLParseStatement(
        "SELECT cuno FROM tccom001 c WHERE name = ? OR kind = ?\n"
        "ORDER BY cuno WITH RETRY REPEAT LAST ROW AS SET WITH :most ROWS",
        0, statement);
    EXPECT_EQ(statement.statement_type, SQLVTreeData::kSelect);
    ASSERT_TRUE(statement.GetSetSize().has_value());
    EXPECT_EQ(statement.GetSetSize()->GetKind(), SQLSetSize::kParameter);
    SQLParameter& most = statement.GetNamedParameter("most");
    // The addresses are compared, not the names: the set size must refer to the very parameter
    // that a caller finds by name, or a value bound by name would not reach it. The integer type
    // follows from its place as a number of rows, since the text gives none.
    EXPECT_EQ(statement.GetSetSize()->GetParameter(), &most);
    EXPECT_EQ(most.GetType(), QUARL_INTEGER);
    ASSERT_EQ(statement.GetTables().size(), 1U);
    EXPECT_EQ(statement.GetTables()[0]->GetCorrelationName(), "c");
    // The RETRY clause reaches the sort, which builds its retry filter.
    SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
    SQLVTScopeStack levels;
    sql_map_names(plan, levels, statement, kMapTopLevel, nullptr);
    // Read after the mapping. RETRY with REPEAT LAST ROW gives 2 here, and the plain RETRY of the
    // later statement gives 1.
    EXPECT_EQ(statement.GetRetryKind(), 2);

    // The two spellings of the host variable name one parameter: both conditions see the value bound to it.
    SQLVTreeData shared;
    SQLVTNodePtr shared_plan = Prepare("SELECT cuno FROM tccom001 WHERE cuno = :Who OR name = :WHO", 0, shared);
    // The value is bound under the lower case name, which neither spelling in the text uses. No
    // cuno is 'bob', so the expected row c2 can come only through the second condition, the one
    // written :WHO.
    SQLParameter::AssignChecked3(shared.GetNamedParameter("who"), "bob", 3);
    SQLParameter::AssignChecked(shared.GetCompanyParameter(), kCompany);
    shared.CalculateMinimalTableCompnrSets();
    EXPECT_EQ(run_plan(*shared_plan, context()), "'c2'\n");

    SQLVTreeData constant;
    // The returned plan is dropped at once, as the checks concern the tree data alone.
    Prepare("SELECT cuno FROM tccom001 ORDER BY 1 WITH RETRY AS PREPARED SET WITH 5 ROWS", 0, constant);
    EXPECT_EQ(constant.GetRetryKind(), 1);
    ASSERT_TRUE(constant.GetSetSize().has_value());
    EXPECT_EQ(constant.GetSetSize()->GetMaxRows(), 5);
    // Without WITH the prepared set has no size, and the query still goes under the prepare node.
    SQLVTreeData unsized;
    SQLVTNodePtr prepared = Prepare("SELECT cuno FROM tccom001 AS PREPARED SET", 0, unsized);
    EXPECT_FALSE(unsized.GetSetSize().has_value());
    // The prepared set shows in the type of the plan's root, so the cast has to succeed on the
    // outermost node and not somewhere below it.
    EXPECT_NE(dynamic_cast<SQLVTPrepare*>(prepared.get()), nullptr);

    SQLVTreeData languages;
    // Both statements go into the same tree data, so the order counts: ML_ONE_LANG, given its
    // language as a literal, must leave the flag at 0, and that is checked before ML_LANG_OF sets
    // it to 1.
    SQLParseStatement("SELECT ML_ONE_LANG(name, '2') FROM tccom001", 0, languages);
    EXPECT_EQ(languages.language_used, 0);
    SQLParseStatement("SELECT ML_LANG_OF(name) FROM tccom001", 0, languages);
    EXPECT_EQ(languages.language_used, 1);
}

// DELETE takes its table with an alias; UPDATE its SET clauses in the order written, with constants and parameters.
TEST_F(Grammar, DeleteAndUpdateTakeTheirTableAndTheirSetClausesAsWritten) {
    SQLVTreeData deleted;
    std::unique_ptr<SQLVTObject> root = SQLParseStatement("DELETE FROM tccom001 x WHERE x.kind = 1", 0, deleted);
    // A look into the tree that root still owns. It ends when root takes the next statement below,
    // so the checks on the deletion have to stay above that assignment.
    auto* deletion = dynamic_cast<SQLVTDelete*>(root.get());
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->GetTable().GetCorrelationName(), "x");
    EXPECT_NE(deletion->GetCondition(), nullptr);
    EXPECT_EQ(deleted.statement_type, SQLVTreeData::kDelete);

    SQLVTreeData updated;
    root = SQLParseStatement("UPDATE tccom001 SET kind = 1,\n name = 'x', limit = ?, cuno = :who WHERE kind = 2", 0,
                             updated);
    auto* update = dynamic_cast<SQLVTUpdate*>(root.get());
    ASSERT_NE(update, nullptr);
    std::vector<std::string> columns;
    std::vector<int32_t> lines;
    for (const auto& clause : update->GetSetClauses().GetClauses()) {
        columns.push_back(clause->GetColumn()->text);
        lines.push_back(clause->lineNumber);
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"kind", "name", "limit", "cuno"}));
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(updated.statement_type, SQLVTreeData::kUpdate);
    SQLVTreeData negative;
    // A sign before a number still counts as a constant in SET, whereas a column on the right side
    // is refused in the table of errors.
    EXPECT_NO_THROW(SQLParseStatement("UPDATE tccom001 SET limit = -1.5", 0, negative));

    // A join needs its ON condition, and a derived table its correlation name.
    for (const char* text :
         {"SELECT cuno FROM tccom001 a JOIN tccom002 b", "SELECT n FROM (SELECT name AS n FROM tccom002)"}) {
        // Both texts stop just where the missing part would begin, so the parser meets the end of
        // the statement and reports 42I46 rather than an unexpected token.
        SQLVTreeData refused;
        EXPECT_EQ(raised_by([&] { SQLParseStatement(text, 0, refused); }).state, "42I46") << text;
    }
}

TEST_F(Grammar, HintsReachTheTablesAndTheQuery) {
    SQLVTreeData statement;
    // Three hints of different kinds in one clause: the index hint finds its table through the
    // alias t and is stored with that table, while the row mode and the string are stored with the
    // query.
    SQLVTNodePtr plan =
        Prepare("SELECT cuno FROM tccom001 t HINT USE INDEX 2, 1 ON t DESC AND FIRST ROWS AND 'go'", 0, statement);
    const SQLIndexHint* index = statement.GetTables()[0]->GetIndexHint();
    ASSERT_NE(index, nullptr);
    // The indexes keep the order in which they were written, 2 before 1, and are not sorted.
    EXPECT_EQ(index->count, 2);
    EXPECT_EQ(index->indexes[0], 2);
    EXPECT_EQ(index->indexes[1], 1);
    EXPECT_EQ(index->order, SQLIndexHint::kDescending);
    ASSERT_NE(plan->GetHints(), nullptr);
    // The getters return 1 for a hint that was given and pass its value through the argument.
    // Starting from 0 and from null shows that both were really written.
    int32_t first = 0;
    EXPECT_EQ(plan->GetHints()->GetRowMode(first), 1);
    EXPECT_EQ(first, 1);
    const char* text = nullptr;
    EXPECT_EQ(plan->GetHints()->GetString(text), 1);
    EXPECT_STREQ(text, "go");
    // An index number keeps its low eight bits, which the table then refuses.
    SQLVTreeData wrapped;
    RaisedError error =
        raised_by([&] { SQLParseStatement("SELECT cuno FROM tccom001 HINT USE INDEX 300 ON tccom001", 0, wrapped); });
    // 300 - 256 = 44, so the message shows the shortened number and not the one in the text.
    EXPECT_EQ(error.message, "Invalid index number 44 for table 'tccom001'");
    // A hint in each clause of a statement is allowed.
    EXPECT_EQ(Rows("SELECT cuno FROM tccom001 WHERE kind = 2 SUBHINT ALL ROWS HINT FIRST ROWS"), "'c2'\n");
}

TEST_F(Grammar, TheModeFlagsShapeTheFromClauseAndTheSelectList) {
    // Implicit FROM takes the tables that the select list names.
    EXPECT_EQ(Rows("SELECT tccom002.srep WHERE tccom002.name = 'cy'", kParseImplicitFrom), "'s2'\n");
    // An exact repeat of a table is dropped with bit 0x1, and so is its table node.
    SQLVTreeData statement;
    // Without the bit both entries would have the correlation name tccom001 and the text would
    // fail as a duplicate, as in the test of clashing tables.
    Prepare("SELECT cuno FROM tccom001, tccom001", 0x1, statement);
    EXPECT_EQ(statement.GetTables().size(), 1U);
    // Customer c3 comes once; if the repeat were still joined, it would be paired with every row
    // of the second copy.
    EXPECT_EQ(Rows("SELECT cuno FROM tccom001, tccom001 WHERE kind = 3", 0x1), "'c3'\n");
    // The columns of a table through its name and an asterisk, spaces between them allowed.
    EXPECT_EQ(Rows("SELECT S . * FROM tccom002 s WHERE s.srep = 's1'"), "'ann'|'s1'|3\n");
    // FOR UPDATE at the outer level marks the table and the query.
    SQLVTreeData for_update;
    EXPECT_TRUE(Prepare("SELECT cuno FROM tccom001 FOR UPDATE", 0, for_update)->IsForUpdate());
    SQLVTreeData for_update_all;
    // The words may also stand before the select list, with the same effect on the query as at the
    // end.
    EXPECT_TRUE(Prepare("SELECT FOR UPDATE cuno FROM tccom001", 0, for_update_all)->IsForUpdate());
}

TEST_F(Grammar, TheParsersStacksHaveTheirLimits) {
    // The parser's own stacks stop at 10000 entries, at the token that would pass them.
    SQLVTreeData deep;
    // One parenthesis more than the limit. The message names the parenthesis and not the end of
    // the statement, which shows that the limit stopped the parse before the text ran out.
    RaisedError error = raised_by([&] { SQLParseStatement("SELECT " + std::string(10001, '('), 0, deep); });
    EXPECT_EQ(error.state, "42I00");
    EXPECT_EQ(error.message, "Unexpected token '('");
    // Each open operand waits on the object stack, which holds 100.
    std::string operands = "SELECT 1";
    // A parenthesis after each plus keeps the operand before it waiting, as the sum cannot be
    // closed. With the first 1 there are 101 operands, one more than fit. The parentheses are
    // never closed, but the overflow comes before the end of the text could be reported, and it
    // has an exception type of its own.
    for (int32_t n = 0; n < 100; ++n) operands += " + (1";
    SQLVTreeData wide;
    EXPECT_THROW(SQLParseStatement(operands, 0, wide), StackExOverflow);
    // The next parse starts afresh.
    EXPECT_EQ(Rows("SELECT cuno FROM tccom001 WHERE kind = 1"), "'c1'\n");
}

}  // namespace
}  // namespace tarv::test
