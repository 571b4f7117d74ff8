// The dialect's factory of native nodes. The conversions of row-source expressions and conditions hand their operands
// to it; it converts them itself (sql_nat_create_value_expr, sql_nat_create_search_cond, sql_nat_create_subquery with
// the same scope stack) and builds the node in its database's SQL. Each database derives its own factory; there is
// one per process, which callers never delete.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/tree_lists.h"
#include "sql/native/search_conds.h"
#include "sql/native/tables.h"
#include "sql/native/value_expr.h"

namespace tarv {

class SQLParameter;
class SQLRowSource;
class SQLRSNatScopeStack;
class SQLRSSCSearchCond;
class SQLRSSCValueExpr;
class SQLValueStore;

/// The target of a cast: a value type code, a length and whether a string is of fixed length.
struct SQLNatCastTarget {
    int32_t type = 0;
    int32_t length = 0;
    int32_t fixed = 0;
};

/// Every operation answers a new node, or refuses with SQLExUnsupported and its reason; the refusals of the operands'
/// own conversions pass through unchanged. Optional operands are null when absent.
class SQLRSNatStatementFactory {
public:
    virtual ~SQLRSNatStatementFactory() = default;

    /// The process's factory: the one installed with SetInstance, else in the runtime the in-process driver
    /// library's, whose absence stops the engine.
    static SQLRSNatStatementFactory& Instance();
    /// A driver installs its own; null goes back to the library's. The factory must outlive its use.
    static void SetInstance(SQLRSNatStatementFactory* factory);

    /// A derived table over the query, with its own alias.
    virtual std::shared_ptr<SQLRSNatDerivedTable> createDerivedTable(SQLRSNatQueryPtr query) = 0;
    /// A string literal holding a copy of the bytes; null when the dialect writes none.
    virtual SQLRSNatValueExprPtr createStrConst(std::string_view bytes) = 0;

    virtual SQLRSNatValueExprPtr createAdd(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                           const SQLRSSCValueExpr& right) = 0;
    virtual SQLRSNatValueExprPtr createSubtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                const SQLRSSCValueExpr& right) = 0;
    virtual SQLRSNatValueExprPtr createMultiply(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                const SQLRSSCValueExpr& right) = 0;
    virtual SQLRSNatValueExprPtr createDivide(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                              const SQLRSSCValueExpr& right) = 0;
    virtual SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                   const SQLRSSCValueExpr& right) = 0;
    virtual SQLRSNatValueExprPtr createModulo(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                              const SQLRSSCValueExpr& right) = 0;
    virtual SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                            const SQLNatCastTarget& target) = 0;
    /// `field`: 0 YEAR, 1 MONTH, 2 DAY, 3 HOUR, 4 MINUTE, 5 SECOND.
    virtual SQLRSNatValueExprPtr createExtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                               int32_t field) = 0;
    /// Upper case when `upper` is non-zero, else lower case.
    virtual SQLRSNatValueExprPtr createFold(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                            int32_t upper) = 0;
    virtual SQLRSNatValueExprPtr createConvertTZ(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                 const SQLRSSCValueExpr& from, const SQLRSSCValueExpr& to) = 0;
    virtual SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                                 const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) = 0;
    virtual SQLRSNatValueExprPtr createSimpleCase(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                  const SQLRSSCCase::WhenClauses& clauses,
                                                  const SQLRSSCValueExpr* otherwise) = 0;
    virtual SQLRSNatValueExprPtr createSearchedCase(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& clauses,
                                                    const SQLRSSCValueExpr* otherwise) = 0;
    /// The operands are the clauses' results.
    virtual SQLRSNatValueExprPtr createCoalesce(SQLRSNatScopeStack& scopes,
                                                const SQLRSSCCase::WhenClauses& operands) = 0;
    /// `kind`: 0 leading, 1 trailing, 2 both.
    virtual SQLRSNatValueExprPtr createTrim(SQLRSNatScopeStack& scopes, int32_t kind, const SQLRSSCValueExpr* character,
                                            const SQLRSSCValueExpr& operand) = 0;
    /// `function`: 0 MIN, 1 MAX, 2 SUM, 3 AVG, 4 COUNT.
    virtual SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                                   const SQLRSSCValueExpr& argument) = 0;
    /// Seconds since 1 January 1970 UTC.
    virtual SQLRSNatValueExprPtr createTimestampConst(SQLRSNatScopeStack& scopes, int64_t seconds) = 0;
    virtual SQLRSNatValueExprPtr createIntervalDaysConst(SQLRSNatScopeStack& scopes, int32_t days) = 0;
    virtual SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack& scopes, int32_t seconds) = 0;
    virtual SQLRSNatValueExprPtr createRawConst(SQLRSNatScopeStack& scopes, std::string_view bytes) = 0;
    /// A parameter marker that carries its own copy of the value.
    virtual SQLRSNatValueExprPtr createValueParameterRef(SQLRSNatScopeStack& scopes, const SQLValueStore& value) = 0;
    /// A parameter marker for column `column` of the query `level` levels outside the statement (negative), bound
    /// to that column's current value at every execution.
    virtual SQLRSNatValueExprPtr createColumnParameterRef(SQLRSNatScopeStack& scopes, int32_t level, int32_t column,
                                                          ColumnDescriptor descriptor) = 0;
    /// A parameter marker bound to the statement's parameter.
    virtual SQLRSNatValueExprPtr createParameterRef(SQLRSNatScopeStack& scopes, SQLParameter& parameter) = 0;

    virtual SQLRSNatSearchCondPtr createAnd(SQLRSNatScopeStack& scopes, const pSQLRSSCSearchCondList& members) = 0;
    virtual SQLRSNatSearchCondPtr createOr(SQLRSNatScopeStack& scopes, const pSQLRSSCSearchCondList& members) = 0;
    virtual SQLRSNatSearchCondPtr createNot(SQLRSNatScopeStack& scopes, const SQLRSSCSearchCond& negated) = 0;
    /// `code`: the comparison operators of SQLNatComparisonOperator; the lists are row values of one length.
    virtual SQLRSNatSearchCondPtr createComparison(SQLRSNatScopeStack& scopes, int32_t code,
                                                   const pSQLRSSCValueExprList& left,
                                                   const pSQLRSSCValueExprList& right) = 0;
    virtual SQLRSNatSearchCondPtr createBetween(SQLRSNatScopeStack& scopes, const pSQLRSSCValueExprList& value,
                                                const pSQLRSSCValueExprList& lower,
                                                const pSQLRSSCValueExprList& upper) = 0;
    virtual SQLRSNatSearchCondPtr createInSet(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                              const pSQLRSSCValueExprList& set) = 0;
    virtual SQLRSNatSearchCondPtr createInSubquery(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                   SQLRowSource& subquery) = 0;
    virtual SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                             const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) = 0;
    virtual SQLRSNatSearchCondPtr createRegexpLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                   const SQLRSSCValueExpr& pattern) = 0;
};

}  // namespace tarv
