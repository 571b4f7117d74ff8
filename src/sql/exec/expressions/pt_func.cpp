/*
 * Keeps an unknown function's name and arguments intact while the passes over the expression tree
 * go through it. The walks forward to the arguments in call order and add nothing of their own, so
 * column references and subqueries inside an argument are still found and rewritten. Evaluate is
 * the exception: it raises an error and touches no argument.
 */
#include "sql/exec/expressions/pt_func.h"

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {
namespace {

constexpr int32_t kPTFuncLength = 1234;
constexpr int8_t kVariableLength = 3;

}  // namespace

SQLRSSCPTFunc::SQLRSSCPTFunc(std::string name, std::vector<SQLValueExprPtr> arguments)
    : name(std::move(name)), arguments(std::move(arguments)) {}

// The caller's variables keep their old contents, so they must be initialised before the call.
// SQLRSSCSubstr::GetCost, for one, sets its locals to zero before it asks an operand.
void SQLRSSCPTFunc::GetCost(double&, double&) const {}

// Arguments come before the function, so a visitor has seen all the operands by the time it gets
// to this node.
void SQLRSSCPTFunc::Accept(SQLVisitor& visitor) {
    for (const SQLValueExprPtr& argument : arguments) argument->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCPTFunc::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    for (const SQLValueExprPtr& argument : arguments) argument->GetColumnRefs(level, mode, list);
}

ColumnDescriptor SQLRSSCPTFunc::GetColumnDescriptor() const {
    return sql_expression_descriptor(QUARL_STRING, kPTFuncLength, 1, true, kColumnNullable, kVariableLength);
}

void SQLRSSCPTFunc::SimplifySubqueries() {
    for (const SQLValueExprPtr& argument : arguments) argument->SimplifySubqueries();
}

void SQLRSSCPTFunc::Evaluate() {
    throw SQLException(kPTFuncEvaluatedState, kPTFuncEvaluatedNative,
                       "Cannot evaluate pass-through function '" + name + "'");
}

void SQLRSSCPTFunc::Reset() {
    for (const SQLValueExprPtr& argument : arguments) argument->Reset();
}

// The loop takes each argument by non-const reference so that replace_column_refs can put another
// node into the vector's slot. The function node itself stays, hence the null result.
SQLValueExprPtr SQLRSSCPTFunc::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                   const pSQLParameterList& parameters) {
    for (SQLValueExprPtr& argument : arguments) replace_column_refs(argument, level, columns, parameters);
    return nullptr;
}

void SQLRSSCPTFunc::Print() const {
    sql_trace("PTFunc(");
    sql_trace_indent();
    sql_trace(name);
    sql_trace("(");
    // The comma goes before each argument but the first, so a function without arguments prints as
    // NAME().
    bool first = true;
    for (const SQLValueExprPtr& argument : arguments) {
        if (!first) sql_trace(",");
        first = false;
        argument->Print();
    }
    sql_trace(")");
    sql_trace_unindent();
    sql_trace(")");
}

SQLValueExprPtr SQLRSSCPTFunc::Clone(SQLCloneContext context) const {
    std::vector<SQLValueExprPtr> copies;
    copies.reserve(arguments.size());
    for (const SQLValueExprPtr& argument : arguments) copies.push_back(argument->Clone(context));
    return std::make_unique<SQLRSSCPTFunc>(name, std::move(copies));
}

}  // namespace tarv
