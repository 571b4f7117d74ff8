// enum_description and text_content in statement texts over a small table of the sample dictionary: the
// descriptions of an enumerated domain in a language, and the texts of a DB.TEXT column from the text table of
// each company, with the company map applied; and the errors of either.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sql/base/exceptions.h"
#include "sql/client/compnr_map.h"
#include "sql/exec/text_table.h"
#include "sql/parser/parse_context.h"
#include "sql/parser/parser.h"
#include "sql/plan/expressions/enum_description.h"
#include "sql/plan/expressions/text_content.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/project.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/table_fixture.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// Company that Rows assigns to the statement's company parameter. A query with no company
// restriction of its own therefore reads company 3, which is why a plain SELECT over zztab001
// returns just row 5.
constexpr int32_t kStatementCompany = 3;

// Each enumerated constant lists its name and then one description per language digit after the
// "e" of the type. For e23 the first description is in language 2 and the second in language 3, so
// constant 3 of zzkind is "Three" or "Drei". The three enumerated domains differ in their
// languages on purpose of the fallback cases: zzcolor has language 2 alone, and zzbare has neither
// 2 nor 3.
constexpr const char* kDomains =
    "D\n:NAME zztext\n:TYPE u\n:DIGV 10\n:PLEN 11\n"
    "D\n:NAME zzkind\n:TYPE e23\n:BODY 3\n:001one~One~Eins\n:002two~Two~Zwei\n:003three~Three~Drei\n"
    "D\n:NAME zzcolor\n:TYPE e2\n:BODY 2\n:001red~Red\n:002blue~Blue\n"
    "D\n:NAME zzbare\n:TYPE e4\n:BODY 1\n:001x~Ix\n";

// The columns kind, color and bare receive the same number in each row, so one row shows how three
// domains answer for one value. The column kinds has depth 3 and serves the array cases.
constexpr const char* kTable =
    "F\n:NAME zztab001.id\n:DOMA tclong\n"
    "F\n:NAME zztab001.txt\n:DOMA zztext\n"
    "F\n:NAME zztab001.kind\n:DOMA zzkind\n"
    "F\n:NAME zztab001.kinds\n:DOMA zzkind\n:DEPT 3\n"
    "F\n:NAME zztab001.color\n:DOMA zzcolor\n"
    "F\n:NAME zztab001.bare\n:DOMA zzbare\n"
    "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF zztab001.id\n";

// Rows that refer to zztab001 by its key.
constexpr const char* kReferring =
    "F\n:NAME zzref001.no\n:DOMA tclong\n"
    "F\n:NAME zzref001.tid\n:DOMA tclong\n:REFR zztab001.id\n:REFM 0cr10\n"
    "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF zzref001.no\n";

/// The text table of each physical company in memory.
class Texts : public SQLTextQuerySource {
public:
    // Gives the position of the column within `columns`, which is also its position in the rows
    // that Add builds, or -1 when no column has that name.
    int32_t FindColumn(std::string_view name) override {
        for (size_t column = 0; column < columns.size(); ++column)
            if (columns[column].name == name) return static_cast<int32_t>(column);
        return -1;
    }
    // The number is used as it arrives, with no company map applied here. Texts of company 2 are
    // thus found only when the caller asks for company 7. A company without texts gets an empty
    // row list from the map's operator[], and so an empty table, not an error.
    std::unique_ptr<SQLRowSource> CreateFetch(int32_t compnr) override {
        companies.push_back(compnr);
        return memory_table(columns, rows[compnr]);
    }
    // Appends one piece of a text. The values must stay in the order of `columns`, since rows are
    // matched to columns by position. Pieces keep the order of the calls, whatever their sequence
    // numbers are.
    void Add(int32_t compnr, int32_t number, char language, int32_t sequence, std::string_view piece) {
        rows[compnr].push_back(
            {sql_integer(number), sql_string(std::string(1, language)), sql_integer(sequence), sql_string(piece)});
    }

    std::vector<ColumnDescriptor> columns{sql_column("ctxt", QUARL_INTEGER), sql_column("clan", QUARL_STRING, 1),
                                          sql_column("seqe", QUARL_INTEGER), sql_column("text", QUARL_STRING, 80)};
    std::map<int32_t, std::vector<SQLRow>> rows;
    std::vector<int32_t> companies;
};

