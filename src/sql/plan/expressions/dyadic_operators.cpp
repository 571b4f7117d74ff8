/*
 * Decides the types of the two-operand operators by table and passes the other planning steps on
 * to both operands. AddTypeFlags reads an operator's type table to tell the parent which results
 * are possible; Cast later reads the cast table to convert the operands for the result the parent
 * chose. The tables must agree: a result type offered by the first needs a fitting row in the
 * second, or Cast raises 42T18. Operands are held by owning pointers that name resolution and
 * casting may exchange in place.
 */
#include "sql/plan/expressions/dyadic_operators.h"

#include <string>

#include "sql/base/names.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/expressions/reinterpret_cast.h"

namespace tarv {

namespace {

constexpr uint32_t kInt = QUARL_INTEGER;
constexpr uint32_t kStr = QUARL_STRING;
constexpr uint32_t kReal = QUARL_REAL;
constexpr uint32_t kDate = QUARL_DATE;
constexpr uint32_t kStamp = QUARL_TIMESTAMP;
constexpr uint32_t kDays = QUARL_INTERVAL_DAYS;
constexpr uint32_t kSecs = QUARL_INTERVAL_SECONDS;
constexpr uint32_t kRaw = QUARL_RAW;

// Type tables are matched without promotion, so the mixed INTEGER and REAL pairs need rows of
// their own. All fitting rows count, so their order has no effect.
constexpr SQLVTSCTypeRule kAddTypes[] = {
    {kInt, kInt, kInt},    {kInt, kReal, kReal},    {kReal, kInt, kReal},  {kReal, kReal, kReal},
    {kDate, kDays, kDate}, {kStamp, kSecs, kStamp}, {kDays, kDays, kDays}, {kDays, kDate, kDate},
    {kSecs, kSecs, kSecs}, {kSecs, kStamp, kStamp},
};
// Cast tables are matched with promotion, so one REAL row also covers the mixed pairs. DATE and
// TIMESTAMP have two rows each, one per operand order, and both fit when the operands are untyped
// numbers.
constexpr SQLVTSCTypeRule kAddCasts[] = {
    {kReal, kReal, kReal},   {kInt, kInt, kInt},      {kDate, kDays, kDate}, {kDays, kDate, kDate},
    {kStamp, kSecs, kStamp}, {kSecs, kStamp, kStamp}, {kDays, kDays, kDays}, {kSecs, kSecs, kSecs},
};
constexpr SQLVTSCTypeRule kSubtractTypes[] = {
    {kInt, kInt, kInt},    {kInt, kReal, kReal},  {kReal, kInt, kReal},    {kReal, kReal, kReal},
    {kDate, kDate, kDays}, {kDate, kDays, kDate}, {kStamp, kStamp, kSecs}, {kStamp, kSecs, kStamp},
    {kDays, kDays, kDays}, {kSecs, kSecs, kSecs},
};
// Here DAYS and SECONDS are the results with two rows: a difference of two dates or of two day
// counts is a number of days.
constexpr SQLVTSCTypeRule kSubtractCasts[] = {
    {kReal, kReal, kReal}, {kInt, kInt, kInt},    {kDate, kDays, kDate},   {kStamp, kSecs, kStamp},
    {kDate, kDate, kDays}, {kDays, kDays, kDays}, {kStamp, kStamp, kSecs}, {kSecs, kSecs, kSecs},
};
constexpr SQLVTSCTypeRule kMultiplyTypes[] = {
    {kInt, kInt, kInt},   {kInt, kReal, kReal},  {kInt, kDays, kDays}, {kInt, kSecs, kSecs},
    {kReal, kInt, kReal}, {kReal, kReal, kReal}, {kDays, kInt, kDays}, {kSecs, kInt, kSecs},
};
constexpr SQLVTSCTypeRule kMultiplyCasts[] = {
    {kReal, kReal, kReal}, {kInt, kInt, kInt},   {kInt, kDays, kDays},
    {kDays, kInt, kDays},  {kInt, kSecs, kSecs}, {kSecs, kInt, kSecs},
};
constexpr SQLVTSCTypeRule kDivideTypes[] = {
    {kInt, kInt, kReal}, {kInt, kReal, kReal}, {kReal, kInt, kReal}, {kReal, kReal, kReal}};
// INTEGER operands meet this row by promotion.
constexpr SQLVTSCTypeRule kDivideCasts[] = {{kReal, kReal, kReal}};
constexpr SQLVTSCTypeRule kModuloTypes[] = {{kInt, kInt, kInt}};
// The REAL row lets a modulo stand below a parent that asks for REAL, such as a division; its
// operands are still converted to INTEGER.
constexpr SQLVTSCTypeRule kModuloCasts[] = {{kInt, kInt, kReal}, {kInt, kInt, kInt}};
// One table serves both purposes, as there are no mixed pairs and each result has a single row.
constexpr SQLVTSCTypeRule kConcatenateRules[] = {{kStr, kStr, kStr}, {kRaw, kRaw, kRaw}};

// An operand meets a rule's operand type when it can deliver it, also by promotion.
bool satisfies(SQLVTTypeFlags operand, uint32_t type) {
    return operand.Contains(type) || operand.IsPromotable(type);
}

}  // namespace

// The spans don't own their rows, so the tables must outlive the operator; those above have static
// storage.
SQLVTSCDyadicOperator::SQLVTSCDyadicOperator(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right,
                                             std::span<const SQLVTSCTypeRule> type_rules,
                                             std::span<const SQLVTSCTypeRule> cast_rules)
    : left(std::move(left)), right(std::move(right)), type_rules(type_rules), cast_rules(cast_rules) {}

SQLVTSCValueExprPtr SQLVTSCDyadicOperator::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    const SQLVTTypeFlags left_types = left->GetTypeFlags();
    const SQLVTTypeFlags right_types = right->GetTypeFlags();
    const SQLVTSCTypeRule* chosen = nullptr;
    int matches = 0;
    for (const SQLVTSCTypeRule& rule : cast_rules) {
        if (rule.result_type != type) continue;
        if (!satisfies(left_types, rule.left_types) || !satisfies(right_types, rule.right_types)) continue;
        // Two fits already mean that the operand types are ambiguous, so further rows can't change
        // the outcome. `chosen` is used only after a single fit.
        if (++matches == 2) break;
        chosen = &rule;
    }
    if (matches == 1) {
        // The 1 allows promotion: an integer constant cast to REAL this way stays as it is.
        sql_cast(left, chosen->left_types, 1);
        sql_cast(right, chosen->right_types, 1);
        return self;
    }
    // For 5 + 7 asked for as DATE, both DATE + DAYS and DAYS + DATE fit, and nothing tells which
    // operand is the date. The sum is therefore cast as REAL, which leaves both integer constants
    // in place, and the result is wrapped as a DATE. The recursion ends there, since REAL has at
    // most one row in each cast table.
    if (matches == 2 && (type == kDate || type == kStamp || type == kDays || type == kSecs)) {
        // Computed as a REAL, whose value is then read as the date, time stamp or interval asked for.
        self = Cast(std::move(self), QUARL_REAL, 1);
        return std::make_unique<SQLVTSCReinterpretCast>(std::move(self), type);
    }
    std::string message = "Type conflict on operator '";
    message += OperatorSymbol();
    message += "'. Type ";
    message += sql_type_name(static_cast<int32_t>(type));
    message += " expected";
    RaiseSyntaxError("42T18", std::move(message));
}

