/*
 * Turns expressions and conditions of a row-source tree into the nodes of a native statement. The
 * create methods that have operands convert them through sql_nat_create_value_expr or
 * sql_nat_create_search_cond, passing the scope stack along so that column references are resolved
 * against the open query levels, and put the results into a node that is printed later. A
 * construct without a native form raises SQLExUnsupported. Instance chooses the factory in use:
 * the installed one if there is one, else the one of the driver library.
 */
#include "sql/native/statement_factory.h"

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/value_types.h"
#include "sql/exec/combo_proxies.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/row_source.h"
#include "sql/native/case_exprs.h"
#include "sql/native/constants.h"
#include "sql/native/conversion.h"
#include "sql/native/predicates.h"
#include "sql/native/subquery.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

// Not owned: only the pointer is stored, so an installed factory has to outlive its use. Null
// means that the driver library's factory is asked for.
SQLRSNatStatementFactory* installed_factory = nullptr;

// Converts the operands one after another and keeps their order, which the %1, %2 placeholders of
// the patterns rely on. The pointers are dereferenced, so none may be null.
SQLRSNatValueExprList convert_all(SQLRSNatScopeStack& scopes, std::initializer_list<const SQLRSSCValueExpr*> operands) {
    SQLRSNatValueExprList converted;
    for (const SQLRSSCValueExpr* operand : operands) converted.push_back(sql_nat_create_value_expr(*operand, scopes));
    return converted;
}

SQLRSNatSearchCondList convert_conditions(SQLRSNatScopeStack& scopes, const pSQLRSSCSearchCondList& members) {
    SQLRSNatSearchCondList converted;
    for (const auto& member : members) converted.push_back(sql_nat_create_search_cond(*member, scopes));
    return converted;
}

// Null in gives null out, which is how a missing ELSE, clause result, TRIM character or LIKE
// escape reaches its node.
SQLRSNatValueExprPtr convert_optional(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr* expression) {
    return expression ? sql_nat_create_value_expr(*expression, scopes) : nullptr;
}

/// The result of each clause, null where a clause has none.
SQLRSNatValueExprList convert_results(SQLRSNatScopeStack& scopes, const SQLRSSCCase::WhenClauses& clauses) {
    SQLRSNatValueExprList results;
    for (const auto& clause : clauses) results.push_back(convert_optional(scopes, clause.result.get()));
    return results;
}

}  // namespace

SQLRSNatStatementFactory& SQLRSNatStatementFactory::Instance() {
    if (installed_factory != nullptr) return *installed_factory;
    // The library's answer is not kept, so it is asked for again at each call while no factory is
    // installed, and a later SetInstance takes effect at once.
    SQLRSNatStatementFactory* factory = sql_combo_statement_factory();
    if (factory == nullptr) {
        sql_internal_error(__FILE__, __LINE__, "The driver library makes no native statements");
    }
    return *factory;
}

void SQLRSNatStatementFactory::SetInstance(SQLRSNatStatementFactory* factory) {
    installed_factory = factory;
}

std::string sql_nat_cast_type_text(const SQLNatCastTarget& target) {
    // A raw target has one fixed text and its length and fixed flag are ignored: a raw target of
    // length 16 still becomes BIT VARYING(1024).
    if (target.type == QUARL_RAW) return "BIT VARYING(1024)";
    return sql_cast_type_text(target.type, target.length, target.fixed);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::binary(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                      const SQLRSSCValueExpr& right, int32_t code) {
    // The operands are converted in statements of their own because C++ leaves the evaluation
    // order of call arguments open. This way the left one is converted first, and its exception is
    // the one raised when neither can be converted.
    SQLRSNatValueExprPtr native_left = sql_nat_create_value_expr(left, scopes);
    SQLRSNatValueExprPtr native_right = sql_nat_create_value_expr(right, scopes);
    return std::make_shared<SQLRSNatBinaryExpr>(std::move(native_left), std::move(native_right), code);
}

// The pattern is SQL text in which %1, %2 and so on stand for the operands, counted from 1 in list
// order. It may name only as many as the list holds.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::templated(SQLRSNatScopeStack& scopes, std::string pattern,
                                                         std::initializer_list<const SQLRSSCValueExpr*> operands) {
    return std::make_shared<SQLRSNatPTFFFunc>(std::move(pattern), convert_all(scopes, operands));
}

// Converts first and checks afterwards, since it is the native expression that tells whether the
// value is split or compressed. The caller supplies the message, so the exception names the
// construct that cannot take such a value.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::whole(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& expression,
                                                     const char* reason) {
    SQLRSNatValueExprPtr native = sql_nat_create_value_expr(expression, scopes);
    if (native->IsSplitOrCompressed()) throw SQLExUnsupported(reason);
    return native;
}

