/*
 * Builds the PostgreSQL form of a statement in two stages. While a statement is converted, each
 * factory operation notes its name in calls, converts its operands and returns a node; the text is
 * written later, when the finished tree is printed. Most nodes are a PgExpr or PgCond that keeps
 * texts and child nodes in printing order, while arithmetic, comparisons, AND and OR use the
 * library's shared node types. Parameters get their numbers during printing, not during
 * conversion. An operation without a form here throws SQLExUnsupported after its name has been
 * noted.
 */
#include "sql/native/support/pg_factory.h"

#include <cstdio>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/native/conversion.h"
#include "sql/native/subquery.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// Nothing is put between two parts, so blanks, commas and parentheses must stand in the text
// parts. Child nodes get the same context, which lets parameter numbers run on through nested
// nodes.
void print_parts(const PgParts& parts, Printer& printer, SQLRSNatPrintContext& context) {
    for (const PgPart& part : parts) {
        if (const auto* text = std::get_if<std::string>(&part)) {
            printer.Print(text->c_str());
        } else if (const auto* value = std::get_if<SQLRSNatValueExprPtr>(&part)) {
            (*value)->Print(printer, context);
        } else {
            // The last branch takes what is left: std::get throws if PgPart gains a further
            // alternative that is not handled above.
            std::get<SQLRSNatSearchCondPtr>(part)->Print(printer, context);
        }
    }
}

// Overrides nothing but Print, so other questions, such as IsSplitOrCompressed in refuse_split,
// get the base class's answer.
class PgExpr : public SQLRSNatValueExpr {
public:
    explicit PgExpr(PgParts parts) : parts_(std::move(parts)) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override {
        print_parts(parts_, printer, context);
    }

private:
    PgParts parts_;
};

// The counterpart of PgExpr for places that need a condition. The two can contain each other, as a
// searched CASE holds conditions and an IN test holds values.
class PgCond : public SQLRSNatSearchCond {
public:
    explicit PgCond(PgParts parts) : parts_(std::move(parts)) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override {
        print_parts(parts_, printer, context);
    }

private:
    PgParts parts_;
};

// Callers pass a braced list, whose elements C++ evaluates from left to right. Operands converted
// inside the braces are therefore converted in the order in which they are printed, and calls
// shows them in that order.
SQLRSNatValueExprPtr expr(PgParts parts) {
    return std::make_shared<PgExpr>(std::move(parts));
}
SQLRSNatSearchCondPtr cond(PgParts parts) {
    return std::make_shared<PgCond>(std::move(parts));
}

SQLRSNatValueExprPtr value(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& expression) {
    return sql_nat_create_value_expr(expression, scopes);
}

// Keeps order and length, so position i of the result belongs to position i of the list. The
// entries are dereferenced untested and must be set.
SQLRSNatValueExprList values(SQLRSNatScopeStack& scopes, const pSQLRSSCValueExprList& list) {
    SQLRSNatValueExprList converted;
    for (const auto& expression : list) converted.push_back(value(scopes, *expression));
    return converted;
}

// Works on converted nodes, because the property is asked of the native expression, not of the
// source one. One such member refuses the whole list; an empty list passes.
void refuse_split(const SQLRSNatValueExprList& list, const char* reason) {
    for (const auto& item : list) {
        if (item->IsSplitOrCompressed()) throw SQLExUnsupported(reason);
    }
}

// Only strings use the length: length 12 gives CHAR(12) when fixed is nonzero and VARCHAR(12) when
// it is 0. A type without a case ends the conversion with an exception.
std::string type_text(int32_t type, int32_t length, int32_t fixed) {
    switch (type) {
        case QUARL_INTEGER: return "INTEGER";
        case QUARL_REAL: return "DOUBLE PRECISION";
        case QUARL_STRING: return (fixed ? "CHAR(" : "VARCHAR(") + std::to_string(length) + ")";
        case QUARL_DATE: return "DATE";
        default: throw SQLExUnsupported("Cast to this type not supported");
    }
}

