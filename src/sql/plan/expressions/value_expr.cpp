/*
 * Shared helpers of the plan's value expressions: collecting a type set from empty, and replacing
 * an owner's pointer after a cast or name resolution.
 */
#include "sql/plan/expressions/value_expr.h"

namespace tarv {

SQLVTTypeFlags SQLVTSCValueExpr::GetTypeFlags() {
    SQLVTTypeFlags flags;
    AddTypeFlags(flags);
    return flags;
}

bool SQLVTSCValueExpr::Equals(const SQLVTSCValueExpr&) const {
    return false;
}

void sql_cast(SQLVTSCValueExprPtr& expression, uint32_t type, int32_t promotion) {
    // The raw pointer keeps the call target reachable while ownership moves into the argument.
    SQLVTSCValueExpr* self = expression.get();
    expression = self->Cast(std::move(expression), type, promotion);
}

void sql_resolve_names(SQLVTSCValueExprPtr& expression, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                       const SQLWhereUsedHook* hook, int32_t in_expression) {
    SQLVTSCValueExpr* self = expression.get();
    expression = self->ResolveNames(std::move(expression), scopes, data, flags, hook, in_expression);
}

}  // namespace tarv
