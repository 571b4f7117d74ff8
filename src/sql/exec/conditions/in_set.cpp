/*
 * Evaluates `tested IN (set)` in three-valued logic, as a chain of equality comparisons joined by
 * OR. Binding comes first: it records where the tested value and each element leave their results,
 * and evaluation then fills those stores and compares them pairwise. The static analysis for outer
 * joins follows the same truth rules without reading a row. The remaining operations pass through
 * to the tested expression first and then to the elements.
 */
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/condition_trace.h"
#include "sql/exec/conditions/expression_lists.h"
#include "sql/exec/visitor.h"
#include "sql/wire/value_store.h"

namespace tarv {

SQLRSSCInSet::SQLRSSCInSet(SQLValueExprPtr tested, pSQLRSSCValueExprList set)
    : tested_(std::move(tested)), set_(std::move(set)) {}

// The copy starts without bound stores, so it needs its own `GetValueStore` before it can be
// evaluated.
SQLSearchCondPtr SQLRSSCInSet::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCInSet>(tested_->Clone(context), clone_expressions(set_, context));
}

void SQLRSSCInSet::GetValueStore(SQLPrepareContext& context) {
    tested_store_ = tested_->GetValueStore(context);
    bind_expressions(set_, context, set_stores_);
}

// Kleene OR over the elements; the elements after the first match are not evaluated.
SQLTruthValue SQLRSSCInSet::Evaluate() {
    tested_->Evaluate();
    // FALSE is the answer for an empty set, even when the tested value is NULL, since no
    // comparison takes place.
    SQLTruthValue result = kTruthFalse;
    for (size_t i = 0; i < set_.size(); ++i) {
        set_[i]->Evaluate();
        const SQLTruthValue v = SQLValueStore::Compare(*tested_store_, *set_stores_[i], kCompEqual);
        if (v == kTruthTrue) return kTruthTrue;
        // UNKNOWN is only remembered, because a later element may still match: 5 IN (NULL, 5) is
        // TRUE, while 5 IN (NULL, 6) ends as UNKNOWN.
        if (v == kTruthUnknown) result = kTruthUnknown;
    }
    return result;
}

void SQLRSSCInSet::Reset() {
    tested_->Reset();
    reset_expressions(set_);
}

// The elements are summed without weights, and each one adds 1 to the minor cost.
void SQLRSSCInSet::GetCost(double& major, double& minor) {
    tested_->GetCost(major, minor);
    for (const auto& element : set_) {
        // Both start at zero for each element, so the cost of one element cannot be counted again
        // with the next.
        double x = 0;
        double y = 0;
        element->GetCost(x, y);
        major += x;
        minor += y + 1;
    }
}

void SQLRSSCInSet::Accept(SQLVisitor& visitor) {
    tested_->Accept(visitor);
    accept_expressions(set_, visitor);
    visitor.Visit(*this);
}

void SQLRSSCInSet::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    tested_->GetColumnRefs(level, mode, list);
    collect_column_refs(set_, level, mode, list);
}

SQLTruthSet SQLRSSCInSet::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    // This must precede the loop: with no elements `all_null` would stay true and the answer would
    // be UNKNOWN, where `Evaluate` gives FALSE.
    if (set_.empty()) return kTruthFalse;
    const int tested = tested_->GetNullifiedBehaviour(level, ranges);
    if (tested == kCertainlyNull) return kTruthUnknown;
    bool all_null = true;
    bool all_never_null = tested == kNeverNull;
    for (const auto& element : set_) {
        const int answer = element->GetNullifiedBehaviour(level, ranges);
        all_null = all_null && answer == kCertainlyNull;
        all_never_null = all_never_null && answer == kNeverNull;
    }
    if (all_null) return kTruthUnknown;
    // A mix of NULL and other elements gets all three values. The set may be wider than what can
    // really occur, but it must not leave out a possible value, or a caller could wrongly conclude
    // that rows are rejected.
    return all_never_null ? kTruthFalse | kTruthTrue : kTruthFalse | kTruthTrue | kTruthUnknown;
}

SQLSearchCondPtr SQLRSSCInSet::SimplifySubqueries(SQLSearchCondPtr self) {
    tested_->SimplifySubqueries();
    simplify_expressions(set_);
    return self;
}

void SQLRSSCInSet::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) {
    replace_column_refs(tested_, level, columns, parameters);
    replace_column_refs(set_, level, columns, parameters);
}

void SQLRSSCInSet::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) {
        log.WriteString("InSet(");
        log.Indent();
        log.NewLine();
        log.WriteString("expr:");
    }
    tested_->Print();
    if (on) {
        log.NewLine();
        log.WriteString("set:(");
        log.Indent();
        log.NewLine();
    }
    for (const auto& element : set_) {
        element->Print();
        if (on) log.NewLine();
    }
    trace_close();
    trace_close();
}

}  // namespace tarv