// Fixture that writes the dictionary, fills the rows and texts, and runs statement texts through
// parsing, name mapping, checking and execution. Table rows and texts are both kept under physical
// company numbers: AddRow and Mapped translate with the company map, while Texts expects a number
// that has been translated already.
class TextFunctions : public SampleTables {
protected:
    // The order matters: the company map and the dictionary files have to be written before the
    // first AddRow, which asks for both the schema of zztab001 and its physical company number.
    TextFunctions() {
        // Company 2 of the table is stored as the physical company 7.
        EXPECT_TRUE(platform::set_file_times(environment.write("lib/compnr6.2", "zztab001:7:2\n"), 0, 1'000'000'000));
        write_dictionary_file(environment, "dzz.pd", kDomains);
        write_dictionary_file(environment, "dzztab001", kTable);
        write_dictionary_file(environment, "dzzref001", kReferring);
        // The source is registered as a plain pointer for the whole process, so it must be
        // withdrawn before `texts` is destroyed; the destructor does that.
        sql_set_text_query_source(&texts);
        // The second piece is added before the first, so the expected 'The first' holds only if
        // pieces are joined by sequence number. It also shows that the blank ending "The " is kept
        // between pieces, while the blanks that end the whole text are dropped.
        texts.Add(1, 10, '2', 2, "first  ");
        texts.Add(1, 10, '2', 1, "The ");
        texts.Add(1, 10, '3', 1, "Das erste");
        // Text number 10 exists in companies 1, 3 and 7 with different contents, so reading the
        // wrong company's text table shows up as a wrong string. Number 20 exists in company 7
        // alone.
        texts.Add(7, 10, '2', 1, "Seventh");
        texts.Add(7, 20, '2', 1, "Second");
        texts.Add(3, 10, '2', 1, "Third");
        // Arguments are company, id, text number and kind. Row 2 refers to text 20, which company
        // 1 lacks, and so yields a NULL text. Row 4 has kind 0, which is no constant of zzkind,
        // and so yields a NULL description.
        AddRow(1, 1, 10, 1);
        AddRow(1, 2, 20, 3);
        AddRow(2, 3, 10, 2);
        AddRow(2, 4, 20, 0);
        AddRow(3, 5, 10, 2);
    }
    // Clears the registered pointer while `texts` still exists, since members are destroyed after
    // this body has run. A later test would otherwise find a dangling source.
    ~TextFunctions() override { sql_set_text_query_source(nullptr); }

    /// A row of the table in the company, stored under its physical number.
    void AddRow(int32_t company, int32_t id, int32_t text_number, int32_t kind) {
        SQLSchemaPtr schema = sql_schema_get("zztab001");
        SQLRow values;
        // Values are laid out by walking the schema, because its column order need not be that of
        // the dictionary text, and columns may exist beyond those declared there. Each value is
        // chosen by name first, then by depth, then by type; depth has to come before type so that
        // an array column does not get a single integer.
        for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
            const ColumnDescriptor& descriptor = schema->GetColumnDescriptor(column);
            if (descriptor.name == "id")
                values.push_back(sql_integer(id));
            else if (descriptor.name == "txt")
                values.push_back(sql_integer(text_number));
            else if (descriptor.depth > 1) {
                SQLValueStore array;
                array.SetArray(descriptor.depth);
                // Spreads the constants 1 to 3 over the elements, starting after `kind`. For kind
                // 1 the elements are 2, 3, 1, and for kind 3 they are 1, 2, 3, so the second
                // element differs from kind in both rows of company 1.
                for (int32_t element = 0; element < descriptor.depth; ++element)
                    array.GetElement(element).SetInteger(1 + (kind + element) % 3);
                values.push_back(array);
            } else if (descriptor.type == QUARL_INTEGER)
                values.push_back(sql_integer(kind));
            else
                values.push_back(sql_timestamp(0));
        }
        // Stored under the mapped number, the same translation that Mapped applies on reading.
        // Rows added for company 2 end up under 7.
        fetches.rows[{"zztab001", compnr_map_number("zztab001", company)}].push_back(std::move(values));
    }

    /// The rows of `text`, or the SQLSTATE and message of its failure.
    std::string Rows(const std::string& text, uint32_t map_flags = 0) {
        // Declared ahead of the plan, so that it is destroyed after it; the statement holds the
        // parameters that the plan works with.
        SQLVTreeData statement;
        // ANSI mode, where a company-number IN list is allowed, names the column "company_nr".
        const uint32_t parse_flags = text.find("company_nr") != std::string::npos ? kSQLParseAnsiMode : 0;
        // Parser and name mapping have to agree on the mode, so the mapping flag follows from the
        // parse flag and callers need not pass it.
        if (parse_flags != 0) map_flags |= kMapAnsi;
        try {
            std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, parse_flags, statement);
            // The cast is unchecked, so `text` has to be a statement whose root is a plan node, as
            // a SELECT is.
            SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
            SQLVTScopeStack levels;
            sql_map_names(plan, levels, statement, kMapTopLevel | map_flags, nullptr);
            plan->Check();
            // The company gets its value before the company sets of the tables are calculated, and
            // those are ready before the plan runs.
            SQLParameter::AssignChecked(statement.GetCompanyParameter(), kStatementCompany);
            statement.CalculateMinimalTableCompnrSets();
            // Rows come back as text: values separated by "|", strings in quotes, NULL for null,
            // and a newline after each row. Reading goes through `mapped`, so leaves ask for
            // logical companies and get the physical rows.
            return run_plan(*plan, {.fetches = &mapped});
        } catch (const SQLException& error) {
            // Failures at any step of the pipeline end up in the same string as results would, so
            // a case that unexpectedly fails shows its SQLSTATE in the comparison.
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
    }

    /// The leaves read the physical company, as a driver does.
    class Mapped : public SQLFetchProvider {
    public:
        // Keeps a reference only. The fetches belong to the base class SampleTables, which is
        // constructed before and destroyed after the members of this fixture.
        explicit Mapped(MemoryFetches& memory) : memory(memory) {}
        std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr,
                                                  const SQLIndexHint* hint) override {
            return memory.CreateFetch(table, compnr_map_number(table, compnr), hint);
        }
        MemoryFetches& memory;
    };

