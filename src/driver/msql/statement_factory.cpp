#include "driver/msql/statement_factory.h"

#include <string>

#include "driver/agent/dialect_support.h"
#include "driver/msql/settings.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/row_source.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "sql/wire/value_store.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kWholeString = 2147483647;

constexpr TypePattern kArithmetic[] = {
    {kNatPlus, QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, "DATEADD(SECOND,%2,%1)"},
    {kNatPlus, QUARL_INTERVAL_SECONDS, QUARL_TIMESTAMP, "DATEADD(SECOND,%1,%2)"},
    {kNatMinus, QUARL_DATE, QUARL_DATE, "DATEDIFF(DAY,%2,%1)"},
    {kNatMinus, QUARL_DATE, QUARL_TIMESTAMP, "DATEDIFF(SECOND,%2,%1)"},
    {kNatMinus, QUARL_TIMESTAMP, QUARL_TIMESTAMP, "DATEDIFF(SECOND,%2,%1)"},
    {kNatMinus, QUARL_DATE, QUARL_INTERVAL_SECONDS, "DATEADD(SECOND,-(%2),%1)"},
    {kNatMinus, QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, "DATEADD(SECOND,-(%2),%1)"},
};

/// T-SQL reads [ in a pattern as the start of a class of characters; [[] is the bracket itself. A [ behind the escape
/// character is the bracket already, as is whatever follows the escape character.
std::string tsql_pattern(std::string_view pattern, std::optional<char> escape) {
    std::string written;
    for (size_t at = 0; at < pattern.size(); ++at) {
        if (escape && pattern[at] == *escape && at + 1 < pattern.size()) {
            written.append(pattern.substr(at, 2));
            ++at;
        } else {
            written += pattern[at] == '[' ? "[[]" : std::string(1, pattern[at]);
        }
    }
    return written;
}

/// The escape character of a LIKE, which must be a constant for its pattern to be written.
std::optional<char> escape_character(const SQLRSSCValueExpr* escape) {
    if (!escape) return std::nullopt;
    if (!escape->IsStringConst()) throw SQLExUnsupported("escape in LIKE is no constant");
    const std::string_view text = static_cast<const SQLRSSCConstant&>(*escape).GetValue().GetBytes();
    if (text.size() != 1) throw SQLExUnsupported("escape in LIKE is not one character");
    return text.front();
}

constexpr DialectForms kForms{.arithmetic = kArithmetic,
                              .real_cast = "CAST(%1 AS FLOAT)",
                              .extract = "DATEPART({}, %1)",
                              .timestamp = {"{ts '{}'}"},
                              .raw_literal = "0X{}",
                              .raw_comparisons = RawComparisons::kFixedInComparisons};

}  // namespace

SQLRSNatValueExprPtr msql_cast_to_char(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand) {
    SQLRSNatValueExprPtr converted = sql_nat_create_value_expr(operand, scopes);
    if (msql_settings().disable_varchar != 0) return converted;
    const ColumnDescriptor described = operand.GetColumnDescriptor();
    if (described.type != QUARL_STRING) return converted;
    if (!operand.IsColumnRef() && !(operand.IsScalarSubquery() && nat_fixed_length(described))) return converted;
    const char* pattern = TSSis_utft() ? "CAST(%1 AS NCHAR(%2))" : "CAST(%1 AS CHAR(%2))";
    return nat_function(pattern, {std::move(converted), nat_int_const(described.length)});
}

SQLRSMSQLStatementFactory::SQLRSMSQLStatementFactory() : DialectStatementFactory(kForms) {}

SQLRSNatStatementFactory* SQLRSMSQLStatementFactory::Instance() {
    static SQLRSMSQLStatementFactory factory;
    return &factory;
}

SQLRSNatValueExprPtr SQLRSMSQLStatementFactory::createConcatenate(SQLRSNatScopeStack& scopes,
                                                                  const SQLRSSCValueExpr& left,
                                                                  const SQLRSSCValueExpr& right) {
    return nat_function("{fn CONCAT(%1,%2) }", {msql_cast_to_char(scopes, left), msql_cast_to_char(scopes, right)});
}

