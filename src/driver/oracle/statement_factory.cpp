/*
 * Translates the engine's expressions into Oracle SQL, mostly by putting translated operands into
 * numbered templates. Many character operands pass through `oracle_cast_to_char`, which restores
 * fixed-length padding when the columns are VARCHAR2. The templates bridge differences in meaning,
 * above all Oracle's treatment of an empty text as NULL. Where no Oracle form is offered, a method
 * returns a null pointer or throws `SQLExUnsupported`. The output depends on the server
 * properties, the store mode and, for regular expressions, the server version, so these must be
 * settled before a statement is built.
 */
#include "driver/oracle/statement_factory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/agent/dialect_support.h"
#include "driver/common/server_property.h"
#include "driver/framework/query/posix_patterns.h"
#include "driver/oracle/records.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/constants.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "sql/native/value_expr.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

bool unicode_store() {
    return TSSis_utft();
}

// Any descriptor value other than `kColumnNotNullable` counts as possibly NULL, which leads the
// callers to the guarded templates.
bool cannot_be_null(const SQLRSSCValueExpr& expression) {
    return expression.GetColumnDescriptor().nullable == kColumnNotNullable;
}

/// A search condition printed from a function template.
class TemplateCondition final : public SQLRSNatSearchCond {
public:
    // `nat_function` yields a value expression, while a predicate must be returned as a search
    // condition; this class holds the former and forwards to it.
    explicit TemplateCondition(SQLRSNatValueExprPtr body) : body_(std::move(body)) {}
    bool ContainsScalarSubquery() const override { return body_->ContainsScalarSubquery(); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override { body_->Print(printer, context); }

private:
    SQLRSNatValueExprPtr body_;
};

constexpr DialectForms kForms{.raw_literal = "HEXTORAW('{}')"};

}  // namespace

// Shortens the reported length and leaves the bytes alone: "ab" followed by two blanks goes from 4
// to 2, and an all-blank text to 0. The length is tested first, so an empty value is never read.
void SQLTrimmedStringParameter::GetData(const char*& data, int32_t& length) const {
    wrapped_.GetData(data, length);
    while (length > 0 && data[length - 1] == ' ') --length;
}

// Trims in the member and returns a reference to it, so the next call overwrites what an earlier
// caller still refers to. NULLs and other types pass untrimmed.
SQLValueStore& SQLTrimmedStringParameter::GetValueStore() {
    trimmed_ = wrapped_.GetValueStore();
    if (trimmed_.GetType() == QUARL_STRING && !trimmed_.IsNullValue()) trimmed_.TrimTrailingBlanks();
    return trimmed_;
}

// The base is initialised before the member, so it takes the raw pointer while `owned` still holds
// the object; `owned_` then keeps that object alive as long as the reference.
SQLRSOracleParameterRef::SQLRSOracleParameterRef(std::unique_ptr<SQLParameter> owned)
    : SQLRSNatParameterRef(owned.get(), 0, 0, ColumnDescriptor{}), owned_(std::move(owned)) {}

// The number comes from the parameters already in the context: after two of them this prints ":3".
// It is read before the reference is added, so that number and position agree. The context takes a
// non-const pointer, hence the cast.
void SQLRSOracleParameterRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print(formatted(":%d", context.GetParameterCount() + 1).c_str());
    context.AddParameter(const_cast<SQLRSOracleParameterRef*>(this));
}

SQLRSOracleStatementFactory::SQLRSOracleStatementFactory() : SQLRSNatMarkerFactory(kForms) {}

// The factory is built on the first call and shared by all callers, so it should hold no state of
// a single statement.
SQLRSNatStatementFactory* SQLRSOracleStatementFactory::Instance() {
    static SQLRSOracleStatementFactory factory;
    return &factory;
}