    Texts texts;
    Mapped mapped{fetches};
};

// A missing language falls back to language 2 and then to NULL. Asked for '3', color 1 gives 'Red'
// because zzcolor has no language 3, while bare 1 gives NULL because its only description is in
// language 4. Color 3 is NULL for another reason: zzcolor ends at constant 2.
TEST_F(TextFunctions, EnumDescriptionsComeInTheLanguageAskedForOrInLanguageTwo) {
    struct Case {
        const char* text;
        const char* rows;
    };
    const Case cases[] = {
        {"SELECT id, enum_description(kind, '3') FROM zztab001 WHERE _compnr = 1", "1|'Eins'\n2|'Drei'\n"},
        {"SELECT id, enum_description(kind) FROM zztab001 WHERE _compnr = 2", "3|'Two'\n4|NULL\n"},
        {"SELECT id, enum_description(color, '3') FROM zztab001 WHERE _compnr = 1", "1|'Red'\n2|NULL\n"},
        {"SELECT id, enum_description(bare, '3') FROM zztab001 WHERE _compnr = 1", "1|NULL\n2|NULL\n"},
        // A column renamed in a derived table is still the table's column.
        {"SELECT enum_description(d.k, '3') FROM (SELECT kind AS k FROM zztab001 WHERE _compnr = 1) d",
         "'Eins'\n'Drei'\n"},
    };
    for (const Case& query : cases) EXPECT_EQ(Rows(query.text), query.rows) << query.text;
}

