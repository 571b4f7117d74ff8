// Random trees written as token strings and rebuilt by the SQL agent give the rows of the trees they were written
// from, and the rebuilt trees write the same token strings again. TARV_SEED and TARV_QUERIES choose another or a
// longer run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

#include "driver/agent/tree_builder.h"
#include "sql/base/exceptions.h"
#include "sql/codec/token_writer.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/differential/compare.h"
#include "sql/exec/differential/engine_run.h"
#include "sql/exec/differential/random_queries.h"
#include "sql/exec/differential/tree_builder.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/function.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/support/rows.h"
#include "text/support/text_environment.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using tarv::test::Row;
using tarv::test::SQLRow;

// Only an unset variable gives the default. A value that does not begin with a number parses as 0,
// so TARV_QUERIES=abc runs no query, just as TARV_QUERIES=0 does.
uint32_t setting(const char* name, uint32_t otherwise) {
    const char* value = std::getenv(name);
    return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : otherwise;
}

/// A table in memory that writes itself as the leaf of a table of company 100, as a network fetch does.
class TableLeaf final : public tarv::test::SQLRSMemoryFetch, public SQLTokenStringLeaf {
public:
    // The leaf's tokens are written once, at construction, so a tree can be written before it is
    // prepared or run, and the hint is needed for nothing after that.
    TableLeaf(const std::string& name, const SQLIndexHint* hint, std::vector<ColumnDescriptor> columns,
              std::vector<SQLRow> rows)
        : SQLRSMemoryFetch(std::move(columns), std::move(rows)) {
        sql_write_table_leaf(tokens, name, 100, hint);
    }
    // The reference points into the leaf and ends with it.
    const SQLTokenString& GetTokenString() const override { return tokens; }

private:
    SQLTokenString tokens;
};

/// Table t is named tcdf000t; the second one has an index hint.
std::string name_of(int table) {
    // The number in the name is one above the index: table 0 is tcdf0001, and table 1, the hinted
    // one, is tcdf0002.
    return formatted("tcdf%04d", table + 1);
}

// The indexes stand in descending order, 2 before 1, so a reader that sorted or swapped them would
// fail the element checks in judge().
SQLIndexHint second_table_hint() {
    SQLIndexHint hint;
    hint.count = 2;
    hint.indexes = {2, 1};
    hint.order = SQLIndexHint::kAscending;
    return hint;
}

// What a leaf needs besides its name and hint. A token string carries only those two and the
// company, so the rebuilt leaf takes its columns and rows from here.
struct StoredTable {
    std::vector<ColumnDescriptor> columns;
    std::vector<SQLRow> rows;
};

// Takes the tree through one whole life: prepare, attach, fetch all rows, close. If a step throws,
// Close is not reached; judge() does not run such a tree again.
std::vector<Row> run(SQLRowSource& tree) {
    SQLRSPrepareInfo info(0, 1);
    tree.Prepare(info);
    tree.Attach(1);
    std::vector<Row> rows = tarv::test::execute(tree);
    tree.Close();
    return rows;
}

// Collects in outer the references that the tree leaves open. The expectation is not fatal, so the
// bytes come back even when it fails and the caller can still report them.
std::string written(SQLRowSource& tree) {
    SQLTokenString tokens;
    SQLOuterCRef2ParamList outer;
    sql_write_row_source(tokens, tree, 0, outer);
    EXPECT_TRUE(outer.IsEmpty()) << "a whole tree refers to nothing outside";
    return std::string(tokens.GetContent());
}