// A VARCHAR2 column does not pad its values, whereas a cast to CHAR(n) fills them with blanks to
// n: 'ab' in a fixed column of 5 becomes 'ab' and three blanks. In CHAR mode, and for constants,
// varying lengths and other types, the operand is returned without a cast.
SQLRSNatValueExprPtr SQLRSOracleStatementFactory::oracle_cast_to_char(SQLRSNatScopeStack& scopes,
                                                                      const SQLRSSCValueExpr& operand) {
    SQLRSNatValueExprPtr converted = sql_nat_create_value_expr(operand, scopes);
    if (!dbs_properties().uses_varchar) return converted;
    const ColumnDescriptor descriptor = operand.GetColumnDescriptor();
    if (descriptor.type != QUARL_STRING || descriptor.length_kind != kLengthFixed || operand.IsStringConst()) {
        return converted;
    }
    // The national type is used with the Unicode store, in line with the N prefix that
    // `createStrConst` gives to literals.
    return nat_function(unicode_store() ? "CAST(%1 AS NCHAR(%2))" : "CAST(%1 AS CHAR(%2))",
                        {std::move(converted), nat_int_const(descriptor.length)});
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::string_operand(SQLRSNatScopeStack& scopes,
                                                                 const SQLRSSCValueExpr& operand) {
    return oracle_cast_to_char(scopes, operand);
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createStrConst(std::string_view bytes) {
    // Oracle reads an empty literal as NULL.
    SQLRSNatValueExprPtr constant = std::make_shared<SQLRSNatStrConst>(std::string(bytes.empty() ? " " : bytes));
    // Here the N prefix makes it a national literal; an empty text thus ends up as N' '.
    if (!unicode_store()) return constant;
    return nat_function("N%1", {std::move(constant)});
}

// Handles a timestamp minus a timestamp itself. A left operand of another type, or an interval on
// the right, goes to the base class; a timestamp minus anything else gives a null pointer, which
// callers must expect.
SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createSubtract(SQLRSNatScopeStack& scopes,
                                                                 const SQLRSSCValueExpr& left,
                                                                 const SQLRSSCValueExpr& right) {
    const int32_t left_type = left.GetColumnDescriptor().type, right_type = right.GetColumnDescriptor().type;
    if (left_type != QUARL_TIMESTAMP || right_type == QUARL_INTERVAL_SECONDS) {
        return SQLRSNatStatementFactory::createSubtract(scopes, left, right);
    }
    if (right_type != QUARL_TIMESTAMP) return nullptr;
    SQLRSNatValueExprPtr minuend = sql_nat_create_value_expr(left, scopes);
    // In Oracle, a DATE minus a DATE is a number of days, while a TIMESTAMP on either side makes
    // the result an interval. Casting the left side is therefore enough, and it is done for
    // columns and parameters.
    if (left.IsColumnRef() || minuend->IsParameterRef()) minuend = nat_function("CAST( %1 AS TIMESTAMP)", {minuend});
    return std::make_shared<SQLRSNatBinaryExpr>(std::move(minuend), sql_nat_create_value_expr(right, scopes),
                                                kNatMinus);
}

// Picks the template by which operands can be NULL, so that no needless test is printed. The CASE
// has no ELSE and so yields NULL when a test fails; without it, 'a' || NULL would give 'a'.
SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createConcatenate(SQLRSNatScopeStack& scopes,
                                                                    const SQLRSSCValueExpr& left,
                                                                    const SQLRSSCValueExpr& right) {
    SQLRSNatValueExprPtr first = oracle_cast_to_char(scopes, left), second = oracle_cast_to_char(scopes, right);
    const bool left_set = cannot_be_null(left), right_set = cannot_be_null(right);
    if (left_set && right_set) return std::make_shared<SQLRSNatBinaryExpr>(first, second, kNatConcat);
    // Oracle takes NULL as an empty text; the engine's concatenation is NULL then.
    const char* pattern = left_set    ? "CASE WHEN %2 IS NOT NULL THEN (%1 || %2) END"
                          : right_set ? "CASE WHEN %1 IS NOT NULL THEN (%1 || %2) END"
                                      : "CASE WHEN %1 IS NOT NULL AND %2 IS NOT NULL THEN (%1 || %2) END";
    return nat_function(pattern, {std::move(first), std::move(second)});
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createCast(SQLRSNatScopeStack& scopes,
                                                             const SQLRSSCValueExpr& operand,
                                                             const SQLNatCastTarget& target) {
    const int32_t source = operand.GetColumnDescriptor().type;
    // The explicit format keeps the text independent of the session's date format. The timestamp
    // form below stops at whole seconds.
    if (target.type == QUARL_STRING && source == QUARL_DATE) {
        return templated(scopes, "TO_CHAR(%1,'YYYY-MM-DD')", {&operand});
    }
    if (target.type == QUARL_STRING && source == QUARL_TIMESTAMP) {
        return templated(scopes, "TO_CHAR(%1,'YYYY-MM-DD HH24:MI:SS')", {&operand});
    }
    // An Oracle DATE also holds a time of day, which a plain cast would keep; TRUNC sets it to
    // midnight.
    if (target.type == QUARL_DATE && source == QUARL_TIMESTAMP) return templated(scopes, "TRUNC(%1)", {&operand});
    return SQLRSNatStatementFactory::createCast(scopes, operand, target);
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createExtract(SQLRSNatScopeStack& scopes,
                                                                const SQLRSSCValueExpr& operand, int32_t field) {
    const std::string name(sql_datetime_field_name(field));
    // Oracle's EXTRACT takes no time fields from a DATE value. The cast to TIMESTAMP is made for
    // the field numbers 3 to 5, and the others use the operand as it stands.
    if (field >= 3 && field <= 5) {
        return templated(scopes, "EXTRACT(" + name + " FROM CAST(%1 AS TIMESTAMP))", {&operand});
    }
    return templated(scopes, "EXTRACT(" + name + " FROM %1)", {&operand});
}

// Positions before 1 count towards the length here, whereas Oracle's SUBSTR reads a negative start
// from the end of the text. Both paths below therefore move the start to 1 and shorten the length.
// SUBSTR counts characters for strings, and SUBSTRB bytes for the other types.
SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createSubstring(SQLRSNatScopeStack& scopes,
                                                                  const SQLRSSCValueExpr& string,
                                                                  const SQLRSSCValueExpr& start,
                                                                  const SQLRSSCValueExpr* length) {
    const bool text = string.GetColumnDescriptor().type == QUARL_STRING;
    const char* name = text ? "SUBSTR" : "SUBSTRB";
    if (start.IsIntegerConst() && (!length || length->IsIntegerConst())) {
        int32_t s = nat_integer_value(start);
        int32_t n = length ? nat_integer_value(*length) : 0;
        if (s < 1) {
            // Start -1 with length 5 covers the positions -1 to 3, so n becomes 5 - 1 - 1 = 3. The
            // sum is made in 64 bits against overflow, and a range that ends before position 1
            // gives 0.
            if (length) n = static_cast<int32_t>(std::max<int64_t>(0, int64_t{n} + s - 1));
            s = 1;
        }
        SQLRSNatValueExprList arguments{oracle_cast_to_char(scopes, string), nat_int_const(s)};
        if (length) arguments.push_back(nat_int_const(n));
        return std::make_shared<SQLRSNatPTFunc>(name, std::move(arguments));
    }
    SQLRSNatValueExprList arguments{sql_nat_create_value_expr(string, scopes),
                                    sql_nat_create_value_expr(start, scopes)};
    // The doubled percent signs survive `formatted` as single ones, leaving %1 and %2 for
    // `nat_function` to fill in.
    if (!length) return nat_function(formatted("%s(%%1,GREATEST(1,%%2))", name), std::move(arguments));
    arguments.push_back(sql_nat_create_value_expr(*length, scopes));
    // Does at run time what the constant path does above: start -1 and length 5 take the ELSE
    // branch with GREATEST(0,5-1-1) = 3. A NULL start also lands there and makes the length, and
    // so the result, NULL.
    return nat_function(
        formatted("CASE WHEN %%2 >= 1 THEN %s(%%1,%%2,%%3) ELSE %s(%%1,1,GREATEST(0,%%3+%%2-1)) END", name, name),
        std::move(arguments));
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createTrim(SQLRSNatScopeStack& scopes, int32_t kind,
                                                             const SQLRSSCValueExpr* character,
                                                             const SQLRSSCValueExpr& operand) {
    const char* word = kind == kNatTrimTrailing ? "TRAILING" : kind == kNatTrimBoth ? "BOTH" : "LEADING";
    // A NULL operand must stay NULL, so it is tested before the blank is supplied. The test uses
    // the operand without the padding cast, which is why it is passed both as %1 and as %3.
    const char* fallback = cannot_be_null(operand) ? "%4" : "CASE WHEN %1 IS NULL THEN NULL ELSE %4 END";
    const std::string pattern = formatted("COALESCE(TRIM(%s %%2 FROM %%3), %s)", word, fallback);
    SQLRSNatValueExprList arguments{sql_nat_create_value_expr(operand, scopes),
                                    sql_nat_create_value_expr(character ? *character : nat_space_constant(), scopes),
                                    oracle_cast_to_char(scopes, operand),
                                    sql_nat_create_value_expr(nat_space_constant(), scopes)};
    return nat_function(pattern, std::move(arguments));
}

SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t kind,
                                                                    const SQLRSSCValueExpr& operand) {
    // Sums the parts of the intervals as numbers and rebuilds one interval from the total seconds.
    // One day two hours plus three hours gives 86400 + 5*3600 = 104400 seconds.
    if (kind == kNatSum && operand.GetColumnDescriptor().type == QUARL_INTERVAL_SECONDS) {
        return templated(scopes,
                         "NUMTODSINTERVAL(SUM(EXTRACT(DAY FROM %1))*86400 + SUM(EXTRACT(HOUR FROM %1))*3600 + "
                         "SUM(EXTRACT(MINUTE FROM %1))*60 + SUM(EXTRACT(SECOND FROM %1)), 'SECOND')",
                         {&operand});
    }
    return std::make_shared<SQLRSNatSetFuncSpec>(kind, sql_nat_create_value_expr(operand, scopes));
}

// Splits the seconds into days and a time of day, with the sign in front of the whole: -93784
// gives "(INTERVAL '-1 02:03:04' DAY(1) TO SECOND)". The day precision is the number of digits
// printed, because Oracle's default of two would reject 100 days or more.
SQLRSNatValueExprPtr SQLRSOracleStatementFactory::createIntervalSecondsConst(SQLRSNatScopeStack&, int32_t seconds) {
    // Widened first, since the absolute value of the smallest `int32_t` does not fit in 32 bits.
    const int64_t a = std::llabs(int64_t{seconds});
    const std::string days = std::to_string(a / 86400);
    const std::string text =
        formatted("(INTERVAL '%s%s %02lld:%02lld:%02lld' DAY(%zu) TO SECOND)", seconds < 0 ? "-" : "", days.c_str(),
                  static_cast<long long>(a / 3600 - a / 86400 * 24), static_cast<long long>(a / 60 - a / 3600 * 60),
                  static_cast<long long>(a % 60), days.size());
    return nat_function(text, {});
}

// Blanks count in LIKE, so value and pattern both get their fixed-length padding back. Without an
// escape, a null pointer is handed on.
SQLRSNatSearchCondPtr SQLRSOracleStatementFactory::createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                              const SQLRSSCValueExpr& pattern,
                                                              const SQLRSSCValueExpr* escape) {
    SQLRSNatValueExprPtr native_escape = escape ? sql_nat_create_value_expr(*escape, scopes) : nullptr;
    return std::make_shared<SQLRSNatLike>(oracle_cast_to_char(scopes, value), oracle_cast_to_char(scopes, pattern),
                                          std::move(native_escape));
}

SQLRSNatSearchCondPtr SQLRSOracleStatementFactory::createRegexpLike(SQLRSNatScopeStack& scopes,
                                                                    const SQLRSSCValueExpr& value,
                                                                    const SQLRSSCValueExpr& pattern) {
    if (ora_server_version[0] < 10) throw SQLExUnsupported("The REGEXP_LIKE is supported from Oracle 10g");
    // Oracle reads its patterns as extended POSIX expressions: one that reads otherwise there is matched by the engine.
    const auto* constant = dynamic_cast<const SQLRSSCStringConst*>(&pattern);
    // The pattern must be a constant, because its text is examined while the statement is being
    // built. The null test comes first, as the cast gives a null pointer for any other expression.
    if (!constant || !qp_reads_as_posix_pattern(constant->GetValue().GetBytes())) {
        throw SQLExUnsupported("Regular expression like not supported");
    }
    // REGEXP_LIKE succeeds on a match anywhere in the value; the anchors tie the pattern to both
    // ends, so that 'ab' does not match 'xaby'.
    return std::make_shared<TemplateCondition>(nat_function(
        "REGEXP_LIKE(%1,'^'||%2||'$')", {oracle_cast_to_char(scopes, value), oracle_cast_to_char(scopes, pattern)}));
}

}  // namespace tarv::driver
