#include "sql/exec/visitors/simplify_visitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "env/texts/data_languages.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/simplify_info.h"
#include "sql/support/rows.h"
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
    // EXISTS (SELECT s FROM (SELECT s, 7 FROM t)): the subquery's own pass takes out the extension that nothing reads.
    auto leaf = memory_table({sql_column("s", QUARL_INTEGER)}, {{sql_integer(1)}});
    SQLRowSource* table = leaf.get();
    auto extension = std::make_unique<SQLRSProjectExtension>(
        std::move(leaf), 1, SQLRSSCValueExprRefPtrList{std::make_shared<SQLRSSCIntegerConst>(7)});
    SQLRSSCValueExprRefPtrList list;
    list.push_back(std::shared_ptr<SQLRSSCValueExpr>(column(0, 0)));
    auto root = std::make_unique<SQLRSProject>(std::move(extension), std::move(list), 0);
    SQLRSProject& project = *root;
    SQLRSSCExists exists(std::move(root));
    SQLSimplifyTreeVisitor visitor(usage, sql_full_language_set());
    exists.Accept(visitor);
    EXPECT_EQ(&exists.Subquery(), &project);
    EXPECT_EQ(&project.GetChild(), table);
    EXPECT_EQ(entries(usage), "");
}

}  // namespace
}  // namespace tarv::test
