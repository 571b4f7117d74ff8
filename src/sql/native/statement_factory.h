// The dialect's factory of native nodes. The conversions of row-source expressions and conditions hand their operands
// to it; it converts them itself (sql_nat_create_value_expr, sql_nat_create_search_cond, sql_nat_create_subquery with
// the same scope stack) and builds the node in its database's SQL. Each database derives its own factory; there is
// one per process, which callers never delete.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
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
/// own conversions pass through unchanged. Optional operands are null when absent. The operations here write the
/// generic (ANSI) form; a dialect replaces those whose SQL differs. CONVERT_TZ and regular-expression LIKE are
/// refused, and a split or compressed operand of a comparison, BETWEEN, IN or IN-subquery too.
class SQLRSNatStatementFactory {
public:
    virtual ~SQLRSNatStatementFactory() = default;

    /// The process's factory: the one installed with SetInstance, else in the runtime the in-process driver
    /// library's, whose absence stops the engine.
    static SQLRSNatStatementFactory& Instance();
    /// A driver installs its own; null goes back to the library's. The factory must outlive its use.
    static void SetInstance(SQLRSNatStatementFactory* factory);

    /// A derived table over the query, with its own alias.
    virtual std::shared_ptr<SQLRSNatDerivedTable> createDerivedTable(SQLRSNatQueryPtr query);
    /// A string literal holding a copy of the bytes; null when the dialect writes none.
    virtual SQLRSNatValueExprPtr createStrConst(std::string_view bytes);

    virtual SQLRSNatValueExprPtr createAdd(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                           const SQLRSSCValueExpr& right);
    virtual SQLRSNatValueExprPtr createSubtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                const SQLRSSCValueExpr& right);
    virtual SQLRSNatValueExprPtr createMultiply(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                const SQLRSSCValueExpr& right);
    virtual SQLRSNatValueExprPtr createDivide(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                              const SQLRSSCValueExpr& right);
    virtual SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                   const SQLRSSCValueExpr& right);
    virtual SQLRSNatValueExprPtr createModulo(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                              const SQLRSSCValueExpr& right);
    virtual SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                            const SQLNatCastTarget& target);
    /// `field`: 0 YEAR, 1 MONTH, 2 DAY, 3 HOUR, 4 MINUTE, 5 SECOND.
    virtual SQLRSNatValueExprPtr createExtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                               int32_t field);
    /// Upper case when `upper` is non-zero, else lower case.
    virtual SQLRSNatValueExprPtr createFold(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand, int32_t upper);
    virtual SQLRSNatValueExprPtr createConvertTZ(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                 const SQLRSSCValueExpr& from, const SQLRSSCValueExpr& to);
    virtual SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                                 const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length);
    virtual SQLRSNatValueExprPtr createSimpleCase(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                  const SQLRSSCCase::WhenClauses& clauses,
                                                  const SQLRSSCValueExpr* otherwise);
    virtual SQLRSNatValueExprPtr createSearchedCase(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& clauses,
                                                    const SQLRSSCValueExpr* otherwise);
    /// The operands are the clauses' results.
    virtual SQLRSNatValueExprPtr createCoalesce(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& operands);
    /// `kind`: 0 leading, 1 trailing, 2 both.
    virtual SQLRSNatValueExprPtr createTrim(SQLRSNatScopeStack& scopes, int32_t kind, const SQLRSSCValueExpr* character,
                                            const SQLRSSCValueExpr& operand);
    /// `function`: 0 MIN, 1 MAX, 2 SUM, 3 AVG, 4 COUNT.
    virtual SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                                   const SQLRSSCValueExpr& argument);
    /// Seconds since 1 January 1970 UTC.
    virtual SQLRSNatValueExprPtr createTimestampConst(SQLRSNatScopeStack& scopes, int64_t seconds);
    virtual SQLRSNatValueExprPtr createIntervalDaysConst(SQLRSNatScopeStack& scopes, int32_t days);
    virtual SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack& scopes, int32_t seconds);
    virtual SQLRSNatValueExprPtr createRawConst(SQLRSNatScopeStack& scopes, std::string_view bytes);
    /// A parameter marker that carries its own copy of the value.
    virtual SQLRSNatValueExprPtr createValueParameterRef(SQLRSNatScopeStack& scopes, const SQLValueStore& value);
    /// A parameter marker for column `column` of the query `level` levels outside the statement (negative), bound
    /// to that column's current value at every execution.
    virtual SQLRSNatValueExprPtr createColumnParameterRef(SQLRSNatScopeStack& scopes, int32_t level, int32_t column,
                                                          ColumnDescriptor descriptor);
    /// A parameter marker bound to the statement's parameter.
    virtual SQLRSNatValueExprPtr createParameterRef(SQLRSNatScopeStack& scopes, SQLParameter& parameter);

    virtual SQLRSNatSearchCondPtr createAnd(SQLRSNatScopeStack& scopes, const pSQLRSSCSearchCondList& members);
    virtual SQLRSNatSearchCondPtr createOr(SQLRSNatScopeStack& scopes, const pSQLRSSCSearchCondList& members);
    virtual SQLRSNatSearchCondPtr createNot(SQLRSNatScopeStack& scopes, const SQLRSSCSearchCond& negated);
    /// `code`: the comparison operators of SQLNatComparisonOperator; the lists are row values of one length.
    virtual SQLRSNatSearchCondPtr createComparison(SQLRSNatScopeStack& scopes, int32_t code,
                                                   const pSQLRSSCValueExprList& left,
                                                   const pSQLRSSCValueExprList& right);
    virtual SQLRSNatSearchCondPtr createBetween(SQLRSNatScopeStack& scopes, const pSQLRSSCValueExprList& value,
                                                const pSQLRSSCValueExprList& lower, const pSQLRSSCValueExprList& upper);
    virtual SQLRSNatSearchCondPtr createInSet(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                              const pSQLRSSCValueExprList& set);
    virtual SQLRSNatSearchCondPtr createInSubquery(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                   SQLRowSource& subquery);
    virtual SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                             const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape);
    virtual SQLRSNatSearchCondPtr createRegexpLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                   const SQLRSSCValueExpr& pattern);

protected:
    /// "(" left, the operator, right ")".
    static SQLRSNatValueExprPtr binary(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                       const SQLRSSCValueExpr& right, int32_t code);
    /// A template function over the operands converted in order: %1 the first.
    static SQLRSNatValueExprPtr templated(SQLRSNatScopeStack& scopes, std::string pattern,
                                          std::initializer_list<const SQLRSSCValueExpr*> operands);
    /// The native form of `expression`, refused with `reason` when it is split or compressed.
    static SQLRSNatValueExprPtr whole(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& expression,
                                      const char* reason);

    /// The native form of a result of a CASE, or null for none.
    using CaseResultConversion = SQLRSNatValueExprPtr (*)(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr* result);
    /// A searched CASE whose conditions are converted as they are, and its results and else by `result`.
    static SQLRSNatValueExprPtr searched_case(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& clauses,
                                              const SQLRSSCValueExpr* otherwise, CaseResultConversion result);
};

/// The text of a cast target: "BIT VARYING(1024)" for RAW, "CHAR(n)" or "VARCHAR(n)" for STRING, else the type's
/// name.
std::string sql_nat_cast_type_text(const SQLNatCastTarget& target);

}  // namespace tarv
