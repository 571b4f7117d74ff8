// The statement factory from which the database layers derive theirs: the operations whose shape several dialects
// share, with what their SQL writes differently given as data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "driver/agent/dialect_support.h"
#include "sql/native/statement_factory.h"

namespace tarv::driver {

/// Which RAW operands the database compares only when both are of fixed and equal length.
enum class RawComparisons : int32_t { kAnyLength, kFixedInComparisons, kFixedInComparisonsAndSets };

/// A timestamp literal, {} its UTC text. Seconds outside 0 .. 2^31 - 1 are refused then, with `refusal`, or where
/// that is null with "Cannot convert N to timestamp literal".
struct TimestampForm {
    const char* literal = nullptr;
    const char* refusal = nullptr;
};

/// A dialect's own words for the shared operations. An empty or null member leaves the generic form, save where a
/// member says otherwise. In a pattern, %1 and %2 stand for the operands and {} for the text that the member names.
struct DialectForms {
    /// Additions and subtractions by the operator and the operands' types, before the generic operator.
    std::span<const TypePattern> arithmetic;
    /// The cast of an operand to a floating-point number, "CAST(%1 AS DOUBLE)": the dividend of a division and the
    /// operand of AVG take it, so that neither is worked out in integers.
    const char* real_cast = nullptr;
    /// EXTRACT of a field, {} its name, as often as the pattern writes it.
    const char* extract = nullptr;
    TimestampForm timestamp;
    /// A binary literal, {} its bytes in upper-case hexadecimal.
    const char* raw_literal = nullptr;
    /// Those of a comparison, of IN and of IN-subquery; a refusal is SQLExUnsupported.
    RawComparisons raw_comparisons = RawComparisons::kAnyLength;
};

/// The intervals are written as plain numbers of days and of seconds, as each database's SQL reads them; a dialect
/// that writes seconds as an interval literal replaces createIntervalSecondsConst. The operations take their operands
/// as SQLRSNatStatementFactory's do.
class DialectStatementFactory : public SQLRSNatStatementFactory {
public:
    explicit DialectStatementFactory(const DialectForms& forms) : forms_(forms) {}

    SQLRSNatValueExprPtr createAdd(SQLRSNatScopeStack&, const SQLRSSCValueExpr&, const SQLRSSCValueExpr&) override;
    SQLRSNatValueExprPtr createSubtract(SQLRSNatScopeStack&, const SQLRSSCValueExpr&, const SQLRSSCValueExpr&) override;
    SQLRSNatValueExprPtr createDivide(SQLRSNatScopeStack&, const SQLRSSCValueExpr&, const SQLRSSCValueExpr&) override;
    SQLRSNatValueExprPtr createExtract(SQLRSNatScopeStack&, const SQLRSSCValueExpr&, int32_t) override;
    /// UPPER or LOWER of the operand as the dialect's string functions take it (`string_operand`).
    SQLRSNatValueExprPtr createFold(SQLRSNatScopeStack&, const SQLRSSCValueExpr&, int32_t) override;
    SQLRSNatValueExprPtr createSetFuncSpec(SQLRSNatScopeStack&, int32_t, const SQLRSSCValueExpr&) override;
    SQLRSNatValueExprPtr createTimestampConst(SQLRSNatScopeStack&, int64_t) override;
    SQLRSNatValueExprPtr createIntervalDaysConst(SQLRSNatScopeStack&, int32_t) override;
    SQLRSNatValueExprPtr createIntervalSecondsConst(SQLRSNatScopeStack&, int32_t) override;
    SQLRSNatValueExprPtr createRawConst(SQLRSNatScopeStack&, std::string_view) override;
    SQLRSNatSearchCondPtr createComparison(SQLRSNatScopeStack&, int32_t, const pSQLRSSCValueExprList&,
                                           const pSQLRSSCValueExprList&) override;
    SQLRSNatSearchCondPtr createInSet(SQLRSNatScopeStack&, const SQLRSSCValueExpr&,
                                      const pSQLRSSCValueExprList&) override;
    SQLRSNatSearchCondPtr createInSubquery(SQLRSNatScopeStack&, const SQLRSSCValueExpr&, SQLRowSource&) override;

protected:
    /// The native form of an operand of the dialect's string functions; the generic one converts it as it is.
    virtual SQLRSNatValueExprPtr string_operand(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand);

    /// The pattern of LTRIM, RTRIM or both for `kind`, or null for a kind outside them. Only a space may be trimmed:
    /// another character is refused with "Trim not supported; trim character other than space specified".
    static const char* blank_trim_pattern(const SQLRSSCValueExpr* character, int32_t kind);

private:
    DialectForms forms_;
};

}  // namespace tarv::driver
