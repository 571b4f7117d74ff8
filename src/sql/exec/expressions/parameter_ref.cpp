/*
 * Stands for a statement parameter within an expression tree. The node holds just a pointer to the
 * parameter and a result store; description, value and trace text are asked from the parameter
 * when needed.
 */
#include "sql/exec/expressions/parameter_ref.h"

#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"

namespace tarv {

// The pointer is kept without ownership, so the parameter must outlive this node and its clones.
SQLRSSCParameterRef::SQLRSSCParameterRef(SQLParameter* parameter) : parameter_(parameter) {}

void SQLRSSCParameterRef::GetCost(double& major, double& minor) const {
    major = 0;
    minor = 1;
}

void SQLRSSCParameterRef::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

ColumnDescriptor SQLRSSCParameterRef::GetColumnDescriptor() const {
    int32_t type = parameter_->GetType();
    // Only a STRING parameter is described as multibyte.
    return sql_expression_descriptor(type, parameter_->GetStrLength(), parameter_->GetCount(), type == QUARL_STRING,
                                     kCertainlyNull, 2);
}

void SQLRSSCParameterRef::Evaluate() {
    // Reads the parameter anew at each evaluation, so a value set in between shows up in the next
    // result.
    result_.Assign(parameter_->GetValueStore());
}

void SQLRSSCParameterRef::Print() const {
    sql_trace("ParameterRef(");
    parameter_->Print();
    sql_trace(")");
}

SQLValueExprPtr SQLRSSCParameterRef::Clone(SQLCloneContext) const {
    // The clone refers to the same parameter, not to a copy, so both nodes see the same value; the
    // context plays no part.
    return std::make_unique<SQLRSSCParameterRef>(parameter_);
}

}  // namespace tarv
