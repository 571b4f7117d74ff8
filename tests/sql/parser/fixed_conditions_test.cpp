// Conditions that are the same for every row, in WHERE and in ON of every kind of join, and correlated scalar
// subqueries whose outer values repeat, against SQLite running the same query over the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sql/parser/parse_context.h"
#include "sql/parser/parser.h"
#include "sql/plan/differential_fixture.h"

namespace tarv::test::differential {
namespace {

class FixedConditions : public PlanDifferential {
protected:
    /// The engine's rows of the statement text, optimised as a statement runs it, sorted.
    std::vector<std::string> Engine(const std::string& text) {
        SQLVTreeData parsed;
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(SQLParseStatement(text, kSQLParseUtcTimestamps, parsed).release()));
        SQLVTScopeStack scopes;
        sql_map_names(plan, scopes, parsed, kMapTopLevel, nullptr);
        plan->Check();
        SQLParameter::AssignChecked(parsed.GetCompanyParameter(), kCompany);
        parsed.CalculateMinimalTableCompnrSets();
        std::unique_ptr<SQLRowSource> tree = plan->CreateRS(context());
        LookupDescriptors lookup;
        tree->Accept(lookup);
        std::vector<std::string> rows = rows_of(*simplified(std::move(tree)));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::vector<std::string> Judge(const std::string& sql) {
        std::vector<std::string> rows;
        for (const SqliteRow& row : sqlite.query(sql)) {
            std::string text;
            for (const SqliteValue& value : row) text += canonical(value) + "|";
            rows.push_back(text);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    /// Fills the tables until both have two rows at least, so that every join has pairs to keep or drop.
    void FillBoth(std::mt19937& random) {
        do Fill(random);
        while (sqlite.query("SELECT 1 FROM tccom001").size() < 2 || sqlite.query("SELECT 1 FROM tccom002").size() < 2);
    }
};

// The constant conditions, each as the engine and SQLite write it.
constexpr const char* kNull = "1 = CASE WHEN 1 = 2 THEN 1 END";
constexpr const char* kTrue = "2 > 1";
constexpr const char* kFalse = "'a' = 'b'";
// A value that is always NULL.
constexpr const char* kUnknown = "CASE WHEN 1 = 2 THEN 1 END";

std::string with(std::string text) {
    for (const auto& [name, condition] :
         {std::pair{"NULL?", kNull}, {"TRUE?", kTrue}, {"FALSE?", kFalse}, {"UNKNOWN?", kUnknown}}) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, std::string(name).size(), condition);
    }
    return text;
}

TEST_F(FixedConditions, ConstantConditionsKeepTheRowsThatSQLiteKeeps) {
    std::mt19937 random(7);
    FillBoth(random);
    const char* kQueries[] = {
        // WHERE over a cross join, alone and under the connectives.
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE FALSE?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE NOT (NULL?)",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE NOT (FALSE?)",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE a.name = b.name AND NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE a.name = b.name AND TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE a.name = b.name OR NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE a.name = b.name OR TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE NULL? OR TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a, tccom002 b WHERE NOT (NULL? OR FALSE?)",
        "SELECT a.cuno FROM tccom001 a WHERE a.kind > 1 AND FALSE?",
        // ON of each kind of join: an outer join keeps its preserved rows when the condition fails.
        "SELECT a.cuno, b.name FROM tccom001 a INNER JOIN tccom002 b ON NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a INNER JOIN tccom002 b ON TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a INNER JOIN tccom002 b ON a.name = b.name AND FALSE?",
        "SELECT a.cuno, b.name FROM tccom001 a INNER JOIN tccom002 b ON a.name = b.name AND TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON FALSE?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON a.name = b.name AND NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON a.name = b.name AND NOT (FALSE?)",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON a.name = b.name OR NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON FALSE? WHERE TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON TRUE? WHERE NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a RIGHT OUTER JOIN tccom002 b ON NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a RIGHT OUTER JOIN tccom002 b ON a.name = b.name AND TRUE?",
        "SELECT a.cuno, b.name FROM tccom001 a FULL OUTER JOIN tccom002 b ON FALSE?",
        "SELECT a.cuno, b.name FROM tccom001 a FULL OUTER JOIN tccom002 b ON a.name = b.name AND NULL?",
        "SELECT a.cuno, b.name FROM tccom001 a FULL OUTER JOIN tccom002 b ON a.name = b.name AND TRUE?",
    };
    for (const char* query : kQueries) {
        const std::string text = with(query);
        std::vector<std::string> judged = Judge(text);
        EXPECT_EQ(Engine(text), judged) << text;
    }
}

// An unknown member of an IN list or bound of a range makes the predicate unknown where no other member decides it,
// also under NOT; a row range compares its rows as wholes, with bounds of either length, and INRANGE each element
// between its own bounds.
TEST_F(FixedConditions, UnknownOperandsAndRowRangesKeepTheRowsThatSQLiteKeeps) {
    std::mt19937 random(9);
    FillBoth(random);
    const std::pair<const char*, const char*> kQueries[] = {
        {"SELECT a.cuno FROM tccom001 a WHERE a.kind IN (1, 2, UNKNOWN?)", nullptr},
        {"SELECT a.cuno FROM tccom001 a WHERE NOT (a.kind IN (1, 2, UNKNOWN?))", nullptr},
        {"SELECT a.cuno FROM tccom001 a WHERE UNKNOWN? IN (a.kind, 2)", nullptr},
        {"SELECT a.cuno FROM tccom001 a WHERE a.kind BETWEEN 1 AND UNKNOWN?", nullptr},
        {"SELECT a.cuno FROM tccom001 a WHERE NOT (a.kind BETWEEN 3 AND UNKNOWN?)", nullptr},
        {"SELECT a.cuno FROM tccom001 a WHERE NOT (a.kind <> UNKNOWN?)", nullptr},
        {"SELECT a.cuno FROM tccom001 a WHERE {a.kind, a.name} BETWEEN {1, 'bob'} AND {3, 'cy'}",
         "SELECT a.cuno FROM tccom001 a WHERE (a.kind, a.name) >= (1, 'bob') AND (a.kind, a.name) <= (3, 'cy')"},
        {"SELECT a.cuno FROM tccom001 a WHERE {a.kind, a.name} BETWEEN {2, 'b'} AND {2, 'd'}",
         "SELECT a.cuno FROM tccom001 a WHERE a.kind = 2 AND a.name BETWEEN 'b' AND 'd'"},
        {"SELECT a.cuno FROM tccom001 a WHERE {a.kind, a.name} BETWEEN {2, 'bob'} AND {3}",
         "SELECT a.cuno FROM tccom001 a WHERE (a.kind, a.name) >= (2, 'bob') AND a.kind <= 3"},
        {"SELECT a.cuno FROM tccom001 a WHERE {a.kind, a.name} INRANGE {1, 'b'} AND {3, 'd'}",
         "SELECT a.cuno FROM tccom001 a WHERE a.kind BETWEEN 1 AND 3 AND a.name BETWEEN 'b' AND 'd'"},
        {"SELECT a.cuno FROM tccom001 a WHERE {a.kind, a.name} INRANGE {1, 'c'} AND {3}",
         "SELECT a.cuno FROM tccom001 a WHERE a.kind BETWEEN 1 AND 3 AND a.name >= 'c'"},
    };
    for (const auto& [query, judged] : kQueries) {
        const std::string text = with(query);
        EXPECT_EQ(Engine(text), Judge(judged != nullptr ? judged : text)) << text;
    }
}

TEST_F(FixedConditions, AFixedConditionIsDecidedAgainAtEachExecution) {
    std::mt19937 random(8);
    FillBoth(random);
    const std::string text = with("SELECT a.cuno, b.name FROM tccom001 a LEFT OUTER JOIN tccom002 b ON FALSE?");
    SQLVTreeData parsed;
    SQLVTNodePtr plan(static_cast<SQLVTNode*>(SQLParseStatement(text, 0, parsed).release()));
    SQLVTScopeStack scopes;
    sql_map_names(plan, scopes, parsed, kMapTopLevel, nullptr);
    plan->Check();
    SQLParameter::AssignChecked(parsed.GetCompanyParameter(), kCompany);
    parsed.CalculateMinimalTableCompnrSets();
    std::unique_ptr<SQLRowSource> tree = simplified(plan->CreateRS(context()));
    prepare_tree(*tree);
    const size_t first = run_tree(*tree).size();
    tree->Break();
    EXPECT_EQ(run_tree(*tree).size(), first);
    tree->Break();
    EXPECT_EQ(first, Judge(text).size());
    EXPECT_GT(first, 0u);
}

TEST_F(FixedConditions, ACorrelatedSubqueryGivesEachOuterRowItsOwnAnswer) {
    const char* kQueries[] = {
        // The customers' names repeat: the same outer value again, and others between.
        "SELECT a.cuno, (SELECT MAX(c.srep) FROM tccom002 c WHERE c.name = a.name) FROM tccom001 a",
        "SELECT a.cuno, (SELECT COUNT(*) FROM tccom002 c WHERE c.name = a.name AND c.srep > a.cuno) FROM tccom001 a",
        // No row: NULL, for a repeated value too.
        "SELECT a.cuno, (SELECT c.srep FROM tccom002 c WHERE c.name = a.name AND 1 = 2) FROM tccom001 a",
        // NULL outer values, beside values met before, and an answer that only a NULL gives.
        "SELECT a.cuno, b.srep, (SELECT COUNT(*) FROM tccom002 c WHERE c.name = b.name OR b.name IS NULL) "
        "FROM tccom001 a LEFT OUTER JOIN tccom002 b ON a.name = b.srep",
        // Two outer blocks, and a subquery within the subquery reading the outermost one.
        "SELECT a.cuno, (SELECT MAX(c.srep) FROM tccom002 c WHERE c.name = a.name AND c.srep >= "
        "(SELECT MIN(d.srep) FROM tccom002 d WHERE d.name = a.name)) FROM tccom001 a",
        "SELECT a.cuno FROM tccom001 a WHERE a.kind < (SELECT COUNT(*) FROM tccom002 c WHERE c.name = a.name)",
    };
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        std::mt19937 random(seed);
        FillBoth(random);
        for (const char* query : kQueries) EXPECT_EQ(Engine(query), Judge(query)) << query;
    }
}

TEST_F(FixedConditions, ACorrelatedSubqueryFailsForEachOuterValueThatFindsTwoRows) {
    const std::string text = "SELECT a.cuno, (SELECT c.srep FROM tccom002 c WHERE c.name = a.name) FROM tccom001 a";
    int32_t failed = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        FillBoth(random);
        const bool twice =
            !Judge("SELECT 1 FROM tccom001 a WHERE (SELECT COUNT(*) FROM tccom002 c WHERE c.name = a.name) > 1")
                 .empty();
        try {
            EXPECT_EQ(Engine(text), Judge(text)) << text;
            EXPECT_FALSE(twice) << "no error for seed " << seed;
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "21000");
            EXPECT_TRUE(twice) << "seed " << seed;
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 8);
}

}  // namespace
}  // namespace tarv::test::differential
