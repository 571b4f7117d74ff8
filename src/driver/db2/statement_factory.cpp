/*
 * Builds the native SQL nodes whose text must be special for DB2, and throws for what DB2 cannot
 * run. Simple differences are data: a table of patterns and forms handed to the base factory,
 * where %1, %2 and so on stand for the operands. The overrides cover casts, substrings, trims and
 * LIKE, translating operands through the scope stack and falling back on the generic factory where
 * its cast will do. Parameter markers get their text later, at printing, when each also enters
 * itself in the print context.
 */
#include "driver/db2/statement_factory.h"

#include <cstdio>
#include <string>

#include "driver/agent/dialect_support.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/row_source.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "sql/wire/parameter.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

// Patterns chosen by operator and operand types. The difference of two timestamps is summed field
// by field in seconds, where negative parts cancel out: 2024-01-02 00:00:10 minus 2024-01-01
// 23:59:50 gives 86400 - 82800 - 3540 - 40 = 20. Fractions of a second are not counted.
constexpr TypePattern kArithmetic[] = {
    {kNatPlus, QUARL_DATE, QUARL_INTERVAL_DAYS, "%1+(%2 day)"},
    {kNatPlus, QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, "%1+(%2 second)"},
    {kNatPlus, QUARL_INTERVAL_DAYS, QUARL_DATE, "(%1 day)+%2"},
    {kNatPlus, QUARL_INTERVAL_SECONDS, QUARL_TIMESTAMP, "(%1 second)+%2"},
    {kNatMinus, QUARL_TIMESTAMP, QUARL_TIMESTAMP,
     "((days(%1)-days(%2))*86400+(hour(%1)-hour(%2))*3600+(minute(%1)-minute(%2))*60+(second(%1)-second(%2)))"},
    {kNatMinus, QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, "%1-(%2 second)"},
    {kNatMinus, QUARL_DATE, QUARL_DATE, "(DAYS(%1)-DAYS(%2))"},
    {kNatMinus, QUARL_DATE, QUARL_INTERVAL_DAYS, "%1-(%2 day)"},
};

bool unicode_store() {
    return TSSis_utft();
}

/// SUBSTR with bounds worked out from constants, as DB2 refuses a start or length outside the string.
SQLRSNatValueExprPtr constant_substring(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& string, int32_t limit,
                                        int32_t start, int32_t length, bool has_length) {
    // Nothing of the string can be selected, so an empty constant replaces the call, which DB2
    // would refuse with such a start.
    if (limit == 0 || start > limit) return std::make_shared<SQLRSNatStrConst>(std::string());
    // The bounds are summed in 64 bits: constants near the ends of the integer range must not wrap.
    if (start < 1) {
        // Positions before the first character use up part of the length: start -1 with length 5
        // covers -1 to 3, so 3 characters remain from position 1. A range that ends before
        // position 1 gets length 0.
        if (has_length) length = static_cast<int32_t>(std::max(int64_t{start} + length - 1, int64_t{0}));
        start = 1;
    }
    // Cuts the length at the end of the string: with limit 10, start 8 and length 5, 13 > 10 gives
    // 10 - 8 + 1 = 3.
    if (has_length && int64_t{start} + length > limit) length = limit - start + 1;
    SQLRSNatValueExprList arguments{sql_nat_create_value_expr(string, scopes), nat_int_const(start)};
    if (has_length && length >= 0) arguments.push_back(nat_int_const(length));
    return std::make_shared<SQLRSNatPTFunc>("SUBSTR", std::move(arguments));
}

// The cast to DOUBLE matters because DB2 divides integers as integers: 7/2 would give 3. In the
// texts, {} is filled with a name or value and %1 with the operand.
constexpr DialectForms kForms{.arithmetic = kArithmetic,
                              .real_cast = "CAST(%1 AS DOUBLE)",
                              .extract = "{}(%1)",
                              .timestamp = {"TIMESTAMP('{}')", "Val is not in valid range"},
                              .raw_comparisons = RawComparisons::kFixedInComparisonsAndSets};

}  // namespace

