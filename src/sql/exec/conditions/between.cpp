#include "sql/base/logger.h"
#include "sql/base/truth.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/condition_cost.h"
#include "sql/exec/conditions/expression_lists.h"
#include "sql/exec/visitor.h"
#include "sql/wire/value_store.h"

namespace tarv {

SQLRSSCBetween::SQLRSSCBetween(pSQLRSSCValueExprList operands, pSQLRSSCValueExprList lower, pSQLRSSCValueExprList upper)
    : operands_(std::move(operands)), lower_(std::move(lower)), upper_(std::move(upper)) {}

SQLSearchCondPtr SQLRSSCBetween::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCBetween>(clone_expressions(operands_, context), clone_expressions(lower_, context),
                                            clone_expressions(upper_, context));
}

void SQLRSSCBetween::GetValueStore(SQLPrepareContext& context) {
    bind_expressions(operands_, context, operand_stores_);
    bind_expressions(lower_, context, lower_stores_);
    bind_expressions(upper_, context, upper_stores_);
}

// One pass over the positions: the first position whose equality with the bound is not TRUE decides. The operands
// are evaluated again in each pass.
SQLTruthValue SQLRSSCBetween::EvaluateBound(pSQLRSSCValueExprList& bounds,
                                            const std::vector<SQLValueStore*>& bound_stores, int oper) {
    for (size_t i = 0; i < operands_.size(); ++i) {
        operands_[i]->Evaluate();
        bounds[i]->Evaluate();
        const SQLValueStore& x = *operand_stores_[i];
        const SQLValueStore& bound = *bound_stores[i];
        if (SQLValueStore::Compare(x, bound, kCompEqual) != kTruthTrue) return SQLValueStore::Compare(x, bound, oper);
    }
    return kTruthTrue;
}

SQLTruthValue SQLRSSCBetween::Evaluate() {
    const SQLTruthValue lower = EvaluateBound(lower_, lower_stores_, kCompGreaterThanOrEqual);
    if (lower == kTruthFalse) return kTruthFalse;
    const SQLTruthValue upper = EvaluateBound(upper_, upper_stores_, kCompLessThanOrEqual);
    return sql_truth_and(lower, upper);
}

void SQLRSSCBetween::Reset() {
    reset_expressions(operands_);
    reset_expressions(lower_);
    reset_expressions(upper_);
}

void SQLRSSCBetween::GetCost(double& major, double& minor) {
    major = 0;
    minor = 0;
    for (const auto* list : {&operands_, &lower_, &upper_}) {
        double x = 0;
        double y = 0;
        condition_list_cost(*list, x, y);
        major += x;
        minor += y;
    }
}

void SQLRSSCBetween::Accept(SQLVisitor& visitor) {
    accept_expressions(operands_, visitor);
    accept_expressions(lower_, visitor);
    accept_expressions(upper_, visitor);
    visitor.Visit(*this);
}

void SQLRSSCBetween::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    collect_column_refs(operands_, level, mode, list);
    collect_column_refs(lower_, level, mode, list);
    collect_column_refs(upper_, level, mode, list);
}

// Only the first element of each list is asked.
SQLTruthSet SQLRSSCBetween::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    const auto null = [&](const pSQLRSSCValueExprList& list) {
        return list.front()->GetNullifiedBehaviour(level, ranges) == kCertainlyNull;
    };
    if (null(operands_)) return kTruthUnknown;
    const int null_bounds = int{null(lower_)} + int{null(upper_)};
    return null_bounds == 2   ? kTruthUnknown
           : null_bounds == 1 ? kTruthFalse | kTruthUnknown
                              : kTruthFalse | kTruthTrue | kTruthUnknown;
}

SQLSearchCondPtr SQLRSSCBetween::SimplifySubqueries(SQLSearchCondPtr self) {
    simplify_expressions(operands_);
    simplify_expressions(lower_);
    simplify_expressions(upper_);
    return self;
}

void SQLRSSCBetween::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns,
                                         const pSQLParameterList& parameters) {
    replace_column_refs(operands_, level, columns, parameters);
    replace_column_refs(lower_, level, columns, parameters);
    replace_column_refs(upper_, level, columns, parameters);
}

void SQLRSSCBetween::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    const bool on = log.GetFlags() != 0;
    const auto word = [&](const char* text) {
        if (!on) return;
        log.WriteString(text);
        log.NewLine();
    };
    const auto print_list = [&](const pSQLRSSCValueExprList& list) {
        for (const auto& operand : list) {
            operand->Print();
            if (on) log.NewLine();
        }
    };
    if (on) {
        log.WriteString("Between(");
        log.Indent();
        log.NewLine();
    }
    print_list(operands_);
    word("BETWEEN");
    print_list(lower_);
    word("AND");
    print_list(upper_);
    if (on) log.Unindent();
    word(")");
}

}  // namespace tarv
