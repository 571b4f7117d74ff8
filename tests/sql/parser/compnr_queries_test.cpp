// Statement texts that choose their companies: `_compnr` in WHERE and ON restricts the companies a table is read
// for, and an ON condition that takes the company from a column of the other side reads, for each left row, the
// table of that company. Over random rows of three companies (one of them mapped onto another physical company),
// judged by SQLite on one table with a company column. TARV_COMPNR_SEED and TARV_COMPNR_RUNS choose other data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sql/base/exceptions.h"
#include "sql/client/compnr_map.h"
#include "sql/parser/parse_context.h"
#include "sql/parser/parser.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/table_fixture.h"
#include "sql/wire/parameter.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv::test {
namespace {

// The company that a table is read for when the statement does not restrict it. The orders are
// stored under it, and a judging query must name it wherever a statement leaves a customer table
// unrestricted.
constexpr int32_t kStatementCompany = 3;
constexpr int32_t kMappedCompany = 2;  // read from the physical company 7
// Must agree with the map line that the fixture's constructor writes.
constexpr int32_t kPhysicalOfMapped = 7;
// The numbers as statements use them; the rows of company 2 are nevertheless stored under 7.
constexpr int32_t kCompanies[] = {1, 2, 3};

/// The leaves read the physical company, as a driver does.
class MappedFetches : public MemoryFetches {
public:
    // The number is mapped before the base class looks for rows, so memory.rows is keyed by
    // physical company, and memory.made lists physical companies too. A fetch of tccom001 for
    // company 2 arrives at the base as company 7.
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr,
                                              const SQLIndexHint* hint) override {
        return MemoryFetches::CreateFetch(table, compnr_map_number(table, compnr), hint);
    }
};

