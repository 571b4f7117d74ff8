// The operators, functions and CASE forms among the value-expression conversions: the limits of the native form
// (split or compressed columns, text in a multi-byte character set, arrays), then the dialect's node.
#pragma once

#include "sql/native/value_expr.h"

namespace tarv {

class SQLRSNatScopeStack;
class SQLRSSCValueExpr;

/// The native form of an operator, function or CASE form, or null when `expression` is none of them.
SQLRSNatValueExprPtr sql_nat_create_operator_expr(const SQLRSSCValueExpr& expression, SQLRSNatScopeStack& scopes);

/// Whether texts in a multi-byte character set have no native form: while TARV_SQL_CLB does not lift the rule, in
/// the classic store mode with a locale of more than one byte per character.
bool sql_nat_multibyte_rule();

}  // namespace tarv
