#include "sql/exec/visitors/simplify_visitor.h"

#include <atomic>

#include "env/texts/data_languages.h"
#include "sql/base/logger.h"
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

// The walk under way on this thread (0 for none), and the number of the last walk opened in the process: a tree
// simplified on one thread and walked again on another must not take the second walk for the first.
thread_local uint64_t current_walk = 0;
std::atomic<uint64_t> last_walk{0};

// A second pass over a subquery that the walk has simplified gives the tree that the first left, so it is left out;
// only where the simplification trace is on is every pass made, as the trace shows each one.
template <class Holder>
void simplify_once(Holder& node, uint64_t walk) {
    if (node.SimplifiedInWalk() == walk && !SQLLogger::Instance().Traces(kSQLTraceSimplify)) return;
    node.SimplifySubquery();
    node.SetSimplifiedInWalk(walk);
}

}  // namespace

SQLSimplifyTreeVisitor::SQLSimplifyTreeVisitor(ColumnUsageInfo& usage, uint64_t languages)
    : usage(usage), languages(languages), opensWalk(current_walk == 0) {
    if (opensWalk) current_walk = last_walk.fetch_add(1, std::memory_order_relaxed) + 1;
    walk = current_walk;
}

SQLSimplifyTreeVisitor::~SQLSimplifyTreeVisitor() {
    if (opensWalk) current_walk = 0;
}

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

void SQLSimplifyTreeVisitor::Visit(SQLRSSCScalarSubquery& node) {
    simplify_once(node, walk);
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCExists& node) {
    simplify_once(node, walk);
}

void SQLSimplifyTreeVisitor::Visit(SQLRSSCInSubquery& node) {
    simplify_once(node, walk);
}

}  // namespace tarv
