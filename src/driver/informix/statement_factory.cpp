/*
 * Builds the parts of native SQL that Informix writes in its own way, and throws SQLExUnsupported
 * for forms it cannot run. An override either hands on to the base factory around a check or an
 * adjustment, or builds the node itself, often from a text template in which %1 and %2 stand for
 * the operands. Parameter markers start out wrapped so that their type is known, and the
 * comparison, BETWEEN and IN builders take the string wrapper off afterwards. This works because a
 * marker's text is made only at Print, which also enters the marker in the print context.
 */
#include "driver/informix/statement_factory.h"

#include <cstdlib>
#include <string>

#include "driver/informix/values.h"
#include "env/settings/variables.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "sql/native/queries.h"
#include "sql/native/search_conds.h"
#include "sql/wire/parameter.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// The longest string that still gets the SUBSTRING wrapper; raw values are measured by their
// encoded length.
constexpr int32_t kLongestCastString = 255;
constexpr int32_t kSecondsPerDay = 86400;
constexpr const char* kBaseTimestamp = "(DATETIME (2000-01-01 00:00:00) YEAR TO SECOND)";

bool is_string(const SQLRSSCValueExpr& expression) {
    return expression.GetColumnDescriptor().type == QUARL_STRING;
}

/// A marker of a comparison's operand is written bare.
void clear_casts(const SQLRSNatValueExprList& operands) {
    // Only an operand that is itself a marker is touched; one nested inside a function keeps its
    // wrapper. For numbers, dates and intervals the call changes nothing, since their text ignores
    // the flag.
    for (const SQLRSNatValueExprPtr& operand : operands) {
        if (auto* marker = dynamic_cast<SQLRSInformixParameterRef*>(operand.get())) marker->ClearCast();
    }
}

/// One part of CONCAT: a parameter cast to CHAR of its length, where CAST_CONCAT_EXPRS asks for it.
std::string concat_part(const SQLRSSCValueExpr& operand, int number) {
    // The doubled percent sign leaves a template place: number 2 gives "%2", and a parameter of
    // length 20 gives "CAST(%2 AS CHAR(20))".
    if (!operand.IsParameterRef()) return formatted("%%%d", number);
    const int32_t length = operand.GetColumnDescriptor().length;
    // CHAR(0) is not a valid type, so a length of 0 is written as 1.
    return formatted("CAST(%%%d AS CHAR(%d))", number, length == 0 ? 1 : length);
}

// A function node without operands serves as the carrier of finished literal text.
SQLRSNatValueExprPtr text_node(std::string text) {
    return std::make_shared<SQLRSNatPTFFFunc>(std::move(text), SQLRSNatValueExprList{});
}

// EXTRACT has to end as a number, so the field is cut out as a DATETIME, turned into text and read
// as an INT. Four characters are enough for a year, the longest of the date and time fields.
constexpr DialectForms kForms{.extract = "CAST(CAST(CAST(%1 AS DATETIME {} TO {}) AS CHAR(4)) AS INT)",
                              .timestamp = {"(DATETIME ({}) YEAR TO SECOND)"}};

}  // namespace

// Each text holds exactly one question mark, so one marker stands for one parameter. The sums and
// casts give the server a type that a bare "?" would leave open, and only the string and raw cases
// heed the cast flag.
std::string inf_parameter_marker_text(int32_t type, int32_t length, bool cast) {
    switch (type) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS: return "(0+?)";
        case QUARL_REAL: return "(0.0+?)";
        case QUARL_DATE: return "CAST(? AS DATE)";
        // The parameter's distance from a fixed timestamp is added to that same timestamp. The
        // value comes back unchanged, but the whole is now an expression of type DATETIME YEAR TO
        // SECOND.
        case QUARL_TIMESTAMP:
            return std::string("(") + kBaseTimestamp + "+(CAST(? AS DATETIME YEAR TO SECOND)-" + kBaseTimestamp + "))";
        case QUARL_INTERVAL_SECONDS: return "CAST(? AS INTERVAL DAY(9) TO SECOND)";
        // Raw bytes count as four characters for every three bytes, rounded up: 189 bytes make 252
        // and get the wrapper, 190 make 256 and do not.
        case QUARL_RAW: length = (length + 2) / 3 * 4; [[fallthrough]];
        // SUBSTRING from position 1 returns the whole string, so the wrapper changes the
        // expression's form and not its value.
        case QUARL_STRING: return cast && length <= kLongestCastString ? "SUBSTRING(? FROM 1)" : "?";
        default: return "?";
    }
}

void SQLRSInformixParameterRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    // An attached SQL parameter decides the length first; without one, a literal parameter uses
    // its value's length and any other marker the column descriptor's. The length matters only for
    // string and raw markers.
    int32_t length = GetValue().GetLength();
    if (HasSQLParameter()) {
        length = GetSQLParameter()->GetStrLength();
    } else if (!IsLiteralParameter()) {
        length = GetColumnDescriptor().length;
    }
    printer.Print(inf_parameter_marker_text(GetType(), length, cast_).c_str());
    // The entry goes with the text just printed, so that the parameters are listed in the order of
    // their question marks. Print is const while the context takes a non-const pointer, hence the
    // cast.
    context.AddParameter(const_cast<SQLRSInformixParameterRef*>(this));
}

// Informix gathers the rows of the inner query into a collection, which the FROM clause can then
// read as a table.
void SQLRSInformixDerivedTable::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("table(multiset(");
    GetQuery()->Print(printer, context);
    printer.Print("))");
    GetAlias().Print(printer, context);
}

SQLRSInformixStatementFactory::SQLRSInformixStatementFactory() : SQLRSNatMarkerFactory(kForms) {}

// The static is built once, even when several threads make the first call together. It stays the
// owner of the factory, so callers must not delete the pointer.
SQLRSNatStatementFactory* SQLRSInformixStatementFactory::Instance() {
    static SQLRSInformixStatementFactory factory;
    return &factory;
}

std::shared_ptr<SQLRSNatDerivedTable> SQLRSInformixStatementFactory::createDerivedTable(SQLRSNatQueryPtr query) {
    return std::make_shared<SQLRSInformixDerivedTable>(std::move(query));
}

SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createConcatenate(SQLRSNatScopeStack& scopes,
                                                                      const SQLRSSCValueExpr& left,
                                                                      const SQLRSSCValueExpr& right) {
    if (!is_string(left)) throw SQLExUnsupported("Concatenation of binary strings not supported");
    // The variable is looked up at each call. When it is set, a parameter of length 20 on the left
    // and a column on the right give the template CONCAT(CAST(%1 AS CHAR(20)),%2).
    if (!al_getenv("CAST_CONCAT_EXPRS")) return templated(scopes, "CONCAT(%1,%2)", {&left, &right});
    return templated(scopes, "CONCAT(" + concat_part(left, 1) + "," + concat_part(right, 2) + ")", {&left, &right});
}

SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createCast(SQLRSNatScopeStack& scopes,
                                                               const SQLRSSCValueExpr& operand,
                                                               const SQLNatCastTarget& target) {
    // A DATE has no time of day, so the cast names the full range down to the second and the time
    // becomes midnight. Other pairs of types are left to the base factory.
    if (target.type == QUARL_TIMESTAMP && operand.GetColumnDescriptor().type == QUARL_DATE) {
        return templated(scopes, "CAST(%1 AS DATETIME YEAR TO SECOND)", {&operand});
    }
    return SQLRSNatStatementFactory::createCast(scopes, operand, target);
}

SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createSubstring(SQLRSNatScopeStack& scopes,
                                                                    const SQLRSSCValueExpr& string,
                                                                    const SQLRSSCValueExpr& start,
                                                                    const SQLRSSCValueExpr* length) {
    if (!is_string(string)) throw SQLExUnsupported("Substring on binary not supported");
    return SQLRSNatStatementFactory::createSubstring(scopes, string, start, length);
}

SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createCoalesce(SQLRSNatScopeStack& scopes,
                                                                   const SQLRSSCCase::WhenClauses& operands) {
    SQLRSNatValueExprPtr result;
    // NVL takes two arguments, so the list is folded from its end: a, b, c become NVL(a,NVL(b,c)).
    // A single operand comes back bare, and an empty list gives null.
    for (auto clause = operands.rbegin(); clause != operands.rend(); ++clause) {
        // The visitor goes through the operand's expression, so a parameter inside a larger
        // expression is refused as well.
        SQLGetParametersVisitor parameters;
        clause->result->Accept(parameters);
        if (!parameters.GetParameters().empty()) throw SQLExUnsupported("Parameters not supported in coalesce");
        SQLRSNatValueExprPtr operand = sql_nat_create_value_expr(*clause->result, scopes);
        result =
            result ? std::make_shared<SQLRSNatPTFFFunc>("NVL(%1,%2)", SQLRSNatValueExprList{operand, result}) : operand;
    }
    return result;
}

SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t function,
                                                                      const SQLRSSCValueExpr& argument) {
    // Only COUNT of something other than a plain column needs care here.
    if (function != kNatCount || argument.IsColumnRef()) {
        return DialectStatementFactory::createSetFuncSpec(scopes, function, argument);
    }
    if (argument.GetColumnDescriptor().nullable != kColumnNotNullable) {
        throw SQLExUnsupported("Informix does not support expressions in COUNT function");
    }
    // COUNT of an expression leaves out only the rows where it is NULL, so for one that cannot be
    // NULL the result equals the number of rows.
    return std::make_shared<SQLRSNatSFCCountStar>();
}

SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createIntervalSecondsConst(SQLRSNatScopeStack&, int32_t seconds) {
    // The value is widened first because the smallest int32_t has no positive counterpart in 32
    // bits. For -93784 the parts are 1 day, 26 - 24 = 2 hours, 1563 - 1560 = 3 minutes and 4
    // seconds, with the sign written once in front: (INTERVAL (-1 2:03:04) DAY(9) TO SECOND).
    const int64_t size = std::llabs(int64_t{seconds});
    const int64_t days = size / kSecondsPerDay;
    return text_node(formatted("(INTERVAL (%s%lld %lld:%02lld:%02lld) DAY(9) TO SECOND)", seconds < 0 ? "-" : "",
                               static_cast<long long>(days), static_cast<long long>(size / 3600 - days * 24),
                               static_cast<long long>(size / 60 - size / 3600 * 60),
                               static_cast<long long>(size % 60)));
}

// The quotes are added without any escaping, so this relies on inf_raw_encode giving text that
// holds no quote.
SQLRSNatValueExprPtr SQLRSInformixStatementFactory::createRawConst(SQLRSNatScopeStack&, std::string_view bytes) {
    return text_node("'" + inf_raw_encode(bytes) + "'");
}

SQLRSNatSearchCondPtr SQLRSInformixStatementFactory::createComparison(SQLRSNatScopeStack& scopes, int32_t code,
                                                                      const pSQLRSSCValueExprList& left,
                                                                      const pSQLRSSCValueExprList& right) {
    // The base factory builds the whole condition first, and the casts are cleared in the finished
    // node. If it returns another kind of condition, the markers in it keep their wrappers.
    SQLRSNatSearchCondPtr condition = SQLRSNatStatementFactory::createComparison(scopes, code, left, right);
    if (auto* comparison = dynamic_cast<SQLRSNatComparison*>(condition.get())) {
        clear_casts(comparison->GetLeft());
        clear_casts(comparison->GetRight());
    }
    return condition;
}

SQLRSNatSearchCondPtr SQLRSInformixStatementFactory::createBetween(SQLRSNatScopeStack& scopes,
                                                                   const pSQLRSSCValueExprList& value,
                                                                   const pSQLRSSCValueExprList& lower,
                                                                   const pSQLRSSCValueExprList& upper) {
    SQLRSNatSearchCondPtr condition = SQLRSNatStatementFactory::createBetween(scopes, value, lower, upper);
    // The tested value and both bounds are cleared alike, so a string marker in any of the three
    // places prints as a plain "?".
    if (auto* between = dynamic_cast<SQLRSNatBetween*>(condition.get())) {
        clear_casts(between->GetValues());
        clear_casts(between->GetLow());
        clear_casts(between->GetHigh());
    }
    return condition;
}

SQLRSNatSearchCondPtr SQLRSInformixStatementFactory::createInSet(SQLRSNatScopeStack& scopes,
                                                                 const SQLRSSCValueExpr& value,
                                                                 const pSQLRSSCValueExprList& elements) {
    SQLRSNatSearchCondPtr condition = SQLRSNatStatementFactory::createInSet(scopes, value, elements);
    if (auto* in_set = dynamic_cast<SQLRSNatInSet*>(condition.get())) {
        // The braces make a one-element list around the pointer, so that the single value goes
        // through the same helper as the elements.
        clear_casts({in_set->GetValue()});
        clear_casts(in_set->GetElements());
    }
    return condition;
}

SQLRSNatSearchCondPtr SQLRSInformixStatementFactory::createLike(SQLRSNatScopeStack& scopes,
                                                                const SQLRSSCValueExpr& value,
                                                                const SQLRSSCValueExpr& pattern,
                                                                const SQLRSSCValueExpr* escape) {
    // Only the escape character is tested, so value and pattern may still be parameters. No casts
    // are cleared here, unlike in the comparisons above.
    if (escape && escape->IsParameterRef()) {
        throw SQLExUnsupported("Informix does not support parameters for escape character in like expression");
    }
    return SQLRSNatStatementFactory::createLike(scopes, value, pattern, escape);
}

}  // namespace tarv::driver