class TokenRoundTrip : public testing::Test {
protected:
    // Writes each random tree, rebuilds it from its bytes, and compares the bytes of a second
    // writing and the rows of both trees. Everything random follows from the seed, so a reported
    // query comes back with the same seed and a query count above its number.
    void judge(uint32_t seed) {
        constexpr int kFailuresShown = 5;
        const uint32_t queries = setting("TARV_QUERIES", 2000);
        tarv::test::RandomQueries random(seed);
        random.tables();
        std::map<std::string, StoredTable> tables;
        const SQLIndexHint hint = second_table_hint();
        tarv::test::TreeOptions options;
        // Notes the table under its name before the leaf takes the vectors: the assignment has to
        // copy them first, since the moves after it leave them empty. A later query that uses the
        // same table overwrites the entry.
        options.leaves = [&](int table, std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows) {
            tables[name_of(table)] = {columns, rows};
            return std::make_unique<TableLeaf>(name_of(table), table == 1 ? &hint : nullptr, std::move(columns),
                                               std::move(rows));
        };
        // Stands in for the driver's own table access: it finds the table by the name read from
        // the tokens. An unknown name throws, which the handler in the loop turns into a failure
        // of that query.
        SQLAgentLeafMaker leaves = [&](std::string_view table, int32_t compnr,
                                       const SQLIndexHint* got) -> std::unique_ptr<SQLRowSource> {
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and does
            // not compile in a function that has to return one.
            EXPECT_EQ(compnr, 100);
            const auto found = tables.find(std::string(table));
            if (found == tables.end()) throw SQLException("QP999", 513, "no table " + std::string(table));
            const bool hinted = table == name_of(1);
            EXPECT_EQ(got != nullptr, hinted) << table;
            if (got != nullptr) {
                EXPECT_EQ(got->count, 2);
                EXPECT_EQ(got->indexes[0], 2);
                EXPECT_EQ(got->indexes[1], 1);
                EXPECT_EQ(got->order, SQLIndexHint::kAscending);
            }
            // The new leaf gets the hint as it was read, not the original one, so a hint lost or
            // changed in reading also shows when the rebuilt tree is written again.
            return std::make_unique<TableLeaf>(found->first, got, found->second.columns, found->second.rows);
        };
        // The wrapping has a generator of its own, so a change to the draws below leaves the
        // queries of a seed as they are.
        std::mt19937 wrapping(seed);
        int failures = 0;
        // Failures count by query, not by fault, and the fifth ends the run, so one common fault
        // does not flood the log.
        for (uint32_t number = 0; number < queries && failures < kFailuresShown; ++number) {
            const tarv::test::RelationPtr query = random.query();
            std::unique_ptr<SQLRowSource> tree = tarv::test::build_tree(*query, random.data(), options);
            // Only a sort at the top of the query hands its keys to the comparison of rows; a sort
            // further down leaves the list empty.
            const std::vector<tarv::test::SortKey> keys =
                query->kind == tarv::test::RelationKind::kSort ? query->keys : std::vector<tarv::test::SortKey>{};
            // Some trees are read as a prepared set under hints, as the optimiser may hand them over.
            if (wrapping() % 4 == 0) {
                // Each hint is drawn on its own, so any combination can occur, none at all
                // included. The setters with a value draw a second time, and only when the hint is
                // chosen; the fetching size lies between 0 and 499.
                SQLHints hints;
                if (wrapping() % 2 == 0) hints.SetArrayFetching(static_cast<int32_t>(wrapping() % 2));
                if (wrapping() % 2 == 0) hints.SetArrayFetchingSize(static_cast<int32_t>(wrapping() % 500));
                if (wrapping() % 2 == 0) hints.SetOrdered();
                if (wrapping() % 2 == 0) hints.SetString("FIRST_ROWS");
                if (wrapping() % 2 == 0) hints.SetRowMode(static_cast<int32_t>(wrapping() % 2));
                if (wrapping() % 2 == 0) hints.SetNoHints();
                // The prepared set goes inside and the hints outside, around the whole query, so
                // the writer meets both before any other row source.
                tree = std::make_unique<SQLRSHints>(std::make_unique<SQLRSPrepare>(std::move(tree)), hints);
            }
            std::string fault;
            // Written before the tree runs, and outside the try block because the failure report
            // below needs the bytes. An exception from the writer therefore ends the whole test,
            // not just this query.
            const std::string bytes = written(*tree);
            try {
                // An INTEGER out of range stops both trees alike.
                std::string expected_state;
                std::vector<Row> expected;
                try {
                    expected = run(*tree);
                } catch (const SQLExDENumericValueOutOfRange& error) {
                    // Serves as a mark: once it is not empty, the rebuilt tree is expected to stop
                    // as well, and no rows are compared.
                    expected_state = error.GetSQLState();
                }
                SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
                SQLAgentParameterTable parameters;
                SQLAgentTree rebuilt = sql_agent_create_tree(tokens, 0, parameters, leaves);
                // Asked right after the build: tokens left over mean that the builder stopped
                // early, which matching rows alone might not reveal.
                if (!tokens.AtEnd()) fault += "the rebuilt tree ends before its token string\n";
                // The bytes can be compared directly since the random trees hold no parameters,
                // whose ids would differ.
                if (written(*rebuilt.query) != bytes) fault += "the rebuilt tree writes other tokens\n";
                if (expected_state.empty()) {
                    fault += tarv::test::difference(run(*rebuilt.query), expected, keys);
                } else {
                    // Only the out-of-range exception counts as agreement here; another
                    // SQLException passes on to the outer handler and becomes a fault.
                    try {
                        run(*rebuilt.query);
                        fault += "the rebuilt tree gives rows where the written one is out of range\n";
                    } catch (const SQLExDENumericValueOutOfRange&) {
                    }
                }
            } catch (const SQLException& error) {
                // Replaces the faults noted so far, so after an exception the report shows that
                // exception alone.
                fault = formatted("SQLSTATE %s (%d): %s", error.GetSQLState(), error.GetNativeError(), error.what());
            }
            if (fault.empty()) continue;
            ++failures;
            // A fresh token string over the same bytes, as the one above has been read to wherever
            // the builder stopped.
            SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
            ADD_FAILURE() << "query " << number << " of seed " << seed << ": " << fault << "tokens:\n"
                          << tokens.DumpText();
        }
    }

