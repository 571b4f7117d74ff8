// Row-source trees, search conditions and value expressions in the native statement model. Each conversion answers
// the native form or refuses: a tree by answering null, an expression or a condition by raising SQLExUnsupported
// ("QP999", native error 215) with a fixed reason. A refusal is never an error of the statement: the builder that
// asked keeps the piece in the engine, where it runs above the fetch.
#pragma once

#include <memory>

#include "sql/native/search_conds.h"
#include "sql/native/value_expr.h"

namespace tarv {

class SQLRowSource;
class SQLRSSCSearchCond;
class SQLRSSCValueExpr;
class SQLRSNatScopeStack;
class SQLRSNatSubquery;

/// createNatSubquery: a new subquery, owned by the caller, that computes the rows of the tree in the database; null
/// when the tree has no native form, which holds when a leaf is not a native fetch, when a sort, nullify or prepare
/// stands in it, or when a filter, projection, grouping, join or union in it is refused. A company-number join, and a
/// join that feeds its inner side row by row through parameters, have none either. `scopes` holds the column
/// maps of the enclosing query levels of a subquery expression (null or empty for a tree of its own); the conversion
/// leaves it as it found it. A constant left outer join whose condition has no native form raises SQLExUnsupported.
/// A filter in the tree keeps its condition rebuilt as the AND of the translated conjuncts and the others.
/// A network fetch, clear-unreferenced node, company-number table, cloner or classic fetch stops the engine.
std::unique_ptr<SQLRSNatSubquery> sql_nat_create_subquery(SQLRowSource& source, SQLRSNatScopeStack* scopes);

/// createNatSearchCond: the native condition that tests the same thing; the scope stack is passed on unchanged.
SQLRSNatSearchCondPtr sql_nat_create_search_cond(const SQLRSSCSearchCond& condition, SQLRSNatScopeStack& scopes);

/// createNatValueExpr: the native expression that computes the same value. A column reference answers the node of
/// its level's column map itself, so the same node may stand in several places of the statement.
SQLRSNatValueExprPtr sql_nat_create_value_expr(const SQLRSSCValueExpr& expression, SQLRSNatScopeStack& scopes);

/// A leaf that owns a native subquery of its own (the driver's native fetch) answers createNatSubquery itself.
class SQLNatSubqueryLeaf {
public:
    /// A new subquery over the leaf's rows, owned by the caller, or null when the leaf has none to give.
    virtual std::unique_ptr<SQLRSNatSubquery> CreateNatSubquery(SQLRSNatScopeStack* scopes) = 0;

protected:
    ~SQLNatSubqueryLeaf() = default;
};

}  // namespace tarv
