#include "sql/exec/visitors/simplify_visitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "env/texts/data_languages.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/simplify_info.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

std::string entries(ColumnUsageInfo& usage) {
    std::string text;
    for (bool more = usage.First(); more; more = usage.Next()) {
        if (!text.empty()) text += ",";
        text += std::to_string(usage.ColumnId()) + ":" + std::to_string(usage.Usage().languages);
        if (usage.Usage().langInd != 0) text += "i";
    }
    return text;
}

SQLValueExprPtr column(int32_t nesting, int32_t id, int32_t type = QUARL_INTEGER) {
    return std::make_unique<SQLRSSCColumnRef>(nesting, id, sql_column("c", type));
}

/// SELECT <outer column 4>, <own column 0> FROM t(1 column), as the tree of a scalar subquery.
std::unique_ptr<SQLRowSource> correlated_subquery() {
    SQLRSSCValueExprRefPtrList list;
    list.push_back(std::shared_ptr<SQLRSSCValueExpr>(column(-1, 4)));
    list.push_back(std::shared_ptr<SQLRSSCValueExpr>(column(0, 0)));
    return std::make_unique<SQLRSProject>(memory_table({sql_column("s", QUARL_INTEGER)}, {}), std::move(list), 0);
}

/// A project that counts the simplification passes over it.
class CountedProject final : public SQLRSProject {
public:
    using SQLRSProject::SQLRSProject;
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override {
        ++passes;
        return SQLRSProject::Simplify(info);
    }
    size_t passes = 0;
};

/// SELECT s FROM (SELECT s, 7 FROM t): the simplification takes out the extension that nothing reads, and the
/// project's child becomes the table.
struct PrunableSubquery {
    std::unique_ptr<CountedProject> root;
    CountedProject* project;
    SQLRowSource* table;

    PrunableSubquery() {
        auto leaf = memory_table({sql_column("s", QUARL_INTEGER)}, {{sql_integer(1)}});
        table = leaf.get();
        auto extension = std::make_unique<SQLRSProjectExtension>(
            std::move(leaf), 1, SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCIntegerConst>(7)});
        SQLRSSCValueExprRefPtrList list;
        list.push_back(std::shared_ptr<SQLRSSCValueExpr>(column(0, 0)));
        root = std::make_unique<CountedProject>(std::move(extension), std::move(list), 0);
        project = root.get();
    }
    bool Pruned() const { return &project->GetChild() == table; }
    /// How often the simplification trace shows the project entered.
    size_t Passes(std::string_view trace) const {
        const std::string tag =
            "[" + std::to_string(project->GetNumber()) + "]SQLRSProject: SQLRSSimplifyInfo (NULL) (in)";
        size_t passes = 0;
        for (size_t at = trace.find(tag); at != std::string::npos; at = trace.find(tag, at + 1)) ++passes;
        return passes;
    }
};

/// A filter over a one-row table with `condition`.
std::unique_ptr<SQLRSFilter> filtered(SQLSearchCondPtr condition) {
    return std::make_unique<SQLRSFilter>(memory_table({sql_column("t", QUARL_INTEGER)}, {{sql_integer(2)}}),
                                         std::move(condition));
}

/// The simplification trace that `work` writes.
template <class Work>
std::string simplification_trace(Work&& work) {
    set_sql_trace(kSQLTraceSimplify);
    testing::internal::CaptureStderr();
    work();
    std::string trace = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return trace;
}

class SimplifyTreeVisitor : public testing::Test {
protected:
    void SetUp() override { al_read_data_langs("en_US:b\nnl:a\nde:a\n"); }
    void TearDown() override { al_read_data_langs(""); }

    Environment environment;
    ColumnUsageInfo usage;
};

TEST_F(SimplifyTreeVisitor, RecordsTheOperatorsOwnColumnsAlsoWhereASubqueryReadsThem) {
    auto sum =
        std::make_unique<SQLRSSCAdd>(column(0, 2), std::make_unique<SQLRSSCScalarSubquery>(correlated_subquery()));
    SQLSimplifyTreeVisitor visitor(usage, 0b011);
    sum->Accept(visitor);
    EXPECT_EQ(entries(usage), "2:3,4:3") << "not the subquery's own column 0";

    ColumnUsageInfo outer;
    auto reference = column(-1, 1);
    SQLSimplifyTreeVisitor inside(outer, 0b001);
    reference->Accept(inside);
    EXPECT_EQ(entries(outer), "") << "a reference to a query around the operator";
}

