// The DB2 dialect of native SQL: the nodes whose text DB2 needs in another form than the generic factory writes, and
// the refusals of what DB2 cannot run.
#pragma once

#include <cstdint>

#include "driver/agent/dialect_factory.h"
#include "sql/native/marker_factory.h"

namespace tarv::driver {

/// A parameter marker that carries its DB2 type: "CAST(? AS INTEGER)" and the like, "?" for a type without a cast.
/// A marker of undefined type prints nothing; it is still entered in the print context.
class SQLRSDb2ParameterRef : public SQLRSNatParameterRef {
public:
    using SQLRSNatParameterRef::SQLRSNatParameterRef;

    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// The marker's text by the value type and length of what it stands for, in the store mode given.
std::string db2_parameter_marker_text(int32_t type, int32_t length, bool unicode_store);

/// Its forms: date and timestamp arithmetic with labelled durations, division and averages in DOUBLE, EXTRACT as the
/// field's function, TIMESTAMP('...') literals, and RAW compared only at fixed and equal length, in IN too.
class SQLRSDb2StatementFactory final : public SQLRSNatMarkerFactory<SQLRSDb2ParameterRef, DialectStatementFactory> {
public:
    SQLRSDb2StatementFactory();

    /// The process's factory, made on first use and kept to the end.
    static SQLRSNatStatementFactory* Instance();

    SQLRSNatValueExprPtr createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                    const SQLNatCastTarget& target) override;
    SQLRSNatValueExprPtr createSubstring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string,
                                         const SQLRSSCValueExpr& start, const SQLRSSCValueExpr* length) override;
    /// Only a space may be trimmed: "Trim not supported; trim character other than space specified".
    SQLRSNatValueExprPtr createTrim(SQLRSNatScopeStack& scopes, int32_t kind, const SQLRSSCValueExpr* character,
                                    const SQLRSSCValueExpr& operand) override;
    /// The pattern must not depend on a row ("pattern in LIKE is variable") nor hold a subquery.
    SQLRSNatSearchCondPtr createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                     const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) override;
};

}  // namespace tarv::driver