    // A member, so it exists before the test body starts and lasts until the body is done.
    tarv::test::TextEnvironment environment_;
};

TEST_F(TokenRoundTrip, RebuiltTreesGiveTheRowsOfTheirWrittenTrees) {
    judge(setting("TARV_SEED", 1));
}

/// Columns i INTEGER, s VARCHAR(10), a a text in three languages, t TIMESTAMP of table tcdf0009.
std::vector<ColumnDescriptor> kinds_columns() {
    // Width 6 leaves room for the longest texts, "three" and "trois". The depth of 3 has to match
    // the SetArray(3) in kinds_rows().
    ColumnDescriptor languages = tarv::test::sql_column("a", QUARL_STRING, 6);
    languages.depth = 3;
    return {tarv::test::sql_column("i", QUARL_INTEGER), tarv::test::sql_column("s", QUARL_STRING, 10), languages,
            tarv::test::sql_column("t", QUARL_TIMESTAMP)};
}

// Row n holds i = n + 4, so 4, 5 and 6, which the join keys further down rely on. The timestamps
// are 90061, 176461 and 262861; the first is 86400 * 1 + 3661.
std::vector<SQLRow> kinds_rows() {
    std::vector<SQLRow> rows;
    // The first text of a row is column s and the other three are the languages, hence the
    // language + 1 below. The last row has an empty first language.
    const char* texts[][4] = {
        {"abc", "eins", "one", "un"}, {"a%b", "zwei", "two", "deux"}, {"xyz", "", "three", "trois"}};
    for (int32_t n = 0; n < 3; ++n) {
        SQLValueStore languages;
        languages.SetArray(3);
        for (int32_t language = 0; language < 3; ++language)
            languages.GetElement(language) = tarv::test::sql_string(texts[n][language + 1]);
        rows.push_back({tarv::test::sql_integer(n + 4), tarv::test::sql_string(texts[n][0]), languages,
                        tarv::test::sql_timestamp(86400 * (n + 1) + 3661)});
    }
    return rows;
}

