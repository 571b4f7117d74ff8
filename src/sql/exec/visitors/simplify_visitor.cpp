#include "sql/exec/visitors/simplify_visitor.h"

#include "env/texts/data_languages.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/row_source.h"
#include "sql/exec/simplify_info.h"

namespace tarv {

namespace {

uint64_t language_bit(int32_t language) {
    return language >= 0 && language <= kUndeterminedLanguage ? uint64_t{1} << language : 0;
}

}  // namespace

void SQLSimplifyTreeVisitor::Visit(SQLRSSCColumnRef& node) {
    if (node.GetNestingLevel() + GetDepth() != 0) return;
    usage.Add(node.GetColumnId(), LanguageUsage{.languages = languages, .langInd = 0});
}

void SQLSimplifyTreeVisitor::RecordMLArgument(SQLRSSCFunction& function, int32_t language, int32_t langInd) {
    const SQLValueExprRef argument = function.GetArgument(0);
    if (argument == nullptr) return;
    if (!argument->IsColumnRef()) {
        // Not the column reference that the function is built over: whatever it reads is needed as it stands.
        argument->Accept(*this);
        return;
    }
    auto& reference = static_cast<SQLRSSCColumnRef&>(*argument);
    if (reference.GetNestingLevel() + GetDepth() != 0) return;
    usage.Add(reference.GetColumnId(),
              LanguageUsage{.languages = language_bit(language) & languages, .langInd = langInd});
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCMLOneLang& node) {
    RecordMLArgument(node, node.GetLanguage(), 0);
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCMLLangOf& node) {
    RecordMLArgument(node, node.GetLanguage(), 0);
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCMLCheckInLang& node) {
    RecordMLArgument(node, node.GetLanguage(), 1);
}

// A subquery nested in another one is simplified with the tree around it, when that tree's operators run this
// visitor over their own expressions; simplifying it here as well would repeat the work at every level above.
void SQLSimplifyTreeVisitor::Visit(SQLRSSCScalarSubquery& node) {
    if (GetDepth() == 0) node.SimplifySubquery();
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCExists& node) {
    if (GetDepth() == 0) node.SimplifySubquery();
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCInSubquery& node) {
    if (GetDepth() == 0) node.SimplifySubquery();
}

}  // namespace tarv
