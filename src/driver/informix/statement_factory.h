// The Informix dialect of native SQL: DATETIME and INTERVAL literals, CONCAT, NVL, MOD, EXTRACT through casts, the
// collection-derived table, and markers that fix their parameter's type; and the refusals of what Informix cannot run.
#pragma once

#include <cstdint>
#include <string>

#include "driver/agent/dialect_factory.h"
#include "sql/native/marker_factory.h"

namespace tarv::driver {

/// A parameter marker wrapped so that Informix knows its type: "(0+?)", "CAST(? AS DATE)" and the like. A comparison
/// clears the cast flag, so that a string compared with it is a plain "?".
class SQLRSInformixParameterRef : public SQLRSNatParameterRef {
public:
    using SQLRSNatParameterRef::SQLRSNatParameterRef;

    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
    void ClearCast() { cast_ = false; }

private:
    bool cast_ = true;
};

/// The marker's text by the value type and length of what it stands for.
std::string inf_parameter_marker_text(int32_t type, int32_t length, bool cast);

/// "table(multiset(" the query "))" and its alias, with no blank between.
class SQLRSInformixDerivedTable : public SQLRSNatDerivedTable {
public:
    using SQLRSNatDerivedTable::SQLRSNatDerivedTable;

    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// Its forms: EXTRACT through casts of the field's DATETIME and DATETIME literals.
class SQLRSInformixStatementFactory final
    : public SQLRSNatMarkerFactory<SQLRSInformixParameterRef, DialectStatementFactory> {
public:
    SQLRSInformixStatementFactory();

    /// The process's factory, made on first use and kept to the end.
    static SQLRSNatStatementFactory* Instance();

    std::shared_ptr<SQLRSNatDerivedTable> createDerivedTable(SQLRSNatQueryPtr query) override;
    /// Of strings only: "Concatenation of binary strings not supported". With CAST_CONCAT_EXPRS set, a parameter is
    /// cast to CHAR of its length.
    SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                           const SQLRSSCValueExpr& right) override;
    SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                    const SQLNatCastTarget& target) override;
    /// Of strings only: "Substring on binary not supported".
    SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                         const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) override;
    /// Nested NVL; an argument that holds a parameter refuses it: "Parameters not supported in coalesce".
    SQLRSNatValueExprPtr createCoalesce(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& operands) override;
    /// COUNT of an expression is COUNT(*) when it cannot be NULL, else refused.
    SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                           const SQLRSSCValueExpr& argument) override;
    SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack& scopes, int32_t seconds) override;
    SQLRSNatValueExprPtr createRawConst(SQLRSNatScopeStack& scopes, std::string_view bytes) override;
    SQLRSNatSearchCondPtr createComparison(SQLRSNatScopeStack& scopes, int32_t code, const pSQLRSSCValueExprList& left,
                                           const pSQLRSSCValueExprList& right) override;
    SQLRSNatSearchCondPtr createBetween(SQLRSNatScopeStack& scopes, const pSQLRSSCValueExprList& value,
                                        const pSQLRSSCValueExprList& lower,
                                        const pSQLRSSCValueExprList& upper) override;
    SQLRSNatSearchCondPtr createInSet(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                      const pSQLRSSCValueExprList& elements) override;
    /// An escape character given by a parameter is refused.
    SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                     const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) override;
};

}  // namespace tarv::driver