void SQLVTSCDyadicOperator::AddTypeFlags(SQLVTTypeFlags& flags) {
    const SQLVTTypeFlags left_types = left->GetTypeFlags();
    const SQLVTTypeFlags right_types = right->GetTypeFlags();
    for (const SQLVTSCTypeRule& rule : type_rules)
        if (left_types.Contains(rule.left_types) && right_types.Contains(rule.right_types)) flags.Add(rule.result_type);
    // Tests the whole set, not just what was added here, so `flags` must come in empty for a
    // mismatch to be noticed.
    if (flags.IsEmpty())
        RaiseSyntaxError("42T08", std::string("Incorrect operand types for operator '") + OperatorSymbol() + "'");
}

void SQLVTSCDyadicOperator::MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) {
    left->MapColumnIds(level, ranges);
    right->MapColumnIds(level, ranges);
}

SQLVTSCValueExprPtr SQLVTSCDyadicOperator::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes,
                                                        SQLVTreeData& data, uint32_t flags,
                                                        const SQLWhereUsedHook* hook, int32_t) {
    // The two permissions may hold for the operator's own place in the statement but are not
    // passed down to its operands.
    const uint32_t operand_flags = flags & ~static_cast<uint32_t>(kMapMLStringAsIs | kMapBlobAllowed);
    sql_resolve_names(left, scopes, data, operand_flags, hook, 0);
    sql_resolve_names(right, scopes, data, operand_flags, hook, 0);
    // Runs after both operands are resolved, because resolving may have put a different expression
    // in their place.
    sql_refuse_combined_column(*left, "42I10", "' used in expression");
    sql_refuse_combined_column(*right, "42I10", "' used in expression");
    return self;
}

