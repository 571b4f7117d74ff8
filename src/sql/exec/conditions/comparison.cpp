#include "sql/exec/conditions/comparison.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/truth.h"
#include "sql/exec/conditions/condition_cost.h"
#include "sql/exec/conditions/expression_lists.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/visitor.h"
#include "sql/wire/value_store.h"

namespace tarv {

namespace {

constexpr const char* kOperNames[] = {"EQUAL",        "NOT_EQUAL",          "LESS_THAN",
                                      "GREATER_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN_OR_EQUAL"};

bool valid_oper(int oper) {
    return oper >= kCompEqual && oper <= kCompGreaterThanOrEqual;
}

bool is_null_answer(const SQLRSSCValueExpr& expression, int level, const SQLColumnRanges& ranges) {
    return expression.GetNullifiedBehaviour(level, ranges) == kCertainlyNull;
}

// A pair is null when either side is; the right one is asked only when the left one is not null.
bool pair_is_null(const SQLRSSCValueExpr& left, const SQLRSSCValueExpr& right, int level,
                  const SQLColumnRanges& ranges) {
    return is_null_answer(left, level, ranges) || is_null_answer(right, level, ranges);
}

}  // namespace

const char* sql_comp_oper_name(int oper) {
    if (!valid_oper(oper)) sql_internal_error(__FILE__, __LINE__, "Unexpected operator %d", oper);
    return kOperNames[oper];
}

SQLRSSCComparison::SQLRSSCComparison(pSQLRSSCValueExprList left, int oper, pSQLRSSCValueExprList right)
    : left_(std::move(left)), right_(std::move(right)), oper_(oper) {}

SQLSearchCondPtr SQLRSSCComparison::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCComparison>(clone_expressions(left_, context), oper_,
                                               clone_expressions(right_, context));
}

void SQLRSSCComparison::GetValueStore(SQLPrepareContext& context) {
    bind_expressions(left_, context, left_stores_);
    bind_expressions(right_, context, right_stores_);
}

SQLTruthValue SQLRSSCComparison::Evaluate() {
    switch (oper_) {
        case kCompEqual: return EvaluateEquality();
        case kCompNotEqual: return sql_truth_not(EvaluateEquality());
        case kCompLessThan:
        case kCompGreaterThan:
        case kCompLessThanOrEqual:
        case kCompGreaterThanOrEqual: return EvaluateOrdering();
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected operator %d", oper_);
    }
}

// The row equality: FALSE as soon as one pair differs, even after a pair that held a NULL.
SQLTruthValue SQLRSSCComparison::EvaluateEquality() {
    SQLTruthValue result = kTruthTrue;
    for (size_t i = 0; i < left_.size(); ++i) {
        left_[i]->Evaluate();
        right_[i]->Evaluate();
        const SQLTruthValue v = SQLValueStore::Compare(*left_stores_[i], *right_stores_[i], kCompEqual);
        if (v == kTruthFalse) return kTruthFalse;
        if (v != kTruthTrue) result = kTruthUnknown;
    }
    return result;
}

// Lexicographic: the first position whose equality is not TRUE decides, and later ones are not evaluated.
SQLTruthValue SQLRSSCComparison::EvaluateOrdering() {
    for (size_t i = 0; i < left_.size(); ++i) {
        left_[i]->Evaluate();
        right_[i]->Evaluate();
        const SQLValueStore& l = *left_stores_[i];
        const SQLValueStore& r = *right_stores_[i];
        if (SQLValueStore::Compare(l, r, kCompEqual) != kTruthTrue) return SQLValueStore::Compare(l, r, oper_);
    }
    return oper_ == kCompLessThan || oper_ == kCompGreaterThan ? kTruthFalse : kTruthTrue;
}

void SQLRSSCComparison::Reset() {
    reset_expressions(left_);
    reset_expressions(right_);
}

void SQLRSSCComparison::GetCost(double& major, double& minor) {
    double right_major = 0;
    double right_minor = 0;
    condition_list_cost(left_, major, minor);
    condition_list_cost(right_, right_major, right_minor);
    major += right_major;
    minor += right_minor;
}

void SQLRSSCComparison::Accept(SQLVisitor& visitor) {
    accept_expressions(left_, visitor);
    accept_expressions(right_, visitor);
    visitor.Visit(*this);
}

void SQLRSSCComparison::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    collect_column_refs(left_, level, mode, list);
    collect_column_refs(right_, level, mode, list);
}

SQLTruthSet SQLRSSCComparison::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    switch (oper_) {
        case kCompEqual:
        case kCompNotEqual: {
            size_t null_pairs = 0;
            for (size_t i = 0; i < left_.size(); ++i)
                if (pair_is_null(*left_[i], *right_[i], level, ranges)) ++null_pairs;
            const int set = null_pairs == left_.size() ? kTruthUnknown
                            : null_pairs > 0           ? kTruthFalse | kTruthUnknown
                                                       : kTruthFalse | kTruthTrue | kTruthUnknown;
            return oper_ == kCompNotEqual ? sql_truth_set_not(set) : set;
        }
        case kCompLessThan:
        case kCompGreaterThan:
        case kCompLessThanOrEqual:
        case kCompGreaterThanOrEqual:
            return pair_is_null(*left_[0], *right_[0], level, ranges) ? kTruthUnknown
                                                                      : kTruthFalse | kTruthTrue | kTruthUnknown;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected operator %d", oper_);
    }
}

SQLSearchCondPtr SQLRSSCComparison::SimplifySubqueries(SQLSearchCondPtr self) {
    simplify_expressions(left_);
    simplify_expressions(right_);
    return self;
}

void SQLRSSCComparison::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns,
                                            const pSQLParameterList& parameters) {
    replace_column_refs(left_, level, columns, parameters);
    replace_column_refs(right_, level, columns, parameters);
}

void SQLRSSCComparison::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    if (on) {
        log.WriteString("Comparison");
        log.Indent();
        log.NewLine();
    }
    const auto print_list = [&](const pSQLRSSCValueExprList& list) {
        for (const auto& operand : list) {
            operand->Print();
            if (on) log.NewLine();
        }
    };
    print_list(left_);
    if (on) {
        log.WriteString(sql_comp_oper_name(oper_));
        log.NewLine();
    }
    print_list(right_);
    if (on) log.Unindent();
}

// Every left operand a local column of the left input, every right operand one of the right input.
int SQLRSSCComparison::IsEquiJoin(int n) const {
    if (oper_ != kCompEqual) return 0;
    const auto local_column = [](const SQLRSSCValueExpr& e, auto&& in_side) {
        if (!e.IsColumnRef()) return false;
        const auto& ref = static_cast<const SQLRSSCColumnRef&>(e);
        return ref.GetNestingLevel() == 0 && in_side(ref.GetColumnId());
    };
    for (const auto& e : left_)
        if (!local_column(*e, [n](int c) { return c < n; })) return 0;
    for (const auto& e : right_)
        if (!local_column(*e, [n](int c) { return c >= n; })) return 0;
    return 1;
}

}  // namespace tarv