// Builds a new node at each call, because an expression owns its operands and none can be shared.
// The number indexes kinds_columns() unchecked and must be 0 to 3.
SQLValueExprPtr kinds_column(int32_t number) {
    return std::make_unique<SQLRSSCColumnRef>(0, number, kinds_columns()[static_cast<size_t>(number)]);
}

// Adds the arguments in the order of the vector. Callers fill that vector in a lambda called on
// the spot, since an initializer list cannot hand over move-only pointers.
template <class Function>
std::unique_ptr<Function> with_arguments(std::unique_ptr<Function> function, std::vector<SQLValueExprPtr> arguments) {
    for (SQLValueExprPtr& argument : arguments) function->AddArgument(std::move(argument));
    return function;
}

SQLValueExprPtr text(std::string_view bytes) {
    return std::make_unique<SQLRSSCStringConst>(bytes);
}

// The kinds that the random trees do not make: parameters, indexing, the multi-language functions, CONVERT_TZ, a
// fixed CAST, raw constants, both LIKE forms, the constant left outer join, PREPARE and hints.
TEST_F(TokenRoundTrip, TreesOfTheOtherTokenKindsGiveTheirRowsAndTokensAgain) {
    const std::vector<ColumnDescriptor> columns = kinds_columns();
    const std::vector<SQLRow> rows = kinds_rows();
    const auto table = [&] { return std::make_unique<TableLeaf>("tcdf0009", nullptr, columns, rows); };
    // The trees keep the address of this parameter, so it is declared before them and outlives
    // them. Its type is set before its value is assigned.
    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(parameter, 5);

    std::vector<std::unique_ptr<SQLRowSource>> trees;
    {
        std::vector<SQLValueExprPtr> values;
        values.push_back(std::make_unique<SQLRSSCIndexing>(kinds_column(2), std::make_unique<SQLRSSCIntegerConst>(2)));
        values.push_back(with_arguments(std::make_unique<SQLRSSCMLOneLang>(1), [] {
            std::vector<SQLValueExprPtr> a;
            a.push_back(kinds_column(2));
            return a;
        }()));
        values.push_back(with_arguments(std::make_unique<SQLRSSCMLLangOf>(0), [] {
            std::vector<SQLValueExprPtr> a;
            a.push_back(kinds_column(2));
            return a;
        }()));
        values.push_back(with_arguments(std::make_unique<SQLRSSCMLCheckInLang>(2), [] {
            std::vector<SQLValueExprPtr> a;
            a.push_back(kinds_column(2));
            return a;
        }()));
        // i + 5, which is 9, 10 or 11 for the three rows.
        values.push_back(
            std::make_unique<SQLRSSCAdd>(kinds_column(0), std::make_unique<SQLRSSCParameterRef>(&parameter)));
        // The length is given because the bytes contain a zero; without it the constant would end
        // after its first byte.
        values.push_back(std::make_unique<SQLRSSCRawConst>(std::string_view("\x01\x00\xff", 3)));
        values.push_back(with_arguments(std::make_unique<SQLRSSCCast>(QUARL_STRING, 5, 1), [] {
            std::vector<SQLValueExprPtr> a;
            a.push_back(kinds_column(1));
            return a;
        }()));
        values.push_back(with_arguments(std::make_unique<SQLRSSCConvertTZ>(), [] {
            std::vector<SQLValueExprPtr> a;
            a.push_back(kinds_column(3));
            a.push_back(text("UTC"));
            a.push_back(text("Europe/Berlin"));
            return a;
        }()));
        SQLRSSCValueExprRefPtrList projection;
        for (SQLValueExprPtr& value : values) projection.emplace_back(std::move(value));
        pSQLRSSCSearchCondList either;
        // With "!" as the escape, the first % is a literal one and the second a wildcard: "a%b"
        // matches and "abc" does not.
        either.push_back(std::make_unique<SQLRSSCLike>(kinds_column(1), text("a!%%"), text("!"), 1));
        either.push_back(std::make_unique<SQLRSSCLike>(kinds_column(1), text("^x"), nullptr, 0));
        SQLHints hints;
        hints.SetOrdered();
        hints.SetRowMode(1);
        // Here the hints and the prepared set lie below a projection, whereas judge() puts them
        // only at the top of a tree.
        trees.push_back(std::make_unique<SQLRSProject>(
            std::make_unique<SQLRSHints>(std::make_unique<SQLRSPrepare>(std::make_unique<SQLRSFilter>(
                                             table(), std::make_unique<SQLRSSCOr>(std::move(either)))),
                                         hints),
            std::move(projection), 0));
    }
    // Key 5, read from the parameter, equals i in the second row. Key 9 equals no i, so that join
    // has no match, yet the last check of the loop still requires output from it.
    for (int32_t key : {5, 9}) {
        pSQLRSSCValueExprList left, right;
        left.push_back(kinds_column(0));
        // The cast gives both branches one type; pointers to two different expression classes have
        // no common type for the conditional operator.
        right.push_back(key == 5 ? SQLValueExprPtr(std::make_unique<SQLRSSCParameterRef>(&parameter))
                                 : std::make_unique<SQLRSSCIntegerConst>(key));
        trees.push_back(std::make_unique<SQLRSConstLeftOuterJoin>(
            table(), std::make_unique<SQLRSSCComparison>(std::move(left), 0, std::move(right))));
    }

    // The one table serves every name, but the name and hint read from the tokens go into the
    // leaf, so a misread one shows in the second writing.
    const SQLAgentLeafMaker leaves = [&](std::string_view name, int32_t, const SQLIndexHint* hint) {
        return std::make_unique<TableLeaf>(std::string(name), hint, columns, rows);
    };
    for (std::unique_ptr<SQLRowSource>& tree : trees) {
        const std::string bytes = written(*tree);
        tarv::test::prepare_tree(*tree);
        const std::string expected = tarv::test::rows_text(tarv::test::run_tree(*tree));
        SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
        SQLAgentParameterTable parameters;
        SQLAgentTree rebuilt = sql_agent_create_tree(tokens, 0, parameters, leaves);
        EXPECT_TRUE(tokens.AtEnd());
        // The agent's parameter has an id of its own, which the statement binds by the client's.
        const auto dump = [](const std::string& content) {
            SQLTokenString items(content.data(), static_cast<int32_t>(content.size()));
            // Only the number of a parameter's id is blanked, so "SQLNWTbs4 17" after a parameter
            // reference becomes "SQLNWTbs4 id". All other tokens still have to agree.
            return std::regex_replace(items.DumpText(), std::regex("SQLNWTVEParameterRef SQLNWTbs4 [0-9]+"),
                                      "SQLNWTVEParameterRef SQLNWTbs4 id");
        };
        EXPECT_EQ(dump(written(*rebuilt.query)), dump(bytes));
        // The rebuilt tree has to get the same value 5 before it runs, or its rows could not
        // match. The test for null covers the join on key 9, which has no parameter.
        if (SQLParameter* bound = parameters.Find(parameter.GetId())) SQLParameter::AssignChecked(*bound, 5);
        tarv::test::prepare_tree(*rebuilt.query);
        EXPECT_EQ(tarv::test::rows_text(tarv::test::run_tree(*rebuilt.query)), expected);
        // Two trees that both give nothing would agree as well, so the expected text must not be
        // empty.
        EXPECT_NE(expected, "");
    }
}

}  // namespace
}  // namespace tarv::driver::test