// DB2 cannot always infer the type of a bare "?" from its surroundings, hence the casts. A length
// of 0 is raised to 1, as DB2 has no VARCHAR(0). RAW is declared as text of four characters for
// each three bytes begun, the size of padded Base64: 10 bytes give (10 + 2) / 3 * 4 = 16.
std::string db2_parameter_marker_text(int32_t type, int32_t length, bool unicode) {
    const int32_t n = length == 0 ? 1 : length;
    switch (type) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS: return "CAST(? AS INTEGER)";
        case QUARL_REAL: return "CAST(? AS FLOAT)";
        case QUARL_DATE: return "CAST(? AS DATE)";
        case QUARL_TIMESTAMP: return "CAST(? AS TIMESTAMP)";
        case QUARL_STRING:
            return std::string(unicode ? "CAST(? AS VARGRAPHIC(" : "CAST(? AS VARCHAR(") + std::to_string(n) + "))";
        case QUARL_RAW: return "CAST(? AS VARCHAR(" + std::to_string((n + 2) / 3 * 4) + "))";
        // Nothing, though the marker is still numbered: the database refuses the statement, and nothing binds wrongly.
        case QUARL_UNDEFINED: return "";
        default: return "?";
    }
}

void SQLRSDb2ParameterRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    // The value's own length holds only for a literal without an SQL parameter; an SQL parameter's
    // declared length comes first, and other markers take the length of their column.
    int32_t length = GetValue().GetLength();
    if (HasSQLParameter()) {
        length = GetSQLParameter()->GetStrLength();
    } else if (!IsLiteralParameter()) {
        length = GetColumnDescriptor().length;
    }
    printer.Print(db2_parameter_marker_text(GetType(), length, unicode_store()).c_str());
    // Entered right after its text is printed, so that the context lists the parameters in the
    // order of their markers; DB2 binds markers by position.
    context.AddParameter(const_cast<SQLRSDb2ParameterRef*>(this));
}

SQLRSDb2StatementFactory::SQLRSDb2StatementFactory() : SQLRSNatMarkerFactory(kForms) {}

SQLRSNatStatementFactory* SQLRSDb2StatementFactory::Instance() {
    static SQLRSDb2StatementFactory factory;
    return &factory;
}

SQLRSNatValueExprPtr SQLRSDb2StatementFactory::createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                          const SQLNatCastTarget& target) {
    const int32_t type = operand.GetColumnDescriptor().type;
    // CHAR pads with blanks on the right, so RTRIM removes them before the cast to the varying
    // type: 42 as a string of 10 comes out as '42', not with eight blanks behind it. The doubled
    // percent sign leaves a %1 in the pattern for the operand.
    if (target.type == QUARL_STRING && !target.fixed && type == QUARL_INTEGER) {
        char pattern[128];
        std::snprintf(pattern, sizeof pattern, "CAST(RTRIM(CAST(%%1 AS CHAR(%d))) AS %s(%d))", target.length,
                      unicode_store() ? "VARGRAPHIC" : "VARCHAR", target.length);
        return templated(scopes, pattern, {&operand});
    }
    if (target.type == QUARL_TIMESTAMP && type == QUARL_DATE) {
        // The ISO form fixes the date's text as yyyy-mm-dd whatever date format the database uses,
        // so that midnight can be appended to make a valid timestamp string.
        return templated(scopes, "TIMESTAMP(CHAR(DATE(%1),ISO)||' 00:00:00')", {&operand});
    }
    return SQLRSNatStatementFactory::createCast(scopes, operand, target);
}

