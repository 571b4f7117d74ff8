// What the conditions do to each value expression of an operand list, in list order.
#pragma once

#include <vector>

#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/tree_lists.h"

namespace tarv {

pSQLRSSCValueExprList clone_expressions(const pSQLRSSCValueExprList& list, SQLCloneContext context);

/// Binds every expression and keeps its store's address at the same position of `stores`.
void bind_expressions(pSQLRSSCValueExprList& list, SQLPrepareContext& context, std::vector<SQLValueStore*>& stores);

void reset_expressions(pSQLRSSCValueExprList& list);
void accept_expressions(pSQLRSSCValueExprList& list, SQLVisitor& visitor);
void collect_column_refs(pSQLRSSCValueExprList& list, int level, int mode, pSQLRSSCColumnRefList& refs);
void simplify_expressions(pSQLRSSCValueExprList& list);
void replace_column_refs(pSQLRSSCValueExprList& list, int level, const SQLColumnIdList& columns,
                         const pSQLParameterList& parameters);

}  // namespace tarv