// Must write a value just as run_plan does, because results are compared as text. Strings are
// quoted, which keeps the string 'NULL' apart from a null.
std::string sqlite_text(const SqliteValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    if (const int64_t* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    if (const double* real = std::get_if<double>(&value)) return std::to_string(*real);
    return "'" + std::get<std::string>(value) + "'";
}

// The lines in order; a union of the companies' reads delivers its strings in the type of their column, padded with
// blanks, which SQLite does not.
std::vector<std::string> sorted_lines(const std::string& text) {
    // Removes blanks that stand before a quote, so 'a   ' becomes 'a'. Both sides of a comparison
    // pass through here, so they are changed alike.
    static const std::regex kPadding(" +'");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(std::regex_replace(line, kPadding, "'"));
    // The statements have no ORDER BY, so only the set of lines counts. Duplicates stay, and a row
    // delivered twice instead of once still shows as a difference.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Holds the same data twice: in memory for the engine, by physical company, and in SQLite for the
// judge, by the company number that statements use. MakeRows fills both, Rows runs a statement on
// the first and Judge a query on the second, and both answer in one text format so that the
// results can be compared.
class CompnrQueries : public SampleTables {
protected:
    CompnrQueries() {
        // The line maps company 2 of tccom001 to the physical company 7. It names no other table,
        // so the remaining tables keep their numbers.
        EXPECT_TRUE(platform::set_file_times(environment.write("lib/compnr6.2", "tccom001:7:2\n"), 0, 1'000'000'000));
        // The customers of all companies share one table here, told apart by compnr. The orders
        // need no such column, since they are stored for the statement's company alone.
        sqlite.execute(
            "CREATE TABLE tccom001 (cuno TEXT, kind INTEGER, name TEXT, compnr INTEGER);"
            "CREATE TABLE tcsls001 (orno INTEGER, cuno TEXT)");
    }

    /// Random customers in each company and orders whose numbers name companies, some of them none.
    void MakeRows(uint32_t seed) {
        std::mt19937 random(seed);
        // The generator's sequence is fixed by the C++ standard and the remainder is plain
        // arithmetic, so a seed gives the same rows on every platform. pick(5) answers 0 to 4.
        auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
        const char* codes[] = {"a", "b", "c", "d", "e"};
        // Both stores are emptied together; rows left over from an earlier run in just one of them
        // would make the comparison fail.
        sqlite.execute("DELETE FROM tccom001; DELETE FROM tcsls001");
        memory.rows.clear();
        for (int32_t company : kCompanies) {
            // The key uses the mapped number, as MappedFetches will ask for it. Naming the key
            // creates the entry, so a company that gets no rows is present but empty.
            std::vector<SQLRow>& rows = memory.rows[{"tccom001", compnr_map_number("tccom001", company)}];
            // From 0 to 4 rows, so empty companies occur. The count is drawn once, before the
            // first row.
            for (int32_t row = 0, count = pick(5); row < count; ++row) {
                const std::string cuno = codes[pick(5)];
                const int32_t kind = 1 + pick(3);
                const std::string name = "n" + std::to_string(pick(3));
                // The values must follow the column order of the tccom001 schema. The real and the
                // timestamp are filler that no statement here selects.
                rows.push_back({sql_string(cuno), sql_integer(kind), sql_real(0), sql_string(name), sql_timestamp(0)});
                // Stores the number that statements use, so the rows of company 2 have compnr 2
                // here although memory keeps them under 7.
                sqlite.execute("INSERT INTO tccom001 VALUES ('" + cuno + "', " + std::to_string(kind) + ", '" + name +
                               "', " + std::to_string(company) + ")");
            }
        }
        // 1, 2 and 3 name companies, with 1 and 2 twice as likely to be drawn. 5, 1500 and -3 have
        // no customers: an inner join drops such orders, and a left join keeps them with nulls.
        const int32_t orders[] = {1, 2, 3, 2, 1, 5, 1500, -3};
        std::vector<SQLRow>& rows = memory.rows[{"tcsls001", kStatementCompany}];
        SQLSchemaPtr schema = sql_schema_get("tcsls001");
        // At least one order and at most six, so the driving side of the joins is never empty.
        for (int32_t row = 0, count = 1 + pick(6); row < count; ++row) {
            const int32_t orno = orders[pick(8)];
            const std::string cuno = codes[pick(5)];
            SQLRow values;
            // The row is laid out from the schema: the two columns that the statements use are
            // found by name, and the others get a constant of their type. A column that is neither
            // a date nor a timestamp is filled as a string.
            for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
                const ColumnDescriptor& descriptor = schema->GetColumnDescriptor(column);
                if (descriptor.name == "orno")
                    values.push_back(sql_integer(orno));
                else if (descriptor.name == "cuno")
                    values.push_back(sql_string(cuno));
                else if (descriptor.type == QUARL_DATE)
                    values.push_back(sql_date(1));
                else if (descriptor.type == QUARL_TIMESTAMP)
                    values.push_back(sql_timestamp(0));
                else
                    values.push_back(sql_string("s"));
            }
            rows.push_back(std::move(values));
            sqlite.execute("INSERT INTO tcsls001 VALUES (" + std::to_string(orno) + ", '" + cuno + "')");
        }
    }

    /// The rows of `text`, or the SQLSTATE and message of its failure; `company` is bound to :company.
    std::string Rows(const std::string& text, uint32_t flags = 0, int32_t company = 0) {
        // Declared ahead of the plan and outside the try block, so it is destroyed after the plan
        // that was built from it.
        SQLVTreeData statement;
        try {
            std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, flags, statement);
            // The cast is unchecked, so the text must be one whose parsed root is a plan node, as
            // for the queries used here.
            SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
            // The ANSI choice has to be made twice, once for the parser and once for the mapping
            // of names; the statements write company_nr in that mode and _compnr otherwise.
            const uint32_t map_flags = kMapTopLevel | ((flags & kSQLParseAnsiMode) != 0 ? uint32_t{kMapAnsi} : 0u);
            SQLVTScopeStack levels;
            sql_map_names(plan, levels, statement, map_flags, nullptr);
            plan->Check();
            // The steps depend on their order. Names are mapped and the plan is checked first;
            // then the company values are assigned, because a restriction such as c._compnr =
            // :company has its number only from here on; then the company sets are calculated, and
            // only then is the plan run.
            SQLParameter::AssignChecked(statement.GetCompanyParameter(), kStatementCompany);
            // Each company parameter in the text gets the same number. A text without one has
            // nothing to loop over, and the default of 0 goes unused.
            for (SQLParameter* parameter : statement.GetCompnrParameters())
                SQLParameter::AssignChecked(*parameter, company);
            statement.CalculateMinimalTableCompnrSets();
            return run_plan(*plan, {.fetches = &memory});
        } catch (const SQLException& error) {
            // A failure comes back as text, such as "42I79 Invalid company number 1000". The
            // refusal test expects exactly this, and in the other comparisons it shows up as a
            // differing result.
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
    }

    // Writes one line per row with the values separated by a bar, so the row 1, a becomes 1|'a'.
    // No rows give an empty text, as sorted_lines expects for an empty result.
    std::string Judge(const std::string& text) {
        std::string rows;
        for (const SqliteRow& row : sqlite.query(text)) {
            for (size_t i = 0; i < row.size(); ++i) rows += (i == 0 ? "" : "|") + sqlite_text(row[i]);
            rows += "\n";
        }
        return rows;
    }

    MappedFetches memory;
    SqliteDatabase sqlite;
};

// Compares the engine with SQLite for each statement over many sets of random rows, so empty
// companies, repeated orders and orders without a company all come up in time.
TEST_F(CompnrQueries, RestrictionsAndCompanyJoinsGiveEachCompanysRows) {
    struct Query {
        const char* text;
        uint32_t flags;
        const char* judge;
        // Bound to :company; entries whose text has no such parameter leave it out.
        int32_t company = 0;
    };
    // Each judging query says in plain SQL what the statement means, with compnr as an ordinary
    // column. What the engine adds by itself must be spelled out there: where the customers d are
    // unrestricted, the judge says d.compnr = 3, the statement's company. A row comparison such as
    // {kind, _compnr} = {1, 2} becomes two conditions.
    const Query queries[] = {
        {"SELECT c.cuno, c.kind, c._compnr FROM tccom001 c WHERE c._compnr = 2", 0,
         "SELECT cuno, kind, compnr FROM tccom001 WHERE compnr = 2"},
        {"SELECT cuno, _compnr FROM tccom001 WHERE 1 = _compnr AND kind > 1", 0,
         "SELECT cuno, compnr FROM tccom001 WHERE compnr = 1 AND kind > 1"},
        {"SELECT c.cuno, c._compnr FROM tccom001 c WHERE c._compnr = :company", 0,
         "SELECT cuno, compnr FROM tccom001 WHERE compnr = 2", kMappedCompany},
        {"SELECT c.cuno, c.kind, c.company_nr FROM tccom001 c WHERE c.company_nr IN (1, 2, 3)", kSQLParseAnsiMode,
         "SELECT cuno, kind, compnr FROM tccom001"},
        {"SELECT cuno, company_nr FROM tccom001 WHERE (company_nr = 2 OR company_nr = 3) AND kind <> 2",
         kSQLParseAnsiMode, "SELECT cuno, compnr FROM tccom001 WHERE compnr IN (2, 3) AND kind <> 2"},
        {"SELECT c.name, COUNT(*) FROM tccom001 c WHERE c.company_nr IN (1, 2, 3) GROUP BY c.name", kSQLParseAnsiMode,
         "SELECT name, COUNT(*) FROM tccom001 GROUP BY name"},
        {"SELECT s.orno, c.cuno, c._compnr FROM tcsls001 s JOIN tccom001 c ON c._compnr = s.orno", 0,
         "SELECT s.orno, c.cuno, c.compnr FROM tcsls001 s JOIN tccom001 c ON c.compnr = s.orno"},
        {"SELECT s.orno, c.cuno, c.kind FROM tcsls001 s LEFT JOIN tccom001 c ON c._compnr = s.orno AND c.kind = 2", 0,
         "SELECT s.orno, c.cuno, c.kind FROM tcsls001 s LEFT JOIN tccom001 c ON c.compnr = s.orno AND c.kind = 2"},
        {"SELECT s.cuno, c._compnr FROM tcsls001 s JOIN tccom001 c ON s.orno = c._compnr WHERE c.cuno = s.cuno", 0,
         "SELECT s.cuno, c.compnr FROM tcsls001 s JOIN tccom001 c ON c.compnr = s.orno WHERE c.cuno = s.cuno"},
        {"SELECT s.orno, c.name FROM tcsls001 s JOIN tccom001 c ON c._compnr = 2 AND c.cuno = s.cuno", 0,
         "SELECT s.orno, c.name FROM tcsls001 s JOIN tccom001 c ON c.compnr = 2 AND c.cuno = s.cuno"},
        {"SELECT s.orno, c.cuno FROM tcsls001 s LEFT JOIN tccom001 c ON c._compnr = 1 AND c.cuno = s.cuno", 0,
         "SELECT s.orno, c.cuno FROM tcsls001 s LEFT JOIN tccom001 c ON c.compnr = 1 AND c.cuno = s.cuno"},
        {"SELECT x.cuno, s.orno, c.cuno FROM tccom001 x, tcsls001 s JOIN tccom001 c ON c._compnr = s.orno "
         "WHERE x._compnr = 1 AND x.kind = c.kind",
         0,
         "SELECT x.cuno, s.orno, c.cuno FROM tccom001 x, tcsls001 s JOIN tccom001 c ON c.compnr = s.orno "
         "WHERE x.compnr = 1 AND x.kind = c.kind"},
        {"SELECT s.orno, s.cuno FROM tcsls001 s WHERE EXISTS (SELECT t.orno FROM tcsls001 t JOIN tccom001 c "
         "ON c._compnr = t.orno WHERE c.cuno = s.cuno AND c.kind = 2)",
         0,
         "SELECT s.orno, s.cuno FROM tcsls001 s WHERE EXISTS (SELECT t.orno FROM tcsls001 t JOIN tccom001 c "
         "ON c.compnr = t.orno WHERE c.cuno = s.cuno AND c.kind = 2)"},
        {"SELECT s.orno, COUNT(*) FROM tcsls001 s, tccom001 c WHERE c._compnr = 2 GROUP BY s.orno", 0,
         "SELECT s.orno, COUNT(*) FROM tcsls001 s, tccom001 c WHERE c.compnr = 2 GROUP BY s.orno"},
        {"SELECT s.orno, c.cuno, d.cuno FROM tcsls001 s JOIN (tccom001 c JOIN tccom001 d ON d._compnr = c.kind) "
         "ON c._compnr = s.orno",
         0,
         "SELECT s.orno, c.cuno, d.cuno FROM tcsls001 s JOIN (tccom001 c JOIN tccom001 d ON d.compnr = c.kind) "
         "ON c.compnr = s.orno"},
        {"SELECT x.cuno, x.kind FROM tccom001 x WHERE x._compnr = 1 AND EXISTS (SELECT s.orno FROM tcsls001 s "
         "JOIN (tccom001 c JOIN tccom001 d ON d.kind = x.kind) ON c._compnr = s.orno)",
         0,
         "SELECT x.cuno, x.kind FROM tccom001 x WHERE x.compnr = 1 AND EXISTS (SELECT s.orno FROM tcsls001 s "
         "JOIN (tccom001 c JOIN tccom001 d ON d.kind = x.kind AND d.compnr = 3) ON c.compnr = s.orno)"},
        {"SELECT s.orno, (SELECT MAX(c.name) FROM tcsls001 t JOIN tccom001 c ON c._compnr = t.orno "
         "WHERE t.cuno = s.cuno) FROM tcsls001 s",
         0,
         "SELECT s.orno, (SELECT MAX(c.name) FROM tcsls001 t JOIN tccom001 c ON c.compnr = t.orno "
         "WHERE t.cuno = s.cuno) FROM tcsls001 s"},
        {"SELECT s.orno, d.n FROM tcsls001 s JOIN (SELECT c._compnr, COUNT(*) n FROM tccom001 c GROUP BY c._compnr) d "
         "ON d._compnr = s.orno",
         0,
         "SELECT s.orno, d.n FROM tcsls001 s JOIN (SELECT compnr, COUNT(*) n FROM tccom001 GROUP BY compnr) d "
         "ON d.compnr = s.orno"},
        {"SELECT s.orno FROM tcsls001 s WHERE s.orno IN (SELECT c._compnr FROM tcsls001 t JOIN tccom001 c "
         "ON c._compnr = t.orno)",
         0,
         "SELECT s.orno FROM tcsls001 s WHERE s.orno IN (SELECT c.compnr FROM tcsls001 t JOIN tccom001 c "
         "ON c.compnr = t.orno)"},
        {"SELECT c.cuno, x.cuno FROM tccom001 c, tccom001 x WHERE c._compnr = 2 AND x._compnr = c._compnr", 0,
         "SELECT c.cuno, x.cuno FROM tccom001 c, tccom001 x WHERE c.compnr = 2 AND x.compnr = c.compnr"},
        {"SELECT cuno, _compnr FROM tccom001 WHERE {kind, _compnr} = {1, 2}", 0,
         "SELECT cuno, compnr FROM tccom001 WHERE kind = 1 AND compnr = 2"},
        {"SELECT s.orno, c.cuno, d.cuno FROM tcsls001 s JOIN tccom001 c ON c._compnr = s.orno "
         "JOIN tccom001 d ON d._compnr = c._compnr",
         0,
         "SELECT s.orno, c.cuno, d.cuno FROM tcsls001 s JOIN tccom001 c ON c.compnr = s.orno "
         "JOIN tccom001 d ON d.compnr = c.compnr"},
    };
    uint32_t seed = 25;
    int32_t runs = 20;
    // Without the variables the seeds run from 25 to 44. A value that is no number counts as 0,
    // and 0 runs compare nothing.
    if (const char* given = std::getenv("TARV_COMPNR_SEED")) seed = static_cast<uint32_t>(std::atoi(given));
    if (const char* given = std::getenv("TARV_COMPNR_RUNS")) runs = std::atoi(given);
    for (int32_t run = 0; run < runs; ++run) {
        // Each run has a seed of its own, which the failure message prints. Giving that seed with
        // a single run rebuilds the same rows.
        MakeRows(seed + static_cast<uint32_t>(run));
        for (const Query& query : queries) {
            EXPECT_EQ(sorted_lines(Rows(query.text, query.flags, query.company)), sorted_lines(Judge(query.judge)))
                << "seed " << seed + static_cast<uint32_t>(run) << ": " << query.text;
        }
    }
}

// Looks at the fetches and not at the rows, because reading a company once per order would give
// the same result and go unnoticed by the judge.
TEST_F(CompnrQueries, ACompanyJoinReadsEachCompanyOnceAndTheMappedOneFromItsPhysicalTable) {
    MakeRows(3);
    // Replaces the random orders by a fixed list in memory only. SQLite still has the random ones,
    // so Judge would not fit the data from here on.
    memory.rows[{"tcsls001", kStatementCompany}].clear();
    SQLSchemaPtr schema = sql_schema_get("tcsls001");
    // Companies 2 and 1 both repeat, 2 comes first, and 1500 names no company.
    for (int32_t orno : {2, 1, 2, 1, 2, 1500}) {
        SQLRow values;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
            const ColumnDescriptor& descriptor = schema->GetColumnDescriptor(column);
            values.push_back(descriptor.name == "orno"            ? sql_integer(orno)
                             : descriptor.type == QUARL_DATE      ? sql_date(1)
                             : descriptor.type == QUARL_TIMESTAMP ? sql_timestamp(0)
                                                                  : sql_string("x"));
        }
        memory.rows[{"tcsls001", kStatementCompany}].push_back(std::move(values));
    }
    // Leaves only the fetches of the statement below in the list.
    memory.made.clear();
    // The rows are ignored. If the statement failed before fetching, the list would stay empty and
    // the comparison below would report it.
    Rows("SELECT s.orno, c.cuno FROM tcsls001 s LEFT JOIN tccom001 c ON c._compnr = s.orno");
    std::vector<std::pair<std::string, int32_t>> customers;
    for (const auto& made : memory.made)
        if (made.first == "tccom001") customers.push_back(made);
    // Six orders lead to two fetches, in the order in which their companies first appear: 2, read
    // as 7, and then 1. The repeated numbers cause no further fetch, and 1500 causes none at all.
    EXPECT_EQ(customers,
              (std::vector<std::pair<std::string, int32_t>>{{"tccom001", kPhysicalOfMapped}, {"tccom001", 1}}));
}

// Needs no rows: each statement must end in an exception, whose state and message are compared in
// full.
TEST_F(CompnrQueries, RestrictionsTheEngineCannotServeAreRefused) {
    struct Refused {
        const char* text;
        uint32_t flags;
        const char* error;
    };
    // The expected text is the SQLSTATE, a blank and the message, as Rows joins them. Messages
    // that quote a column show it as the statement writes it, with its alias, so changing an alias
    // means changing the message too.
    const Refused cases[] = {
        {"SELECT cuno FROM tccom001 WHERE _compnr = 1000", 0, "42I79 Invalid company number 1000"},
        {"SELECT cuno FROM tccom001 WHERE _compnr > 5", 0, "42I89 Invalid company number expression"},
        {"SELECT cuno FROM tccom001 WHERE _compnr = 'A'", 0, "42I89 Invalid company number expression"},
        {"SELECT cuno FROM tccom001 WHERE _compnr = 1 OR _compnr = 2", 0, "42I30 Compnr specification in OR condition"},
        {"SELECT cuno FROM tccom001 WHERE NOT _compnr = 1", 0, "42I29 Compnr specification in NOT condition"},
        {"SELECT c.cuno FROM tccom001 c, tcsls001 s WHERE c._compnr = s.orno", 0,
         "42I89 Multi _compnr join can be used only in the ON clause of a join"},
        {"SELECT c.cuno FROM tcsls001 s RIGHT JOIN tccom001 c ON c._compnr = s.orno", 0,
         "42I89 this company_nr join predicate is only supported in the ON clause of INNER and LEFT OUTER joins"},
        {"SELECT c.cuno FROM tcsls001 s FULL JOIN tccom001 c ON c._compnr = s.orno", 0,
         "42I89 this company_nr join predicate is only supported in the ON clause of INNER and LEFT OUTER joins"},
        {"SELECT c.cuno FROM tcsls001 s JOIN tccom001 c ON s._compnr = c.kind", 0,
         "42I89 Unsupported multi company_nr join; the column 's._compnr' must identify a table from the right side "
         "of the join"},
        {"SELECT c.cuno FROM tcsls001 s JOIN tccom001 c ON c._compnr = c.kind", 0,
         "42I89 Unsupported multi company_nr join; the column 'c.kind' must identify a table from the left side of "
         "the join"},
        {"SELECT c.cuno FROM tcsls001 s JOIN tccom001 c ON s._compnr = s.orno", 0,
         "42I89 Unsupported multi company_nr join; the columns 's._compnr' and 's.orno' must identify tables from "
         "different sides of the join"},
        {"SELECT c.cuno FROM tcsls001 s JOIN tccom001 c ON c._compnr = s.orno AND c._compnr = s.orno", 0,
         "42I89 Conflict or unsupported combination in compnr restrictions"},
        // The driving side would take its companies from the rows that it drives.
        {"SELECT c.cuno FROM tcsls001 s JOIN tccom001 c ON c._compnr = s.orno AND s._compnr = c._compnr", 0,
         "42I89 Conflict or unsupported combination in compnr restrictions"},
        // A subquery of the ON condition runs on the join, outside the copies made for each company.
        {"SELECT c.cuno FROM tcsls001 s JOIN tccom001 c ON c._compnr = s.orno AND EXISTS (SELECT x.cuno "
         "FROM tccom001 x WHERE x._compnr = c._compnr AND x.kind = c.kind)",
         0, "42I89 Conflict or unsupported combination in compnr restrictions"},
        {"SELECT s.orno FROM tcsls001 s WHERE EXISTS (SELECT x.cuno FROM tccom001 x JOIN tccom001 c "
         "ON c._compnr = s.orno)",
         0, "42I89 Outer column reference in multi company join predicate"},
        {"SELECT c.cuno FROM tcsls001 s LEFT JOIN tccom001 c ON s._compnr = 100", 0,
         "42I89 Unsupported company join predicate; the right hand branch of the LEFT OUTER JOIN is not restricted"},
        {"SELECT c.cuno FROM tcsls001 s RIGHT JOIN tccom001 c ON c._compnr = 100", 0,
         "42I89 Unsupported company join predicate; the left hand branch of the RIGHT OUTER JOIN is not restricted"},
    };
    for (const Refused& refused : cases) EXPECT_EQ(Rows(refused.text, refused.flags), refused.error) << refused.text;
}

TEST_F(CompnrQueries, APreservedSideRestrictionBesideAnAppliedOneIsLeftToTheCondition) {
    MakeRows(7);
    // The restriction on s concerns the side whose rows a left join keeps, so it cannot remove
    // orders; it only takes part in matching. The orders are read for company 3, which makes it
    // true for each of them, and the judge can leave it out.
    EXPECT_EQ(sorted_lines(Rows("SELECT s.orno, c.cuno FROM tcsls001 s LEFT JOIN tccom001 c "
                                "ON s._compnr = 3 AND c._compnr = 1 AND c.cuno = s.cuno")),
              sorted_lines(Judge("SELECT s.orno, c.cuno FROM tcsls001 s LEFT JOIN tccom001 c "
                                 "ON c.compnr = 1 AND c.cuno = s.cuno")));
    // A full join keeps both sides, so company 100 does not choose what is read: the customers
    // come from company 3 and no pair matches. With four orders and two such customers, the result
    // is four order numbers and two nulls, which the judge builds as a union.
    EXPECT_EQ(sorted_lines(Rows("SELECT s.orno FROM tcsls001 s FULL JOIN tccom001 c ON c._compnr = 100")),
              sorted_lines(Judge("SELECT orno FROM tcsls001 UNION ALL SELECT NULL FROM tccom001 WHERE compnr = 3")));
}

// Covers a right side that is itself a join, where each of its two tables takes its company from a
// different column of the left row.
TEST_F(CompnrQueries, OneOnConditionCanTakeTheCompaniesOfTwoTablesFromTwoColumns) {
    MakeRows(11);
    // These tables exist only for this test, so MakeRows neither creates nor clears them.
    sqlite.execute(
        "CREATE TABLE tccom002 (name TEXT, srep TEXT, compnr INTEGER); CREATE TABLE tcsls002 (orno "
        "INTEGER, pono INTEGER)");
    for (int32_t company : kCompanies) {
        for (const char* name : {"n0", "n1"}) {
            // The company is written into the value, as in n0@2, so a row read for the wrong
            // company is visible in the result. The names n0 and n1 are two of the three that
            // customers can have.
            const std::string srep = std::string(name) + "@" + std::to_string(company);
            // Stored under the unmapped number, since the map concerns tccom001 alone: company 2
            // of this table is physical company 2.
            memory.rows[{"tccom002", company}].push_back({sql_string(name), sql_string(srep), sql_timestamp(0)});
            sqlite.execute("INSERT INTO tccom002 VALUES ('" + std::string(name) + "', '" + srep + "', " +
                           std::to_string(company) + ")");
        }
    }
    SQLSchemaPtr schema = sql_schema_get("tcsls002");
    // In the statement below pono chooses the company of c and orno that of d, so the pair 1, 2
    // joins customers of company 2 with representatives of company 1. Most pairs have two
    // different numbers, which would expose a mix-up of the columns.
    for (auto [orno, pono] : {std::pair{1, 2}, {2, 2}, {3, 1}, {1, 1}, {2, 3}}) {
        SQLRow values;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column) {
            const ColumnDescriptor& descriptor = schema->GetColumnDescriptor(column);
            // As for the orders above, but this table also has columns that need a real number.
            values.push_back(descriptor.name == "orno"            ? sql_integer(orno)
                             : descriptor.name == "pono"          ? sql_integer(pono)
                             : descriptor.type == QUARL_TIMESTAMP ? sql_timestamp(0)
                             : descriptor.type == QUARL_REAL      ? sql_real(1)
                                                                  : sql_string("i"));
        }
        memory.rows[{"tcsls002", kStatementCompany}].push_back(std::move(values));
        sqlite.execute("INSERT INTO tcsls002 VALUES (" + std::to_string(orno) + ", " + std::to_string(pono) + ")");
    }
    const std::vector<std::string> expected =
        sorted_lines(Judge("SELECT s.orno, s.pono, c.cuno, d.srep FROM tcsls002 s JOIN (tccom001 c JOIN tccom002 d ON "
                           "d.name = c.name) ON c.compnr = s.pono AND d.compnr = s.orno"));
    // Two empty results would be equal as well, so the rows of seed 11 must produce at least one
    // match for the comparison to mean anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(sorted_lines(Rows("SELECT s.orno, s.pono, c.cuno, d.srep FROM tcsls002 s JOIN (tccom001 c JOIN tccom002 "
                                "d ON d.name = c.name) ON c._compnr = s.pono AND d._compnr = s.orno")),
              expected);
}

}  // namespace
}  // namespace tarv::test