SQLRSNatValueExprPtr SQLRSMSQLStatementFactory::createModulo(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                             const SQLRSSCValueExpr& right) {
    return templated(scopes, "{fn MOD(%1,%2) }", {&left, &right});
}

SQLRSNatValueExprPtr SQLRSMSQLStatementFactory::createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                           const SQLNatCastTarget& target) {
    const int32_t source = operand.GetColumnDescriptor().type;
    switch (target.type) {
        case QUARL_INTEGER:
            if (source == QUARL_STRING) return templated(scopes, "CAST(%1 AS INT)", {&operand});
            break;
        case QUARL_DATE:
            if (source == QUARL_TIMESTAMP) {
                return templated(scopes, "CONVERT(DATETIME,CONVERT(VARCHAR,%1,112),112)", {&operand});
            }
            break;
        case QUARL_TIMESTAMP: return templated(scopes, "CAST(%1 AS DATETIME)", {&operand});
        case QUARL_REAL: return templated(scopes, "CAST(%1 AS FLOAT)", {&operand});
        case QUARL_RAW:
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS:
            throw SQLExUnsupported("Cast to " + std::string(sql_type_name(target.type)) + " not supported");
        default: break;
    }
    return SQLRSNatStatementFactory::createCast(scopes, operand, target);
}

SQLRSNatValueExprPtr SQLRSMSQLStatementFactory::createSubstring(SQLRSNatScopeStack& scopes,
                                                                const SQLRSSCValueExpr& string,
                                                                const SQLRSSCValueExpr& start,
                                                                const SQLRSSCValueExpr* length) {
    SQLRSNatValueExprList arguments{msql_cast_to_char(scopes, string), sql_nat_create_value_expr(start, scopes),
                                    length ? sql_nat_create_value_expr(*length, scopes) : nat_int_const(kWholeString)};
    return std::make_shared<SQLRSNatPTFunc>("SUBSTRING", std::move(arguments));
}

SQLRSNatValueExprPtr SQLRSMSQLStatementFactory::createTrim(SQLRSNatScopeStack& scopes, int32_t kind,
                                                           const SQLRSSCValueExpr* character,
                                                           const SQLRSSCValueExpr& operand) {
    const char* pattern = blank_trim_pattern(character, kind);
    if (!pattern) {
        sql_internal_error(__FILE__, __LINE__, "SQLRSMSQLStatementFactory::createNatTrim: Unexpected type %d", kind);
    }
    SQLRSNatValueExprPtr argument =
        kind == kNatTrimLeading ? msql_cast_to_char(scopes, operand) : sql_nat_create_value_expr(operand, scopes);
    return nat_function(pattern, {std::move(argument)});
}

SQLRSNatValueExprPtr SQLRSMSQLStatementFactory::string_operand(SQLRSNatScopeStack& scopes,
                                                               const SQLRSSCValueExpr& operand) {
    return msql_cast_to_char(scopes, operand);
}

SQLRSNatSearchCondPtr SQLRSMSQLStatementFactory::createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                            const SQLRSSCValueExpr& pattern,
                                                            const SQLRSSCValueExpr* escape) {
    if (!pattern.IsStringConst()) throw SQLExUnsupported("pattern in LIKE is no constant");
    const SQLRSSCStringConst bracketed(
        tsql_pattern(static_cast<const SQLRSSCConstant&>(pattern).GetValue().GetBytes(), escape_character(escape)));
    SQLRSNatValueExprPtr native_escape = escape ? sql_nat_create_value_expr(*escape, scopes) : nullptr;
    return std::make_shared<SQLRSNatLike>(msql_cast_to_char(scopes, value), msql_cast_to_char(scopes, bracketed),
                                          std::move(native_escape));
}

}  // namespace tarv::driver
