/*
 * Supplies what the scalar functions share: owning the arguments, passing each tree operation down
 * to them, and collecting the stores from which their values are read. The order of calls matters:
 * AddArgument for each argument, then GetValueStore, then Evaluate in the derived class, which
 * reads arguments through EvaluateArgumentIsNull and argument_values_. Entry n of argument_values_
 * belongs to entry n of arguments_.
 */
#include "sql/exec/expressions/function.h"

#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"

namespace tarv {

// A vector does not promise in which order it destroys its elements, so the loop fixes the order
// itself.
SQLRSSCFunction::~SQLRSSCFunction() {
    while (!arguments_.empty()) arguments_.pop_back();
}

void SQLRSSCFunction::AddArgument(SQLValueExprPtr argument) {
    arguments_.emplace_back(std::move(argument));
}

void SQLRSSCFunction::GetCost(double& major, double& minor) const {
    major = 0;
    minor = 0;
    for (const SQLValueExprRef& argument : arguments_) {
        double argument_major = 0, argument_minor = 0;
        argument->GetCost(argument_major, argument_minor);
        major += argument_major;
        minor += argument_minor;
    }
    // The function's own share, added once after the arguments: two arguments of minor cost 1 give
    // 12, and a function without arguments costs 10.
    minor += 10;
}

void SQLRSSCFunction::AcceptArguments(SQLVisitor& visitor) {
    for (const SQLValueExprRef& argument : arguments_) {
        argument->Accept(visitor);
    }
}

void SQLRSSCFunction::Accept(SQLVisitor& visitor) {
    AcceptArguments(visitor);
    visitor.Visit(*this);
}

void SQLRSSCFunction::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    for (const SQLValueExprRef& argument : arguments_) {
        argument->GetColumnRefs(level, mode, list);
    }
}

int32_t SQLRSSCFunction::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    // Never NULL is the neutral start, so a function without arguments answers it and each
    // argument can only add to the chance of NULL.
    int32_t answer = kNeverNull;
    for (const SQLValueExprRef& argument : arguments_) {
        answer = sql_nullability_or(answer, argument->GetNullifiedBehaviour(level, ranges));
    }
    return answer;
}

void SQLRSSCFunction::SimplifySubqueries() {
    for (const SQLValueExprRef& argument : arguments_) {
        argument->SimplifySubqueries();
    }
}

SQLValueStore* SQLRSSCFunction::GetValueStore(SQLPrepareContext& context) {
    // Without the clearing, a second preparation would append behind the old stores and index n
    // would still read the store of the earlier one.
    argument_values_.clear();
    for (const SQLValueExprRef& argument : arguments_) {
        argument_values_.push_back(argument->GetValueStore(context));
    }
    // The store is a member of this node, so the pointer is good only as long as the node lives.
    return &result_;
}

void SQLRSSCFunction::Reset() {
    for (const SQLValueExprRef& argument : arguments_) {
        argument->Reset();
    }
}

bool SQLRSSCFunction::EqualsFunction(const SQLRSSCFunction& other) const {
    // The equal count checked here is what lets the loop index both argument lists with the same
    // i.
    if (GetFunctionName() != other.GetFunctionName() || arguments_.size() != other.arguments_.size()) {
        return false;
    }
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (!arguments_[i]->Equals(*other.arguments_[i])) {
            return false;
        }
    }
    return true;
}

SQLValueExprPtr SQLRSSCFunction::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                     const pSQLParameterList& parameters) {
    for (SQLValueExprRef& argument : arguments_) {
        // The argument is passed as a non-const reference so that it can be exchanged in place;
        // the function node itself stays, hence the null answer.
        replace_column_refs(argument, level, columns, parameters);
    }
    return nullptr;
}

void SQLRSSCFunction::Print() const {
    sql_trace(GetFunctionName());
    sql_trace("(");
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (i > 0) {
            sql_trace(",");
        }
        arguments_[i]->Print();
    }
    sql_trace(")");
}

void SQLRSSCFunction::CloneArguments(SQLRSSCFunction& copy, SQLCloneContext context) const {
    // Only the arguments are copied, not the collected stores: the copy needs its own
    // GetValueStore before it can be evaluated.
    for (const SQLValueExprRef& argument : arguments_) {
        copy.AddArgument(argument->Clone(context));
    }
}

bool SQLRSSCFunction::EvaluateArgumentIsNull(int32_t n) {
    // The store holds the current value only after the argument's Evaluate, so the order of these
    // two lines matters. The index is not checked here.
    arguments_[n]->Evaluate();
    return sql_value_is_null(*argument_values_[n]);
}

}  // namespace tarv