// Indexed directly by the field code, so the order is part of the contract: 0 is YEAR and 5 is
// SECOND.
const char* const kFields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
// Indexed by the function code, 0 to 4. Each text already opens the parenthesis that
// createSetFuncSpec closes.
const char* const kSetFunctions[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};
// Indexed by the trim kind, 0 to 2.
const char* const kTrims[] = {"LEADING", "TRAILING", "BOTH"};

// Converts the members in their order, then leaves the writing of the connective to the library's
// own node; `all` chooses AND over OR.
SQLRSNatSearchCondPtr connective(SQLRSNatScopeStack& scopes, const pSQLRSSCSearchCondList& members, bool all) {
    SQLRSNatSearchCondList converted;
    for (const auto& member : members) converted.push_back(sql_nat_create_search_cond(*member, scopes));
    if (all) return std::make_shared<SQLRSNatAnd>(std::move(converted));
    return std::make_shared<SQLRSNatOr>(std::move(converted));
}

}  // namespace

void PgParameterRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    // Joins the context before the count is read, so the number includes this parameter: with two
    // already there it prints $3. The cast is needed because Print is const while AddParameter
    // takes a pointer to a mutable node.
    context.AddParameter(const_cast<PgParameterRef*>(this));
    printer.Print(("$" + std::to_string(context.GetParameterCount())).c_str());
}

std::shared_ptr<SQLRSNatDerivedTable> PgStatementFactory::createDerivedTable(SQLRSNatQueryPtr query) {
    calls.push_back("createDerivedTable");
    return std::make_shared<SQLRSNatDerivedTable>(std::move(query));
}

SQLRSNatValueExprPtr PgStatementFactory::createStrConst(std::string_view bytes) {
    calls.push_back("createStrConst");
    std::string literal = "'";
    // A quote inside the text is doubled, as SQL requires, so O'Neil becomes 'O''Neil'. Other
    // bytes, backslashes included, are copied as they stand.
    for (const char c : bytes) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return expr({literal + "'"});
}

