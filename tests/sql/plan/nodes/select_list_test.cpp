/*
 * Checks how a SET clause trades the name of its target column for a column number by way of a
 * scope stack, and which targets it refuses. The SetClause tests push one scope level, directly or
 * through the fixture, and then map a clause or a whole list with MapColumnIds. Success empties
 * GetColumn and sets GetColumnNumber, while a refusal throws SQLExSyntaxError with the line of the
 * name and leaves the name in place. The last test covers a select item, whose texts can be taken
 * out once.
 */
#include "sql/plan/nodes/select_list.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

SQLVTIdentifierName name(std::string column, int32_t line) {
    return {.text = column, .column = column, .line = line};
}

// Puts one level with the columns t.a, t.b and t.rcd_utc on the stack, so a is column 0 and b is
// column 1.
struct Fixture {
    SQLVTScopeStack scopes;
    SQLVTreeData data;

    Fixture() {
        std::vector<SQLVTColumnInfo> columns;
        for (const char* column : {"a", "b", "rcd_utc"})
            columns.push_back({.correlation_name = "t", .descriptor = sql_column(column, QUARL_INTEGER)});
        scopes.Push(std::make_unique<SQLVTColumnScopeLevel>(std::move(columns)));
    }
};

TEST(SetClause, TakesTheNumberOfItsColumn) {
    Fixture f;
    SQLVTSetClauseList list;
    list.Add(std::make_unique<SQLVTSetClause>(name("b", 1), std::make_unique<SQLVTSCIntegerConst>(5)));
    list.Add(std::make_unique<SQLVTSetClause>(name("a", 2), std::make_unique<SQLVTSCIntegerConst>(6)));
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    list.Dump();
    list.MapColumnIds(f.scopes, f.data, 0);
    list.Dump();
    std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    // Clauses keep the order in which they were added, not that of the columns: b was added first
    // and has number 1.
    EXPECT_EQ(list.GetClauses()[0]->GetColumnNumber(), 1);
    EXPECT_FALSE(list.GetClauses()[0]->GetColumn().has_value());
    EXPECT_EQ(dump,
              "SetClauseList(\n   SetClause(b,IntegerConst(5))\n   ,SetClause(a,IntegerConst(6))\n)\n"
              "SetClauseList(\n   SetClause(1,IntegerConst(5))\n   ,SetClause(0,IntegerConst(6))\n)\n");
}

TEST(SetClause, RefusesUnknownColumnsAndTheAuditColumn) {
    struct Case {
        const char* column;
        uint32_t flags;
        const char* state;
        const char* message;
    };
    // The audit column is in the fixture's scope and is still refused with QP060; flag 0x100
    // changes just the wording of the message.
    for (const Case& c : {Case{"zz", 0, "42I03", "Unknown column 'zz'"},
                          Case{"rcd_utc", 0x100, "QP060", "Update on column 'rcd_utc' is not allowed"},
                          Case{"rcd_utc", 0, "QP060", "Unknown column 'rcd_utc'"}}) {
        Fixture f;
        SQLVTSetClause clause(name(c.column, 4), std::make_unique<SQLVTSCIntegerConst>(1));
        try {
            clause.MapColumnIds(f.scopes, f.data, c.flags);
            ADD_FAILURE() << c.column;
        } catch (const SQLExSyntaxError& error) {
            EXPECT_STREQ(error.GetSQLState(), c.state);
            EXPECT_EQ(error.GetMessage(), c.message);
            EXPECT_EQ(error.GetPosition(), 4);
        }
        EXPECT_TRUE(clause.GetColumn().has_value());
    }
}

/// A level whose combined column "ab" covers two columns and "one" a single column.
class CombinedColumns final : public SQLVTColumnScopeLevel {
public:
    CombinedColumns()
        : SQLVTColumnScopeLevel({{.correlation_name = "t", .descriptor = sql_column("a", QUARL_INTEGER)},
                                 {.correlation_name = "t", .descriptor = sql_column("b", QUARL_INTEGER)}}) {}

    // The correlation name is ignored, and info is left untouched when the name does not match.
    // The children are positions in this level, so {1} means b.
    bool ResolveCombinedColumn(std::string_view, std::string_view name, SQLVTColumnRefInfo& info) override {
        if (name != "ab" && name != "one") return false;
        info.kind = SQLVTColumnRefInfo::kCombined;
        info.combined_name = std::string(name);
        info.children = name == "ab" ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{1};
        return true;
    }
};

TEST(SetClause, TakesACombinedColumnOfOneColumnOnly) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    scopes.Push(std::make_unique<CombinedColumns>());
    SQLVTSetClause single(name("one", 2), std::make_unique<SQLVTSCIntegerConst>(1));
    single.MapColumnIds(scopes, data, 0);
    // A combined column with one child is replaced by that child, here position 1.
    EXPECT_EQ(single.GetColumnNumber(), 1);
    SQLVTSetClause both(name("ab", 3), std::make_unique<SQLVTSCIntegerConst>(1));
    try {
        both.MapColumnIds(scopes, data, 0);
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I63");
        EXPECT_EQ(error.GetMessage(), "Combined column 'ab' used in SET clause");
        EXPECT_EQ(error.GetPosition(), 3);
    }
    EXPECT_TRUE(both.GetColumn().has_value());
}

TEST(SelectItem, HandsOverItsTargetAndAlias) {
    SQLVTSelectItem item(name("a", 1), SQLVTNameText{"target", 1}, std::string("alias"));
    EXPECT_EQ(item.ReleaseFirstText(), "target");
    // The first call moved the target out, so a second one finds nothing.
    EXPECT_EQ(item.ReleaseFirstText(), std::nullopt);
    EXPECT_EQ(item.ReleaseSecondText(), "alias");
    EXPECT_FALSE(item.GetAlias().has_value());
}

}  // namespace
}  // namespace tarv::test