// The first case has two faults, an unknown column and a language of two characters, and expects
// the unknown column to be reported: the name is resolved before the language is judged. In the
// last case `kind + 1` is a computed value, so the derived column leads back to no table column.
TEST_F(TextFunctions, EnumDescriptionRefusesWhatIsNoEnumeratedColumn) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"SELECT enum_description(nope, '23') FROM zztab001", "42I03 Unknown column 'nope'"},
        {"SELECT enum_description(kind, '23') FROM zztab001",
         "42I86 The length of the language specification in an enum_description function must be exactly 1"},
        {"SELECT enum_description(kinds) FROM zztab001",
         "42I50 Invalid use of array value in enum_description function"},
        {"SELECT enum_description(id) FROM zztab001",
         "42T28 Type conflict on enum_description function. The first operand should identify a table column of "
         "type DB.ENUM"},
        {"SELECT enum_description(txt, '2') FROM zztab001",
         "42T28 Type conflict on enum_description function. The first operand should identify a table column of "
         "type DB.ENUM"},
        {"SELECT enum_description(d.k) FROM (SELECT kind + 1 AS k FROM zztab001) d",
         "42I86 The first operand of the enum_description function must identify a column of a table name"},
    };
    for (const Case& query : cases) EXPECT_EQ(Rows(query.text), query.error) << query.text;
}

// Builds the trees by hand to cover an element named "kinds(2)" as a single identifier, including
// how such a node is dumped, cloned and compared.
TEST_F(TextFunctions, EnumDescriptionOfAnArrayElementWrittenWithItsIndex) {
    // Returns a new tree on each call, because the nodes own their operands and the select list
    // takes the tree over.
    auto description = [] {
        auto part = std::make_unique<SQLVTSCIdentifier::String>("kinds(2)");
        return std::make_unique<SQLVTSCEnumDescription>(std::make_unique<SQLVTSCIdentifier>(std::move(part)),
                                                        std::make_unique<SQLVTSCStringConst>("3", 1));
    };
    EXPECT_EQ(dump_text([&] { description()->Dump(); }),
              "EnumDescription(Identifier(kinds(2)), Language: StringConst(3))");
    SQLVTSCEnumDescription bare(
        std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("kind")), nullptr);
    EXPECT_EQ(dump_text([&] { bare.Dump(); }), "EnumDescription(Identifier(kind), Language: <default>)");
    SQLVTSCValueExprPtr copy = bare.Clone();
    EXPECT_NE(copy.get(), &bare);
    EXPECT_TRUE(copy->Equals(bare));
    // The two differ in the column and in the language, so this shows inequality without telling
    // which of them decided it.
    EXPECT_FALSE(copy->Equals(*description()));
    // Names of that form come from the runtime's own statements, not from statement texts.
    auto run = [&](uint32_t flags) {
        // Repeats the steps of Rows for a plan put together by hand: a projection of id and the
        // description over zztab001, read in company 1.
        try {
            auto list = std::make_unique<SQLVTSelectList>();
            list->Add(std::make_unique<SQLVTSelectItem>(
                std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("id")), std::nullopt,
                std::nullopt));
            list->Add(std::make_unique<SQLVTSelectItem>(description(), std::nullopt, std::nullopt));
            // As in Rows, the statement is declared before the node that is built on it, so that
            // it outlives the node.
            SQLVTreeData statement;
            auto table = std::make_unique<SQLVTTable>("zztab001", std::nullopt);
            table->NewTableParameter(statement);
            SQLVTNodePtr node = std::make_unique<SQLVTProject>(std::move(table), std::move(list), 0);
            SQLVTScopeStack levels;
            sql_map_names(node, levels, statement, kMapTopLevel | flags, nullptr);
            node->Check();
            SQLParameter::AssignChecked(statement.GetCompanyParameter(), 1);
            return run_plan(*node, {.fetches = &mapped});
        } catch (const SQLException& error) {
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
    };
    // Elements count from 1. Row 1 has kind 1 and the elements 2, 3, 1, so kinds(2) is 3, 'Drei';
    // row 2 has kind 3 and the elements 1, 2, 3, so kinds(2) is 2, 'Zwei'.
    EXPECT_EQ(run(kMapIdentifierNames), "1|'Drei'\n2|'Zwei'\n");
    // Without the flag the whole string, index included, is looked up as a column name and is not
    // found.
    EXPECT_EQ(run(0), "42I03 Unknown column 'kinds(2)'");
}

