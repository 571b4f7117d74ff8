// The Informix dialect of native SQL: DATETIME and INTERVAL literals, CONCAT, NVL, MOD, EXTRACT through casts, the
// collection-derived table, and markers that fix their parameter's type; and the refusals of what Informix cannot run.
#pragma once

#include <cstdint>
#include <string>

#include "sql/native/statement_factory.h"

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

class SQLRSInformixStatementFactory final : public SQLRSNatStatementFactory {
public:
    /// The process's factory, made on first use and kept to the end.
    static SQLRSNatStatementFactory* Instance();

    std::shared_ptr<SQLRSNatDerivedTable> createDerivedTable(SQLRSNatQueryPtr query) override;
    /// Of strings only: "Concatenation of binary strings not supported". With CAST_CONCAT_EXPRS set, a parameter is
    /// cast to CHAR of its length.
    SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                           const SQLRSSCValueExpr& right) override;
    SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                    const SQLNatCastTarget& target) override;
    SQLRSNatValueExprPtr createExtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                       int32_t field) override;
    /// Of strings only: "Substring on binary not supported".
    SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                         const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) override;
    /// Nested NVL; an argument that holds a parameter refuses it: "Parameters not supported in coalesce".
    SQLRSNatValueExprPtr createCoalesce(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& operands) override;
    /// COUNT of an expression is COUNT(*) when it cannot be NULL, else refused.
    SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                           const SQLRSSCValueExpr& argument) override;
    /// Refuses seconds outside 0 .. 2^31 - 1: "Cannot convert N to timestamp literal".
    SQLRSNatValueExprPtr createTimestampConst(SQLRSNatScopeStack& scopes, int64_t seconds) override;
    SQLRSNatValueExprPtr createIntervalDaysConst(SQLRSNatScopeStack& scopes, int32_t days) override;
    SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack& scopes, int32_t seconds) override;
    SQLRSNatValueExprPtr createRawConst(SQLRSNatScopeStack& scopes, std::string_view bytes) override;
    SQLRSNatValueExprPtr createValueParameterRef(SQLRSNatScopeStack& scopes, const SQLValueStore& value) override;
    SQLRSNatValueExprPtr createColumnParameterRef(SQLRSNatScopeStack& scopes, int32_t level, int32_t column,
                                                  ColumnDescriptor descriptor) override;
    SQLRSNatValueExprPtr createParameterRef(SQLRSNatScopeStack& scopes, SQLParameter& parameter) override;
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
