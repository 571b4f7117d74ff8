#include "driver/agent/dialect_factory.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/row_source.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int64_t kLargestTimestamp = 2147483647;  // 2038-01-19 03:14:07

/// The pattern with each {} replaced by `text`.
std::string filled(std::string_view pattern, std::string_view text) {
    return replace_all(pattern, "{}", text);
}

}  // namespace

SQLRSNatValueExprPtr DialectStatementFactory::createAdd(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                        const SQLRSSCValueExpr& right) {
    if (const char* pattern = nat_pattern_for(forms_.arithmetic, kNatPlus, left, right)) {
        return templated(scopes, pattern, {&left, &right});
    }
    return SQLRSNatStatementFactory::createAdd(scopes, left, right);
}

SQLRSNatValueExprPtr DialectStatementFactory::createSubtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                             const SQLRSSCValueExpr& right) {
    if (const char* pattern = nat_pattern_for(forms_.arithmetic, kNatMinus, left, right)) {
        return templated(scopes, pattern, {&left, &right});
    }
    return SQLRSNatStatementFactory::createSubtract(scopes, left, right);
}

SQLRSNatValueExprPtr DialectStatementFactory::createDivide(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                           const SQLRSSCValueExpr& right) {
    if (!forms_.real_cast) return SQLRSNatStatementFactory::createDivide(scopes, left, right);
    SQLRSNatValueExprPtr dividend = templated(scopes, forms_.real_cast, {&left});
    SQLRSNatValueExprPtr divisor = sql_nat_create_value_expr(right, scopes);
    return std::make_shared<SQLRSNatBinaryExpr>(std::move(dividend), std::move(divisor), kNatDivide);
}

SQLRSNatValueExprPtr DialectStatementFactory::createExtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                            int32_t field) {
    if (!forms_.extract) return SQLRSNatStatementFactory::createExtract(scopes, operand, field);
    return templated(scopes, filled(forms_.extract, sql_datetime_field_name(field)), {&operand});
}

SQLRSNatValueExprPtr DialectStatementFactory::createFold(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                         int32_t upper) {
    return nat_function(upper ? "UPPER(%1)" : "LOWER(%1)", {string_operand(scopes, operand)});
}

SQLRSNatValueExprPtr DialectStatementFactory::createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                                                const SQLRSSCValueExpr& argument) {
    if (function != kNatAvg || !forms_.real_cast) {
        return SQLRSNatStatementFactory::createSetFuncSpec(scopes, function, argument);
    }
    return std::make_shared<SQLRSNatSetFuncSpec>(function, templated(scopes, forms_.real_cast, {&argument}));
}

SQLRSNatValueExprPtr DialectStatementFactory::createTimestampConst(SQLRSNatScopeStack& scopes, int64_t seconds) {
    if (!forms_.timestamp.literal) return SQLRSNatStatementFactory::createTimestampConst(scopes, seconds);
    if (static_cast<uint64_t>(seconds) > static_cast<uint64_t>(kLargestTimestamp)) {
        if (forms_.timestamp.refusal) throw SQLExUnsupported(forms_.timestamp.refusal);
        throw SQLExUnsupported("Cannot convert " + std::to_string(seconds) + " to timestamp literal");
    }
    return nat_function(filled(forms_.timestamp.literal, sql_nat_utc_text(seconds)), {});
}

SQLRSNatValueExprPtr DialectStatementFactory::createIntervalDaysConst(SQLRSNatScopeStack&, int32_t days) {
    return nat_int_const(days);
}

SQLRSNatValueExprPtr DialectStatementFactory::createIntervalSecondsConst(SQLRSNatScopeStack&, int32_t seconds) {
    return nat_int_const(seconds);
}

SQLRSNatValueExprPtr DialectStatementFactory::createRawConst(SQLRSNatScopeStack& scopes, std::string_view bytes) {
    if (!forms_.raw_literal) return SQLRSNatStatementFactory::createRawConst(scopes, bytes);
    return nat_function(filled(forms_.raw_literal, hex_encode(bytes)), {});
}

SQLRSNatSearchCondPtr DialectStatementFactory::createComparison(SQLRSNatScopeStack& scopes, int32_t code,
                                                                const pSQLRSSCValueExprList& left,
                                                                const pSQLRSSCValueExprList& right) {
    if (forms_.raw_comparisons != RawComparisons::kAnyLength) {
        for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
            nat_check_raw_pair(left[i]->GetColumnDescriptor(), right[i]->GetColumnDescriptor());
        }
    }
    return SQLRSNatStatementFactory::createComparison(scopes, code, left, right);
}

SQLRSNatSearchCondPtr DialectStatementFactory::createInSet(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                           const pSQLRSSCValueExprList& elements) {
    const ColumnDescriptor tested = value.GetColumnDescriptor();
    if (forms_.raw_comparisons == RawComparisons::kFixedInComparisonsAndSets && tested.type == QUARL_RAW) {
        if (!nat_fixed_length(tested)) nat_refuse_varying_raw();
        for (const auto& element : elements) nat_check_raw_pair(tested, element->GetColumnDescriptor());
    }
    return SQLRSNatStatementFactory::createInSet(scopes, value, elements);
}

SQLRSNatSearchCondPtr DialectStatementFactory::createInSubquery(SQLRSNatScopeStack& scopes,
                                                                const SQLRSSCValueExpr& value, SQLRowSource& subquery) {
    const ColumnDescriptor tested = value.GetColumnDescriptor();
    if (forms_.raw_comparisons == RawComparisons::kFixedInComparisonsAndSets && tested.type == QUARL_RAW) {
        nat_check_raw_pair(tested, *subquery.GetColumnDescriptor(0));
    }
    return SQLRSNatStatementFactory::createInSubquery(scopes, value, subquery);
}

SQLRSNatValueExprPtr DialectStatementFactory::string_operand(SQLRSNatScopeStack& scopes,
                                                             const SQLRSSCValueExpr& operand) {
    return sql_nat_create_value_expr(operand, scopes);
}

const char* DialectStatementFactory::blank_trim_pattern(const SQLRSSCValueExpr* character, int32_t kind) {
    if (character && !character->Equals(nat_space_constant())) {
        throw SQLExUnsupported("Trim not supported; trim character other than space specified");
    }
    static constexpr const char* kPatterns[] = {"LTRIM(%1)", "RTRIM(%1)", "LTRIM(RTRIM(%1))"};
    if (kind < kNatTrimLeading || kind > kNatTrimBoth) return nullptr;
    return kPatterns[kind];
}

}  // namespace tarv::driver