std::shared_ptr<SQLRSNatDerivedTable> SQLRSNatStatementFactory::createDerivedTable(SQLRSNatQueryPtr query) {
    return std::make_shared<SQLRSNatDerivedTable>(std::move(query));
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createStrConst(std::string_view bytes) {
    // The string takes a copy of the bytes with their length, so the caller's buffer may go
    // afterwards and zero bytes inside the text are kept.
    return std::make_shared<SQLRSNatStrConst>(std::string(bytes));
}

// The four arithmetic methods from here to createDivide, and createConcatenate, differ only in the
// operator code passed to binary.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::createAdd(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                         const SQLRSSCValueExpr& right) {
    return binary(scopes, left, right, kNatPlus);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createSubtract(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                              const SQLRSSCValueExpr& right) {
    return binary(scopes, left, right, kNatMinus);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createMultiply(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                              const SQLRSSCValueExpr& right) {
    return binary(scopes, left, right, kNatTimes);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createDivide(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                            const SQLRSSCValueExpr& right) {
    return binary(scopes, left, right, kNatDivide);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createConcatenate(SQLRSNatScopeStack& scopes,
                                                                 const SQLRSSCValueExpr& left,
                                                                 const SQLRSSCValueExpr& right) {
    return binary(scopes, left, right, kNatConcat);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createModulo(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& left,
                                                            const SQLRSSCValueExpr& right) {
    // Built as a function call with the dividend as first argument, not as an operator node like
    // the other arithmetic.
    return std::make_shared<SQLRSNatPTFunc>("MOD", convert_all(scopes, {&left, &right}));
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createCast(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                          const SQLNatCastTarget& target) {
    return templated(scopes, "CAST(%1 AS " + sql_nat_cast_type_text(target) + ")", {&operand});
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createExtract(SQLRSNatScopeStack& scopes,
                                                             const SQLRSSCValueExpr& operand, int32_t field) {
    // The field is resolved to its name now and written into the pattern, because it is syntax and
    // not a value; only the datetime is an operand.
    return templated(scopes, "EXTRACT(" + std::string(sql_datetime_field_name(field)) + " FROM %1)", {&operand});
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createFold(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& operand,
                                                          int32_t upper) {
    return templated(scopes, upper ? "UPPER(%1)" : "LOWER(%1)", {&operand});
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createConvertTZ(SQLRSNatScopeStack&, const SQLRSSCValueExpr&,
                                                               const SQLRSSCValueExpr&, const SQLRSSCValueExpr&) {
    // Refused before any operand is converted, so this message appears whatever the operands hold.
    throw SQLExUnsupported("CONVERT_TZ not supported");
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createSubstring(SQLRSNatScopeStack& scopes,
                                                               const SQLRSSCValueExpr& string,
                                                               const SQLRSSCValueExpr& start,
                                                               const SQLRSSCValueExpr* length) {
    // A missing length needs a pattern of its own: the longer form would make convert_all
    // dereference the null pointer.
    if (!length) return templated(scopes, "SUBSTRING( %1 FROM %2 )", {&string, &start});
    return templated(scopes, "SUBSTRING( %1 FROM %2 FOR %3 )", {&string, &start, length});
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createSimpleCase(SQLRSNatScopeStack& scopes,
                                                                const SQLRSSCValueExpr& operand,
                                                                const SQLRSSCCase::WhenClauses& clauses,
                                                                const SQLRSSCValueExpr* otherwise) {
    SQLRSNatValueExprPtr native_operand = sql_nat_create_value_expr(operand, scopes);
    SQLRSNatValueExprPtr native_else = convert_optional(scopes, otherwise);
    SQLRSNatValueExprList whens;
    SQLRSNatValueExprList results;
    for (const auto& clause : clauses) {
        whens.push_back(sql_nat_create_value_expr(*clause.when, scopes));
        // A clause without a result still adds a null entry, so whens and results stay the same
        // length and entry i of both belongs to clause i.
        results.push_back(convert_optional(scopes, clause.result.get()));
    }
    return std::make_shared<SQLRSNatSimpleCase>(std::move(native_operand), std::move(whens), std::move(results),
                                                std::move(native_else));
}

// Builds a CASE whose clauses are search conditions. The result converter is a parameter so that a
// caller can treat the THEN and ELSE values in its own way; it is handed the pointer as it is and
// must accept null. Entry i of the two lists belongs to clause i, whose condition has to be
// present.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::searched_case(SQLRSNatScopeStack& scopes,
                                                             const SQLRSSCCase::WhenClauses& clauses,
                                                             const SQLRSSCValueExpr* otherwise,
                                                             CaseResultConversion result) {
    SQLRSNatValueExprPtr native_else = result(scopes, otherwise);
    SQLRSNatSearchCondList whens;
    SQLRSNatValueExprList results;
    for (const auto& clause : clauses) {
        whens.push_back(sql_nat_create_search_cond(*clause.condition, scopes));
        results.push_back(result(scopes, clause.result.get()));
    }
    return std::make_shared<SQLRSNatSearchedCase>(std::move(whens), std::move(results), std::move(native_else));
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createSearchedCase(SQLRSNatScopeStack& scopes,
                                                                  const SQLRSSCCase::WhenClauses& clauses,
                                                                  const SQLRSSCValueExpr* otherwise) {
    return searched_case(scopes, clauses, otherwise, convert_optional);
}

// Only the results of the clauses count here, and their WHEN parts are not read: clauses with the
// results a, b and c become the arguments a, b, c in that order.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::createCoalesce(SQLRSNatScopeStack& scopes,
                                                              const SQLRSSCCase::WhenClauses& clauses) {
    return std::make_shared<SQLRSNatCoalesce>(convert_results(scopes, clauses));
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createTrim(SQLRSNatScopeStack& scopes, int32_t kind,
                                                          const SQLRSSCValueExpr* character,
                                                          const SQLRSSCValueExpr& operand) {
    SQLRSNatValueExprPtr native_character = convert_optional(scopes, character);
    SQLRSNatValueExprPtr native_operand = sql_nat_create_value_expr(operand, scopes);
    return std::make_shared<SQLRSNatTrim>(kind, std::move(native_character), std::move(native_operand));
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createSetFuncSpec(SQLRSNatScopeStack& scopes, int32_t kind,
                                                                 const SQLRSSCValueExpr& operand) {
    return std::make_shared<SQLRSNatSetFuncSpec>(kind, sql_nat_create_value_expr(operand, scopes));
}

// Constants refer to no column, so neither this method nor the interval and raw ones look at the
// scope stack.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::createTimestampConst(SQLRSNatScopeStack&, int64_t seconds) {
    return std::make_shared<SQLRSNatTimestampConst>(seconds);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createIntervalDaysConst(SQLRSNatScopeStack&, int32_t days) {
    return std::make_shared<SQLRSNatIntervalDaysConst>(days);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createIntervalSecondsConst(SQLRSNatScopeStack&, int32_t seconds) {
    return std::make_shared<SQLRSNatIntervalSecondsConst>(seconds);
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createRawConst(SQLRSNatScopeStack&, std::string_view bytes) {
    return std::make_shared<SQLRSNatRawConst>(std::string(bytes));
}

// One marker class serves three sources. Here the parameter is null, the column is -1 and the
// marker holds a value of its own, assigned after construction; a column marker has a null
// parameter with a level and a column, and a statement parameter comes as a pointer with both
// numbers 0.
SQLRSNatValueExprPtr SQLRSNatStatementFactory::createValueParameterRef(SQLRSNatScopeStack&,
                                                                       const SQLValueStore& value) {
    auto marker = std::make_shared<SQLRSNatParameterRef>(nullptr, 0, -1, ColumnDescriptor{});
    marker->GetValue().Assign(value);
    return marker;
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createColumnParameterRef(SQLRSNatScopeStack&, int32_t level,
                                                                        int32_t column, ColumnDescriptor descriptor) {
    return std::make_shared<SQLRSNatParameterRef>(nullptr, level, column, std::move(descriptor));
}

SQLRSNatValueExprPtr SQLRSNatStatementFactory::createParameterRef(SQLRSNatScopeStack&, SQLParameter& parameter) {
    // The parameter goes in by address and not as a copy, so it has to live as long as the marker
    // may use it.
    return std::make_shared<SQLRSNatParameterRef>(&parameter, 0, 0, ColumnDescriptor{});
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createAnd(SQLRSNatScopeStack& scopes,
                                                          const pSQLRSSCSearchCondList& members) {
    // The node writes no parentheses around its members; a nested OR brings its own, so a AND (b
    // OR c) keeps its meaning.
    return std::make_shared<SQLRSNatAnd>(convert_conditions(scopes, members));
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createOr(SQLRSNatScopeStack& scopes,
                                                         const pSQLRSSCSearchCondList& members) {
    return std::make_shared<SQLRSNatOr>(convert_conditions(scopes, members));
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createNot(SQLRSNatScopeStack& scopes,
                                                          const SQLRSSCSearchCond& condition) {
    return std::make_shared<SQLRSNatNot>(sql_nat_create_search_cond(condition, scopes));
}

// Pairs are built up to the shorter list, so both sides of the node have the same length, as the
// row comparison writer requires. The operator code is stored unchecked; one outside 0 to 5 prints
// nothing.
SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createComparison(SQLRSNatScopeStack& scopes, int32_t code,
                                                                 const pSQLRSSCValueExprList& left,
                                                                 const pSQLRSSCValueExprList& right) {
    static constexpr const char* kReason = "Split or compressed column in comparison not supported";
    auto comparison = std::make_shared<SQLRSNatComparison>();
    comparison->SetOperator(code);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        SQLRSNatValueExprPtr native_left = sql_nat_create_value_expr(*left[i], scopes);
        SQLRSNatValueExprPtr native_right = sql_nat_create_value_expr(*right[i], scopes);
        // Both sides are converted before this check, so an exception from converting the right
        // side comes ahead of the one about a split left side.
        if (native_left->IsSplitOrCompressed() || native_right->IsSplitOrCompressed()) {
            throw SQLExUnsupported(kReason);
        }
        comparison->GetLeft().push_back(std::move(native_left));
        comparison->GetRight().push_back(std::move(native_right));
    }
    return comparison;
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createBetween(SQLRSNatScopeStack& scopes,
                                                              const pSQLRSSCValueExprList& values,
                                                              const pSQLRSSCValueExprList& low,
                                                              const pSQLRSSCValueExprList& high) {
    static constexpr const char* kReason = "Split or compressed column in between not supported";
    auto between = std::make_shared<SQLRSNatBetween>();
    // Each row's value and bounds are converted before any of them is checked, as a comparison's two sides are.
    for (size_t i = 0; i < values.size() && i < low.size() && i < high.size(); ++i) {
        SQLRSNatValueExprPtr value = sql_nat_create_value_expr(*values[i], scopes);
        SQLRSNatValueExprPtr lower = sql_nat_create_value_expr(*low[i], scopes);
        SQLRSNatValueExprPtr upper = sql_nat_create_value_expr(*high[i], scopes);
        if (value->IsSplitOrCompressed() || lower->IsSplitOrCompressed() || upper->IsSplitOrCompressed()) {
            throw SQLExUnsupported(kReason);
        }
        // The three lists grow together and only after the check, so entry i of each belongs to
        // the same column.
        between->GetValues().push_back(std::move(value));
        between->GetLow().push_back(std::move(lower));
        between->GetHigh().push_back(std::move(upper));
    }
    return between;
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createInSet(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                            const pSQLRSSCValueExprList& elements) {
    static constexpr const char* kReason = "Split or compressed column in IN-set not supported";
    auto in_set = std::make_shared<SQLRSNatInSet>();
    in_set->SetValue(whole(scopes, value, kReason));
    // The value has been checked by now, so its failure comes before that of an element.
    for (const auto& element : elements) in_set->GetElements().push_back(whole(scopes, *element, kReason));
    return in_set;
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createInSubquery(SQLRSNatScopeStack& scopes,
                                                                 const SQLRSSCValueExpr& value,
                                                                 SQLRowSource& subquery) {
    static constexpr const char* kSplit = "Split or compressed column in in-subquery not supported";
    SQLRSNatValueExprPtr native_value = whole(scopes, value, kSplit);
    // The scope stack is handed over so that the subquery can refer to columns of the enclosing
    // levels. The subquery object lives only until the end of this method; the condition is given
    // just its query.
    const std::unique_ptr<SQLRSNatSubquery> native = sql_nat_create_subquery(subquery, &scopes);
    if (!native || !native->GetQuery()) throw SQLExUnsupported("In-subquery not supported");
    const SQLRSNatSelectList& items = native->GetSelectList();
    if (!items.empty()) {
        // Only the first item is checked, and an empty list passes. The column count is tested
        // before the split property so that an array column gets its own message.
        if (items.front()->NumColumns() > 1) {
            throw SQLExUnsupported("Array column reference in scalar subquery not supported");
        }
        if (items.front()->IsSplitOrCompressed()) throw SQLExUnsupported(kSplit);
    }
    return std::make_shared<SQLRSNatInSubquery>(std::move(native_value), native->GetQuery());
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createLike(SQLRSNatScopeStack& scopes, const SQLRSSCValueExpr& value,
                                                           const SQLRSSCValueExpr& pattern,
                                                           const SQLRSSCValueExpr* escape) {
    SQLRSNatValueExprPtr native_value = sql_nat_create_value_expr(value, scopes);
    SQLRSNatValueExprPtr native_pattern = sql_nat_create_value_expr(pattern, scopes);
    SQLRSNatValueExprPtr native_escape = convert_optional(scopes, escape);
    // The parts were converted in turn above, so their order does not hang on argument evaluation;
    // a null escape means that none was given.
    return std::make_shared<SQLRSNatLike>(std::move(native_value), std::move(native_pattern), std::move(native_escape));
}

SQLRSNatSearchCondPtr SQLRSNatStatementFactory::createRegexpLike(SQLRSNatScopeStack&, const SQLRSSCValueExpr&,
                                                                 const SQLRSSCValueExpr&) {
    throw SQLExUnsupported("Regular expression like not supported");
}

}  // namespace tarv