SQLRSNatValueExprPtr SQLRSDb2StatementFactory::createSubstring(SQLRSNatScopeStack& scopes,
                                                               const SQLRSSCValueExpr& string,
                                                               const SQLRSSCValueExpr& start,
                                                               const SQLRSSCValueExpr* length) {
    const ColumnDescriptor described = string.GetColumnDescriptor();
    const bool fixed = nat_fixed_length(described);
    // With a declared length and constant bounds, the clamping is done here once, and the
    // statement carries plain numbers instead of the CASE expressions below.
    if (fixed && start.IsIntegerConst() && (!length || length->IsIntegerConst())) {
        return constant_substring(scopes, string, described.length, nat_integer_value(start),
                                  length ? nat_integer_value(*length) : -1, length != nullptr);
    }
    SQLRSNatValueExprList arguments{sql_nat_create_value_expr(string, scopes),
                                    sql_nat_create_value_expr(start, scopes)};
    if (length) arguments.push_back(sql_nat_create_value_expr(*length, scopes));
    // The string's length is the last operand, so its number depends on whether a length was
    // given: %4 with one, %3 without. The pattern must match this order.
    arguments.push_back(fixed ? nat_int_const(described.length)
                              : std::make_shared<SQLRSNatPTFFFunc>(
                                    "length(%1)", SQLRSNatValueExprList{sql_nat_create_value_expr(string, scopes)}));
    // Does the clamping of `constant_substring` at run time. For a string of 10, start 8 and
    // length 5 give SUBSTR(s,8,3), and start -1 with length 5 gives SUBSTR(s,1,3). A start of 12
    // becomes SUBSTR(s,1,0), an empty result instead of an error.
    const char* pattern =
        length ? "SUBSTR(%1,CASE WHEN %2 < 1 OR %2 > %4 THEN 1 ELSE %2 END,CASE WHEN %2 < 1 THEN CASE WHEN CASE WHEN "
                 "%3+%2-1>=0 THEN %3+%2-1 ELSE 0 END <=%4 THEN CASE WHEN %3+%2-1>=0 THEN %3+%2-1 ELSE 0 END  ELSE %4 "
                 "END WHEN %2 > %4 THEN 0 ELSE CASE WHEN %3<=%4-%2+1 THEN %3 ELSE %4-%2+1 END END)"
               : "SUBSTR(%1,CASE WHEN %2 < 1 OR %2 > %3 THEN 1 ELSE %2 END,CASE WHEN %2 < 1 THEN %3 WHEN %2 > %3 THEN "
                 "0 ELSE %3-%2+1 END)";
    return std::make_shared<SQLRSNatPTFFFunc>(pattern, std::move(arguments));
}

SQLRSNatValueExprPtr SQLRSDb2StatementFactory::createTrim(SQLRSNatScopeStack& scopes, int32_t kind,
                                                          const SQLRSSCValueExpr* character,
                                                          const SQLRSSCValueExpr& operand) {
    // A null pattern means an unknown kind. Only `operand` is put into the pattern; the trim
    // character does not become part of the text.
    const char* pattern = blank_trim_pattern(character, kind);
    if (!pattern) throw SQLExUnsupported("Trim not supported; unknown trim specification " + std::to_string(kind));
    return templated(scopes, pattern, {&operand});
}

SQLRSNatSearchCondPtr SQLRSDb2StatementFactory::createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                           const SQLRSSCValueExpr& pattern,
                                                           const SQLRSSCValueExpr* escape) {
    // A pattern that varies is refused before anything is translated. The subquery test has to
    // wait, as it asks the translated node, and it must come before that node is moved into the
    // LIKE.
    SQLIsVariableVisitor variable;
    const_cast<SQLRSSCValueExpr&>(pattern).Accept(variable);
    if (variable.GetResult()) throw SQLExUnsupported("pattern in LIKE is variable");
    SQLRSNatValueExprPtr native_value = sql_nat_create_value_expr(value, scopes);
    SQLRSNatValueExprPtr native_pattern = sql_nat_create_value_expr(pattern, scopes);
    if (native_pattern->ContainsScalarSubquery()) throw SQLExUnsupported("pattern in LIKE contains subquery");
    SQLRSNatValueExprPtr native_escape = escape ? sql_nat_create_value_expr(*escape, scopes) : nullptr;
    return std::make_shared<SQLRSNatLike>(std::move(native_value), std::move(native_pattern), std::move(native_escape));
}

}  // namespace tarv::driver