// The text is looked up in the physical company of the row that holds the number, not in the
// statement's company.
TEST_F(TextFunctions, TextsComeFromTheTextTableOfTheTablesCompany) {
    struct Case {
        const char* text;
        const char* rows;
    };
    // In the self join, row 2 has a NULL text on both sides; NULL equals nothing, so only 1|1 is
    // left. In the outer join, row 1 looks for id 0 and finds none, while row 2 looks for id 1,
    // whose text is 'The first'. The last query covers two companies but its derived table passes
    // on only txt, so the company of a text number can no longer be told.
    const Case cases[] = {
        {"SELECT id, text_content(txt, '2') FROM zztab001 WHERE _compnr = 1", "1|'The first'\n2|NULL\n"},
        {"SELECT id, text_content(txt, '3') FROM zztab001 WHERE _compnr = 1", "1|'Das erste'\n2|NULL\n"},
        // Company 2 is stored as company 7, its texts too.
        {"SELECT id, text_content(txt) FROM zztab001 WHERE _compnr = 2", "3|'Seventh'\n4|'Second'\n"},
        {"SELECT id, text_content(txt) FROM zztab001", "5|'Third'\n"},
        {"SELECT z.id, text_content(z.txt) FROM zztab001 z WHERE z.company_nr IN (1, 2)",
         "1|'The first'\n2|NULL\n3|'Seventh'\n4|'Second'\n"},
        // In a join's condition and in an outer join's ON, each row's own text.
        {"SELECT a.id, b.id FROM zztab001 a, zztab001 b WHERE a._compnr = 1 AND b._compnr = 1 AND "
         "text_content(b.txt, '2') = text_content(a.txt, '2') AND a.id = b.id",
         "1|1\n"},
        {"SELECT a.id, b.id FROM zztab001 a LEFT JOIN zztab001 b ON b._compnr = 1 AND b.id = a.id - 1 AND "
         "text_content(b.txt, '2') = 'The first' WHERE a._compnr = 1",
         "1|NULL\n2|1\n"},
        {"SELECT text_content(d.txt) FROM (SELECT z.txt FROM zztab001 z WHERE z.company_nr IN (1, 2)) d",
         "42I87 To use the text_content function in a multi company context the company number column of table 'z' "
         "must be in scope"},
    };
    for (const Case& query : cases) EXPECT_EQ(Rows(query.text), query.rows) << query.text;
}

TEST_F(TextFunctions, TextContentReadsItsColumnWhereReferencesPutTheTablesInAnotherOrder) {
    // The referring table comes first in the join that REFERS TO builds, so the columns of zztab001 move behind
    // those of zzref001: the text content of the select list and of the condition reads zztab001.txt there.
    SQLSchemaPtr schema = sql_schema_get("zzref001");
    // Builds a row of zzref001 in schema order, with a zero timestamp in the columns other than no
    // and tid.
    const auto referring = [&](int32_t no, int32_t id) {
        SQLRow values;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
            const std::string& name = schema->GetColumnDescriptor(column).name;
            values.push_back(name == "no" ? sql_integer(no) : name == "tid" ? sql_integer(id) : sql_timestamp(0));
        }
        return values;
    };
    // Rows 1 and 3 refer to id 5, which exists in company 3; row 2 refers to id 9, which does not.
    fetches.rows[{"zzref001", kStatementCompany}] = {referring(1, 5), referring(2, 9), referring(3, 5)};
    // Row 2 has no partner, so its text is NULL and the comparison with 'Third' drops it.
    EXPECT_EQ(Rows("SELECT zzref001.no, zztab001.id, text_content(zztab001.txt, '2') FROM zztab001, zzref001 WHERE "
                   "zzref001.tid REFERS TO zztab001 AND text_content(zztab001.txt, '2') = 'Third' ORDER BY 1"),
              "1|5|'Third'\n3|5|'Third'\n");
    // The reference keeps a referring row without a partner, and its text content is then NULL, so
    // the opposite condition returns exactly row 2. Reading a column by its old position would
    // spoil one of the two results.
    EXPECT_EQ(Rows("SELECT zzref001.no FROM zztab001, zzref001 WHERE zzref001.tid REFERS TO zztab001 AND "
                   "text_content(zztab001.txt, '2') IS NULL"),
              "2\n");
}