void SQLVTSCDyadicOperator::CheckTypes() {
    // The operator's own type rules are not tested here; a mismatch shows up in AddTypeFlags as
    // 42T08.
    left->CheckTypes();
    right->CheckTypes();
}

void SQLVTSCDyadicOperator::CheckArrayUse() {
    // Operands go first, so a misuse deeper in the expression is reported before this one.
    left->CheckArrayUse();
    right->CheckArrayUse();
    if (left->GetDepth() != 1 || right->GetDepth() != 1)
        RaiseSyntaxError("42I50", "Invalid use of array value in expression");
}

bool SQLVTSCDyadicOperator::OperandsEqual(const SQLVTSCDyadicOperator& other) const {
    // Equals calls back on its argument, so `other` is the expression the comparison began with
    // and stands first here. Since positions are compared, a + b and b + a are different.
    return sql_same_expression(*other.left, *left) && sql_same_expression(*other.right, *right);
}

void SQLVTSCDyadicOperator::DumpAs(const char* word) const {
    // `word` brings its own opening parenthesis: 5 + 7 is written as
    // Add(IntegerConst(5),IntegerConst(7)).
    if (SQLLogger* log = sql_dump_log()) *log << word;
    left->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ",";
    right->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << ")";
}

SQLVTSCAdd::SQLVTSCAdd(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right)
    : SQLVTSCDyadicNode(std::move(left), std::move(right), kAddTypes, kAddCasts) {}

SQLVTSCSubtract::SQLVTSCSubtract(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right)
    : SQLVTSCDyadicNode(std::move(left), std::move(right), kSubtractTypes, kSubtractCasts) {}

SQLVTSCMultiply::SQLVTSCMultiply(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right)
    : SQLVTSCDyadicNode(std::move(left), std::move(right), kMultiplyTypes, kMultiplyCasts) {}

SQLVTSCDivide::SQLVTSCDivide(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right)
    : SQLVTSCDyadicNode(std::move(left), std::move(right), kDivideTypes, kDivideCasts) {}

SQLVTSCModulo::SQLVTSCModulo(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right)
    : SQLVTSCDyadicNode(std::move(left), std::move(right), kModuloTypes, kModuloCasts) {}

SQLVTSCConcatenate::SQLVTSCConcatenate(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right)
    : SQLVTSCDyadicNode(std::move(left), std::move(right), kConcatenateRules, kConcatenateRules) {}

}  // namespace tarv
