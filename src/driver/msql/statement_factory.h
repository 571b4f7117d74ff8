// The SQL Server dialect of native SQL: date arithmetic with DATEADD and DATEDIFF, DATEPART, CONVERT, floating-point
// division and averages, ODBC's escapes for modulo, concatenation and timestamps, LTRIM and RTRIM, binary literals in
// hexadecimal and intervals as plain numbers. Where the layer stores strings as VARCHAR, string columns are cast to
// fixed-length CHAR (NCHAR in the Unicode store), so that they compare and concatenate as padded texts.
#pragma once

#include <cstdint>

#include "driver/agent/dialect_factory.h"

namespace tarv::driver {

class SQLRSMSQLStatementFactory final : public DialectStatementFactory {
public:
    SQLRSMSQLStatementFactory();

    /// The process's factory, made on first use and kept to the end.
    static SQLRSNatStatementFactory* Instance();

    SQLRSNatValueExprPtr createConcatenate(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                           const SQLRSSCValueExpr& right) override;
    SQLRSNatValueExprPtr createModulo(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                      const SQLRSSCValueExpr& right) override;
    /// REAL is written FLOAT and TIMESTAMP DATETIME, as T-SQL's REAL has four bytes and its TIMESTAMP is a row
    /// version; casts to RAW and to the intervals are refused.
    SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                    const SQLNatCastTarget& target) override;
    SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                         const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) override;
    /// Only a space may be trimmed: "Trim not supported; trim character other than space specified".
    SQLRSNatValueExprPtr createTrim(SQLRSNatScopeStack& scopes, int32_t kind, const SQLRSSCValueExpr* character,
                                    const SQLRSSCValueExpr& operand) override;
    /// The pattern must be a constant, whose '[' is written [[], as T-SQL reads [ as the start of a class.
    SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                     const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) override;

protected:
    /// Cast to fixed-length CHAR where the layer stores strings as VARCHAR (msql_cast_to_char).
    SQLRSNatValueExprPtr string_operand(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand) override;
};

/// The operand's native form, cast to a fixed-length character type where the layer stores it as VARCHAR.
SQLRSNatValueExprPtr msql_cast_to_char(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand);

}  // namespace tarv::driver