// The language must be exactly one character, so '22' is refused even though the column is a
// proper text column. As with enum_description, a computed value such as `txt + 1` identifies no
// table column.
TEST_F(TextFunctions, TextContentRefusesWhatIsNoTextColumn) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"SELECT text_content(nope) FROM zztab001", "42I03 Unknown column 'nope'"},
        {"SELECT text_content(kind) FROM zztab001",
         "42T28 Type conflict on text_content function. The first operand should identify a table column of type "
         "DB.TEXT"},
        {"SELECT text_content(txt, '22') FROM zztab001",
         "42I87 The length of the language specification in a text_content function must be exactly 1"},
        {"SELECT text_content(d.t) FROM (SELECT txt + 1 AS t FROM zztab001) d",
         "42T29 The first operand of the text_content function must identify a column of a table name"},
    };
    for (const Case& query : cases) EXPECT_EQ(Rows(query.text), query.error) << query.text;
}

TEST_F(TextFunctions, TextContentDumpsWhatNameResolutionFound) {
    auto content = std::make_unique<SQLVTSCTextContent>(
        std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("txt")), nullptr);
    EXPECT_EQ(dump_text([&] { content->Dump(); }), "TextContent(Identifier(txt), Language: <default>)");
    SQLVTSCValueExprPtr copy = content->Clone();
    EXPECT_NE(copy.get(), content.get());
    EXPECT_TRUE(copy->Equals(*content));
    // Destroying the original before the copy is dumped shows that the copy owns its operand and
    // does not share it.
    content.reset();
    EXPECT_EQ(dump_text([&] { copy->Dump(); }), "TextContent(Identifier(txt), Language: <default>)");
}

// Stops after name mapping, with neither Check nor execution, so the dump shows just what the
// mapping itself has put into the node.
TEST_F(TextFunctions, AResolvedTextContentDumpsItsColumnAndTheCompanyNumberColumnItFound) {
    const auto dumped = [&](const std::string& text) {
        SQLVTreeData statement;
        std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, kSQLParseAnsiMode, statement);
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
        SQLVTScopeStack levels;
        sql_map_names(plan, levels, statement, kMapTopLevel | kMapAnsi, nullptr);
        const std::string all = dump_text([&] { plan->Dump(); });
        // The text content with what it holds, up to its closing parenthesis.
        size_t end = all.find("TextContent(");
        // Without a text content the whole dump is returned, which makes the failed comparison
        // show the plan.
        if (end == std::string::npos) return all;
        const size_t start = end;
        // The first parenthesis met is the one of "TextContent(", which raises the depth to 1.
        // Nested ones such as "ColumnRef(0,5)" go to 2 and back, so depth 0 is reached at the
        // node's own closing parenthesis.
        for (int depth = 0; end < all.size(); ++end) {
            if (all[end] == '(') ++depth;
            if (all[end] == ')' && --depth == 0) break;
        }
        return all.substr(start, end - start + 1);
    };
    // The table's own scope level holds its company-number column; a derived table's level holds only what it
    // selects.
    EXPECT_EQ(dumped("SELECT text_content(z.txt, '2') FROM zztab001 z WHERE z.company_nr IN (1, 2)"),
              "TextContent(ColumnRef(0,5), Language: StringConst(2), CompnrColumnRef: ColumnRef(0,7))");
    // Finding no company-number column is no error at this stage; the node is just dumped without
    // one. The refusal with 42I87 depends on the query covering several companies, as in the test
    // of the texts above.
    EXPECT_EQ(dumped("SELECT text_content(d.txt) FROM (SELECT z.txt FROM zztab001 z) d"),
              "TextContent(ColumnRef(0,0), Language: <default>)");
}

// Neither function supports renumbering: the call ends the process, which the death tests observe
// in a child process. The expected message is a regular expression, hence the escaped parentheses.
TEST_F(TextFunctions, RenumberingTheColumnsOfATextFunctionStopsTheEngine) {
    const auto name = [] {
        return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("txt"));
    };
    EXPECT_DEATH(SQLVTSCTextContent(name(), nullptr).MapColumnIds(0, {}),
                 "SQLVTSCTextContent::MapColumnIds\\(\\) called");
    EXPECT_DEATH(SQLVTSCEnumDescription(name(), nullptr).MapColumnIds(0, {}),
                 "SQLVTSCEnumDescription::MapColumnIds\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