// The left operand is converted in a statement of its own because C++ leaves the order of
// evaluating function arguments open; this way the left side's operations come before the right
// side's in calls. The name noted there is the method's, made from the macro argument.
#define PG_BINARY(name, code)                                                                       \
    SQLRSNatValueExprPtr PgStatementFactory::name(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l, \
                                                  const SQLRSSCValueExpr& r) {                      \
        calls.push_back(#name);                                                                     \
        SQLRSNatValueExprPtr left = value(s, l);                                                    \
        return std::make_shared<SQLRSNatBinaryExpr>(std::move(left), value(s, r), code);            \
    }
// These operators differ only in their code. Modulo stays outside the macro because it is written
// as a function call, not as an operator between two operands.
PG_BINARY(createAdd, kNatPlus)
PG_BINARY(createSubtract, kNatMinus)
PG_BINARY(createMultiply, kNatTimes)
PG_BINARY(createDivide, kNatDivide)
PG_BINARY(createConcatenate, kNatConcat)
#undef PG_BINARY

SQLRSNatValueExprPtr PgStatementFactory::createModulo(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& l,
                                                      const SQLRSSCValueExpr& r) {
    calls.push_back("createModulo");
    SQLRSNatValueExprPtr left = value(s, l);
    return expr({"MOD(", left, ",", value(s, r), ")"});
}

SQLRSNatValueExprPtr PgStatementFactory::createCast(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand,
                                                    const SQLNatCastTarget& target) {
    calls.push_back("createCast");
    // The type's text is made after the operand has been converted, so for an unsupported type the
    // operand's operations are already in calls when the exception leaves.
    return expr({"CAST(", value(s, operand), " AS " + type_text(target.type, target.length, target.fixed) + ")"});
}

SQLRSNatValueExprPtr PgStatementFactory::createExtract(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand,
                                                       int32_t field) {
    calls.push_back("createExtract");
    // Field 0 over a column d gives EXTRACT(YEAR FROM d).
    return expr({std::string("EXTRACT(") + kFields[field] + " FROM ", value(s, operand), ")"});
}

SQLRSNatValueExprPtr PgStatementFactory::createFold(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand,
                                                    int32_t upper) {
    calls.push_back("createFold");
    return expr({upper ? "UPPER(" : "LOWER(", value(s, operand), ")"});
}

SQLRSNatValueExprPtr PgStatementFactory::createConvertTZ(SQLRSNatScopeStack&, const SQLRSSCValueExpr&,
                                                         const SQLRSSCValueExpr&, const SQLRSSCValueExpr&) {
    // Refused before an operand is looked at, so calls ends with this name.
    calls.push_back("createConvertTZ");
    throw SQLExUnsupported("CONVERT_TZ not supported");
}

SQLRSNatValueExprPtr PgStatementFactory::createSubstring(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& string,
                                                         const SQLRSSCValueExpr& start,
                                                         const SQLRSSCValueExpr* length) {
    calls.push_back("createSubstring");
    PgParts parts{"SUBSTRING( ", value(s, string), " FROM ", value(s, start)};
    // Without a length the FOR part is left out and the result runs to the end of the string. From
    // 'abcdef', start 2 and length 3 give 'bcd', and start 2 alone gives 'bcdef'.
    if (length) {
        parts.push_back(" FOR ");
        parts.push_back(value(s, *length));
    }
    parts.push_back(" )");
    return expr(std::move(parts));
}

SQLRSNatValueExprPtr PgStatementFactory::createSimpleCase(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& operand,
                                                          const SQLRSSCCase::WhenClauses& clauses,
                                                          const SQLRSSCValueExpr* otherwise) {
    calls.push_back("createSimpleCase");
    PgParts parts{"CASE ", value(s, operand)};
    for (const auto& clause : clauses) {
        // In this form each clause must have its `when` value; the searched form below reads
        // `condition` instead.
        parts.insert(parts.end(), {" WHEN ", value(s, *clause.when), " THEN "});
        // A clause without a result stands for THEN NULL. Both branches name PgPart because a node
        // pointer and a text have no common type for the conditional operator.
        parts.push_back(clause.result ? PgPart(value(s, *clause.result)) : PgPart("NULL"));
    }
    // Without an ELSE, SQL itself gives NULL when no clause matches, so nothing has to be written.
    if (otherwise) parts.insert(parts.end(), {" ELSE ", value(s, *otherwise)});
    parts.push_back(" END");
    return expr(std::move(parts));
}

SQLRSNatValueExprPtr PgStatementFactory::createSearchedCase(SQLRSNatScopeStack& s,
                                                            const SQLRSSCCase::WhenClauses& clauses,
                                                            const SQLRSSCValueExpr* otherwise) {
    calls.push_back("createSearchedCase");
    // No blank follows the word, since each clause's text begins with one.
    PgParts parts{"CASE"};
    for (const auto& clause : clauses) {
        parts.insert(parts.end(), {" WHEN ", sql_nat_create_search_cond(*clause.condition, s), " THEN "});
        parts.push_back(clause.result ? PgPart(value(s, *clause.result)) : PgPart("NULL"));
    }
    if (otherwise) parts.insert(parts.end(), {" ELSE ", value(s, *otherwise)});
    parts.push_back(" END");
    return expr(std::move(parts));
}

// Takes its operands in the clause type of CASE but reads only `result`, which must be set in each
// of them; here a missing result is not turned into NULL.
SQLRSNatValueExprPtr PgStatementFactory::createCoalesce(SQLRSNatScopeStack& s,
                                                        const SQLRSSCCase::WhenClauses& operands) {
    calls.push_back("createCoalesce");
    PgParts parts{"COALESCE("};
    for (size_t i = 0; i < operands.size(); ++i) {
        if (i > 0) parts.push_back(",");
        parts.push_back(value(s, *operands[i].result));
    }
    parts.push_back(")");
    return expr(std::move(parts));
}

SQLRSNatValueExprPtr PgStatementFactory::createTrim(SQLRSNatScopeStack& s, int32_t kind,
                                                    const SQLRSSCValueExpr* character,
                                                    const SQLRSSCValueExpr& operand) {
    calls.push_back("createTrim");
    PgParts parts{std::string("TRIM(") + kTrims[kind] + " "};
    // Without a character the text is, for kind 2, TRIM(BOTH  FROM x), which removes blanks.
    if (character) parts.push_back(value(s, *character));
    parts.insert(parts.end(), {" FROM ", value(s, operand), ")"});
    return expr(std::move(parts));
}

SQLRSNatValueExprPtr PgStatementFactory::createSetFuncSpec(SQLRSNatScopeStack& s, int32_t function,
                                                           const SQLRSSCValueExpr& argument) {
    calls.push_back("createSetFuncSpec");
    return expr({kSetFunctions[function], value(s, argument), ")"});
}

SQLRSNatValueExprPtr PgStatementFactory::createTimestampConst(SQLRSNatScopeStack&, int64_t seconds) {
    calls.push_back("createTimestampConst");
    // TO_TIMESTAMP counts from the start of 1970 in UTC, so 86400 is midnight of 2 January 1970
    // there.
    return expr({"TO_TIMESTAMP(" + std::to_string(seconds) + ")"});
}

SQLRSNatValueExprPtr PgStatementFactory::createIntervalDaysConst(SQLRSNatScopeStack&, int32_t days) {
    calls.push_back("createIntervalDaysConst");
    // Written in days and not as a multiple of 86400 seconds, because PostgreSQL keeps the days of
    // an interval apart from its time. A negative count keeps its sign inside the quotes, as in
    // '-3 days'.
    return expr({"INTERVAL '" + std::to_string(days) + " days'"});
}

SQLRSNatValueExprPtr PgStatementFactory::createIntervalSecondsConst(SQLRSNatScopeStack&, int32_t seconds) {
    calls.push_back("createIntervalSecondsConst");
    return expr({"INTERVAL '" + std::to_string(seconds) + " seconds'"});
}

SQLRSNatValueExprPtr PgStatementFactory::createRawConst(SQLRSNatScopeStack&, std::string_view bytes) {
    calls.push_back("createRawConst");
    // PostgreSQL's hex form for bytea: the bytes 0a and ff become '\x0aff'::bytea.
    std::string hex = "'\\x";
    char digits[4];
    for (const char c : bytes) {
        // Where char is signed, a byte from 80 up would reach the format as a negative int and
        // print as ffffff80; going through unsigned char keeps it at two digits, which fit the
        // buffer with their terminator.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return expr({hex + "'::bytea"});
}

SQLRSNatValueExprPtr PgStatementFactory::createValueParameterRef(SQLRSNatScopeStack&, const SQLValueStore& value) {
    calls.push_back("createValueParameterRef");
    // There is no statement parameter and no column behind this marker, hence the null pointer and
    // the two -1; the value is assigned to the node straight away.
    auto parameter = std::make_shared<PgParameterRef>(nullptr, -1, -1, ColumnDescriptor("", value.GetType(), 2));
    parameter->GetValue().Assign(value);
    return parameter;
}

SQLRSNatValueExprPtr PgStatementFactory::createColumnParameterRef(SQLRSNatScopeStack&, int32_t level, int32_t column,
                                                                  ColumnDescriptor descriptor) {
    // The one entry that carries arguments: level 1 and column 0 are noted as
    // createColumnParameterRef(1,0).
    calls.push_back("createColumnParameterRef(" + std::to_string(level) + "," + std::to_string(column) + ")");
    // The constructor takes the column before the level, the reverse of this method. Both are
    // int32_t, so the compiler would not notice a swap.
    return std::make_shared<PgParameterRef>(nullptr, column, level, std::move(descriptor));
}

SQLRSNatValueExprPtr PgStatementFactory::createParameterRef(SQLRSNatScopeStack&, SQLParameter& parameter) {
    calls.push_back("createParameterRef");
    // Passes on the address of the statement's parameter, not its value, with the parameter's id
    // in the column's place and level 0.
    return std::make_shared<PgParameterRef>(&parameter, parameter.GetId(), 0,
                                            ColumnDescriptor("", parameter.GetType(), 2));
}

SQLRSNatSearchCondPtr PgStatementFactory::createAnd(SQLRSNatScopeStack& s, const pSQLRSSCSearchCondList& members) {
    calls.push_back("createAnd");
    return connective(s, members, true);
}

SQLRSNatSearchCondPtr PgStatementFactory::createOr(SQLRSNatScopeStack& s, const pSQLRSSCSearchCondList& members) {
    calls.push_back("createOr");
    return connective(s, members, false);
}

SQLRSNatSearchCondPtr PgStatementFactory::createNot(SQLRSNatScopeStack& s, const SQLRSSCSearchCond& negated) {
    calls.push_back("createNot");
    // NOT binds more tightly than AND and OR, so without the parentheses NOT (a OR b) would turn
    // into (NOT a) OR b.
    return cond({"NOT (", sql_nat_create_search_cond(negated, s), ")"});
}

SQLRSNatSearchCondPtr PgStatementFactory::createComparison(SQLRSNatScopeStack& s, int32_t code,
                                                           const pSQLRSSCValueExprList& left,
                                                           const pSQLRSSCValueExprList& right) {
    calls.push_back("createComparison");
    // Each side is a list, so row values can be compared. Both sides are converted before either
    // is tested for split columns.
    SQLRSNatValueExprList l = values(s, left);
    SQLRSNatValueExprList r = values(s, right);
    refuse_split(l, "Split or compressed column in comparison not supported");
    refuse_split(r, "Split or compressed column in comparison not supported");
    return std::make_shared<SQLRSNatComparison>(code, std::move(l), std::move(r));
}

SQLRSNatSearchCondPtr PgStatementFactory::createBetween(SQLRSNatScopeStack& s, const pSQLRSSCValueExprList& value,
                                                        const pSQLRSSCValueExprList& lower,
                                                        const pSQLRSSCValueExprList& upper) {
    calls.push_back("createBetween");
    // Tested before any conversion. The bounds are expected to have as many members as the value,
    // namely one, since only the first of each is used.
    if (value.size() != 1) throw SQLExUnsupported("Row value in between not supported");
    // The outer parentheses keep the AND between the bounds from running into a logical AND around
    // the test.
    return cond({"(", values(s, value)[0], " BETWEEN ", values(s, lower)[0], " AND ", values(s, upper)[0], ")"});
}

SQLRSNatSearchCondPtr PgStatementFactory::createInSet(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& tested,
                                                      const pSQLRSSCValueExprList& set) {
    calls.push_back("createInSet");
    PgParts parts{value(s, tested), " IN ("};
    // A comma goes before each member but the first. The set must have at least one member, since
    // SQL has no empty IN list.
    for (size_t i = 0; i < set.size(); ++i) {
        if (i > 0) parts.push_back(",");
        parts.push_back(value(s, *set[i]));
    }
    parts.push_back(")");
    return cond(std::move(parts));
}

SQLRSNatSearchCondPtr PgStatementFactory::createInSubquery(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& tested,
                                                           SQLRowSource& subquery) {
    calls.push_back("createInSubquery");
    SQLRSNatValueExprPtr left = value(s, tested);
    // The current scopes go along as the outer ones, so that the subquery can refer to columns of
    // the statement around it.
    std::unique_ptr<SQLRSNatSubquery> native = sql_nat_create_subquery(subquery, &s);
    if (!native) throw SQLExUnsupported("In-subquery not supported");
    // The query may not have been built yet, and the node below needs it.
    if (!native->GetQuery()) native->createNatQuery();
    // No parentheses are added here; they are left to the subquery node.
    return cond({left, " IN ", std::make_shared<SQLRSNatScalarSubquery>(native->GetQuery())});
}

SQLRSNatSearchCondPtr PgStatementFactory::createLike(SQLRSNatScopeStack& s, const SQLRSSCValueExpr& tested,
                                                     const SQLRSSCValueExpr& pattern, const SQLRSSCValueExpr* escape) {
    calls.push_back("createLike");
    PgParts parts{value(s, tested), " LIKE ", value(s, pattern)};
    // Without this part PostgreSQL takes the backslash as the escape character.
    if (escape) parts.insert(parts.end(), {" ESCAPE ", value(s, *escape)});
    return cond(std::move(parts));
}

SQLRSNatSearchCondPtr PgStatementFactory::createRegexpLike(SQLRSNatScopeStack&, const SQLRSSCValueExpr&,
                                                           const SQLRSSCValueExpr&) {
    calls.push_back("createRegexpLike");
    throw SQLExUnsupported("Regular expression like not supported");
}

}  // namespace tarv::test