TEST_F(SimplifyTreeVisitor, AMultiLanguageFunctionAsksForItsOwnLanguageOnly) {
    struct Case {
        std::unique_ptr<SQLRSSCMLFunction> function;
        uint64_t languages;
        const char* recorded;
    };
    Case cases[] = {
        {std::make_unique<SQLRSSCMLOneLang>(2), 0b111, "3:4"},
        {std::make_unique<SQLRSSCMLOneLang>(2), 0b011, "3:0"},  // still needed, in no language
        {std::make_unique<SQLRSSCMLLangOf>(1), 0b111, "3:2"},
        {std::make_unique<SQLRSSCMLCheckInLang>(0), 0b111, "3:1i"},
    };
    for (Case& c : cases) {
        ColumnUsageInfo recorded;
        c.function->AddArgument(column(0, 3, QUARL_ML_STRING));
        SQLSimplifyTreeVisitor visitor(recorded, c.languages);
        c.function->Accept(visitor);
        EXPECT_EQ(entries(recorded), c.recorded) << c.function->GetFunctionName();
    }
}

TEST_F(SimplifyTreeVisitor, SimplifiesTheSubqueriesThatItMeets) {
    PrunableSubquery subquery;
    SQLRSSCExists exists(std::move(subquery.root));
    SQLSimplifyTreeVisitor visitor(usage, sql_full_language_set());
    exists.Accept(visitor);
    EXPECT_EQ(&exists.Subquery(), subquery.project);
    EXPECT_TRUE(subquery.Pruned());
    EXPECT_EQ(entries(usage), "");
}

// EXISTS (SELECT * FROM t WHERE EXISTS (SELECT s FROM (SELECT s, 7 FROM u))): the walk meets the inner subquery one
// level down and simplifies it there; the pass over the outer subquery meets it again and leaves it, as a second pass
// could change nothing. Another walk over the same tree is a walk of its own and simplifies it again. While the
// simplification trace is on, the second pass is made too and the trace shows both.
TEST_F(SimplifyTreeVisitor, SimplifiesASubqueryInsideAnotherOnceInAWalkAndTracesEveryPass) {
    PrunableSubquery inner;
    SQLRSSCExists outer(filtered(std::make_unique<SQLRSSCExists>(std::move(inner.root))));
    uint64_t walks[2] = {};
    for (uint64_t& walk : walks) {
        const size_t before = inner.project->passes;
        SQLSimplifyTreeVisitor visitor(usage, sql_full_language_set());
        walk = visitor.Walk();
        outer.Accept(visitor);
        EXPECT_EQ(inner.project->passes - before, 1U);
        EXPECT_TRUE(inner.Pruned());
    }
    EXPECT_NE(walks[0], walks[1]);
    EXPECT_EQ(entries(usage), "");

    const size_t before = inner.project->passes;
    const std::string trace = simplification_trace([&] {
        SQLSimplifyTreeVisitor visitor(usage, sql_full_language_set());
        outer.Accept(visitor);
    });
    EXPECT_EQ(inner.project->passes - before, 2U);
    EXPECT_EQ(inner.Passes(trace), 2U) << trace;
    EXPECT_TRUE(inner.Pruned());
}

// EXISTS (SELECT * FROM t WHERE EXISTS (SELECT s, 5 FROM (SELECT s, 5, (<subquery>) FROM u))): the pass over the
// middle subquery keeps the extension for its constant and does not look at the column that nothing reads, so only
// the walk, which meets the innermost subquery three levels down, simplifies it.
TEST_F(SimplifyTreeVisitor, SimplifiesASubqueryThatOnlyTheWalkReaches) {
    PrunableSubquery innermost;
    auto extension = std::make_unique<SQLRSProjectExtension>(
        memory_table({sql_column("u", QUARL_INTEGER)}, {{sql_integer(3)}}), 1,
        SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCIntegerConst>(5),
                                   std::make_shared<SQLRSSCScalarSubquery>(std::move(innermost.root))});
    SQLRowSource* kept = extension.get();
    SQLRSSCValueExprRefPtrList list;
    list.push_back(std::shared_ptr<SQLRSSCValueExpr>(column(0, 0)));
    list.push_back(std::shared_ptr<SQLRSSCValueExpr>(column(0, 1)));
    auto middle = std::make_unique<SQLRSProject>(std::move(extension), std::move(list), 0);
    SQLRSProject& project = *middle;
    SQLRSSCExists outer(filtered(std::make_unique<SQLRSSCExists>(std::move(middle))));
    {
        SQLSimplifyTreeVisitor visitor(usage, sql_full_language_set());
        outer.Accept(visitor);
    }
    EXPECT_EQ(&project.GetChild(), kept);
    EXPECT_EQ(innermost.project->passes, 1U);
    EXPECT_TRUE(innermost.Pruned());
}

}  // namespace
}  // namespace tarv::test
