/*
 * Drives addition, subtraction and multiplication from tables instead of a switch per operator.
 * Each operator bundles one table for describing its column, one for evaluating, and three
 * functions for 32-bit, 64-bit and double operands. `sql_arithmetic_type` searches the first table
 * by declared types, `sql_arithmetic_evaluate` the second by the types of the actual values, and
 * the result type found there decides which function runs and how the result is stored. A new type
 * pair therefore usually needs a new row and no new code.
 */
#include "sql/exec/expressions/arithmetic.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/wire/value_arithmetic.h"

namespace tarv {
namespace {

// Described rows are broader than evaluated ones: most leave the right type open, so a pair can
// have a column type here and still have no row in the table for evaluation.
constexpr SQLArithmeticRule kAddDescribed[] = {
    {QUARL_INTEGER, kSQLAnyOperand, kSQLRightOperandType},
    {QUARL_INTERVAL_DAYS, kSQLAnyOperand, kSQLRightOperandType},
    {QUARL_INTERVAL_SECONDS, kSQLAnyOperand, kSQLRightOperandType},
    {QUARL_REAL, kSQLAnyOperand, QUARL_REAL},
    {QUARL_DATE, kSQLAnyOperand, QUARL_DATE},
    {QUARL_TIMESTAMP, kSQLAnyOperand, QUARL_TIMESTAMP},
};
// The results here must be concrete types. `sql_arithmetic_evaluate` does not resolve
// `kSQLRightOperandType`, and such a row would end in its 64-bit branch.
constexpr SQLArithmeticRule kAddEvaluated[] = {
    {QUARL_INTEGER, QUARL_INTEGER, QUARL_INTEGER},
    {QUARL_INTEGER, QUARL_REAL, QUARL_REAL},
    {QUARL_REAL, kSQLAnyOperand, QUARL_REAL},
    {QUARL_DATE, QUARL_INTERVAL_DAYS, QUARL_DATE},
    {QUARL_DATE, QUARL_INTEGER, QUARL_DATE},
    {QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, QUARL_TIMESTAMP},
    {QUARL_TIMESTAMP, QUARL_TIMESTAMP, QUARL_TIMESTAMP},
    {QUARL_TIMESTAMP, QUARL_INTEGER, QUARL_TIMESTAMP},
    {QUARL_TIMESTAMP, QUARL_INTERVAL_DAYS, QUARL_TIMESTAMP},
    {QUARL_INTERVAL_DAYS, QUARL_DATE, QUARL_DATE},
    {QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_SECONDS, QUARL_TIMESTAMP, QUARL_TIMESTAMP},
    {QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS},
};

// Order matters: DATE with INTERVAL DAYS must stand before DATE with any operand, or a date less
// some days would be described as an interval. The two TIMESTAMP rows depend on their order in the
// same way.
constexpr SQLArithmeticRule kSubtractDescribed[] = {
    {QUARL_INTEGER, kSQLAnyOperand, kSQLRightOperandType},
    {QUARL_REAL, kSQLAnyOperand, QUARL_REAL},
    {QUARL_DATE, QUARL_INTERVAL_DAYS, QUARL_DATE},
    {QUARL_DATE, kSQLAnyOperand, QUARL_INTERVAL_DAYS},
    {QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, QUARL_TIMESTAMP},
    {QUARL_TIMESTAMP, kSQLAnyOperand, QUARL_INTERVAL_SECONDS},
    {QUARL_INTERVAL_DAYS, kSQLAnyOperand, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_SECONDS, kSQLAnyOperand, QUARL_INTERVAL_SECONDS},
};
constexpr SQLArithmeticRule kSubtractEvaluated[] = {
    {QUARL_INTEGER, QUARL_INTEGER, QUARL_INTEGER},
    {QUARL_INTEGER, QUARL_REAL, QUARL_REAL},
    {QUARL_REAL, kSQLAnyOperand, QUARL_REAL},
    {QUARL_DATE, QUARL_DATE, QUARL_INTERVAL_DAYS},
    {QUARL_DATE, QUARL_INTERVAL_DAYS, QUARL_DATE},
    {QUARL_TIMESTAMP, QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS},
    {QUARL_TIMESTAMP, QUARL_INTERVAL_SECONDS, QUARL_TIMESTAMP},
    {QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_DAYS, QUARL_INTEGER, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS},
    {QUARL_INTERVAL_SECONDS, QUARL_INTEGER, QUARL_INTERVAL_SECONDS},
    {QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_SECONDS},
};

constexpr SQLArithmeticRule kMultiplyDescribed[] = {
    {QUARL_INTEGER, kSQLAnyOperand, kSQLRightOperandType},
    {QUARL_REAL, kSQLAnyOperand, QUARL_REAL},
    {QUARL_INTERVAL_DAYS, kSQLAnyOperand, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_SECONDS, kSQLAnyOperand, QUARL_INTERVAL_SECONDS},
};
// Intervals are scaled from either side, hence the mirrored rows; a product of two intervals has
// no row.
constexpr SQLArithmeticRule kMultiplyEvaluated[] = {
    {QUARL_INTEGER, QUARL_INTEGER, QUARL_INTEGER},
    {QUARL_INTEGER, QUARL_REAL, QUARL_REAL},
    {QUARL_INTEGER, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS},
    {QUARL_INTEGER, QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS},
    {QUARL_REAL, QUARL_INTEGER, QUARL_REAL},
    {QUARL_REAL, QUARL_REAL, QUARL_REAL},
    {QUARL_REAL, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_DAYS},
    {QUARL_REAL, QUARL_INTERVAL_SECONDS, QUARL_INTERVAL_SECONDS},
    {QUARL_INTERVAL_DAYS, QUARL_INTEGER, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_DAYS, QUARL_REAL, QUARL_INTERVAL_DAYS},
    {QUARL_INTERVAL_SECONDS, QUARL_INTEGER, QUARL_INTERVAL_SECONDS},
    {QUARL_INTERVAL_SECONDS, QUARL_REAL, QUARL_INTERVAL_SECONDS},
};

// Answers the first match, or null when there is none. The pointer leads into the table itself, so
// it stays valid as long as the table does.
const SQLArithmeticRule* find_rule(std::span<const SQLArithmeticRule> rules, int32_t left, int32_t right) {
    auto rule = std::find_if(rules.begin(), rules.end(), [&](const SQLArithmeticRule& rule) {
        // The wildcard is honoured for the right operand alone; a left type has to match exactly.
        return rule.left == left && (rule.right == kSQLAnyOperand || rule.right == right);
    });
    return rule == rules.end() ? nullptr : &*rule;
}

// Reads an operand for 64-bit arithmetic. The 32-bit types are widened on return, as with the
// INTEGER in TIMESTAMP plus INTEGER. REAL operands do not come here, since the caller computes
// those as doubles.
int64_t wide_value(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return value.GetTimestamp();
        default: return value.GetInteger();
    }
}

}  // namespace

// The spans refer to the constant tables above, which live as long as the program. The table for
// describing comes before the one for evaluating; both have the same type, so the compiler would
// not notice a swap.
const SQLArithmetic SQLRSSCAdd::kArithmetic{
    "SQLRSSCAdd",
    kAddDescribed,
    kAddEvaluated,
    sql_checked_add<int32_t>,
    sql_checked_add<int64_t>,
    [](double a, double b) { return a + b; },
};
const SQLArithmetic SQLRSSCSubtract::kArithmetic{
    "SQLRSSCSubtract",
    kSubtractDescribed,
    kSubtractEvaluated,
    sql_checked_subtract<int32_t>,
    sql_checked_subtract<int64_t>,
    [](double a, double b) { return a - b; },
};
const SQLArithmetic SQLRSSCMultiply::kArithmetic{
    "SQLRSSCMultiply",
    kMultiplyDescribed,
    kMultiplyEvaluated,
    sql_checked_multiply<int32_t>,
    sql_checked_multiply<int64_t>,
    [](double a, double b) { return a * b; },
};

int32_t sql_arithmetic_type(const SQLArithmetic& arithmetic, int32_t left, int32_t right) {
    const SQLArithmeticRule* rule = find_rule(arithmetic.described, left, right);
    if (rule == nullptr) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected type '%s' in %s::GetColumnDescriptor",
                           sql_type_name(left).data(), arithmetic.name);
    }
    // The marker stands for the type of the right operand: INTEGER plus REAL finds the first row
    // and becomes REAL, while REAL plus INTEGER finds a row that names REAL outright.
    return rule->result == kSQLRightOperandType ? right : rule->result;
}

void sql_arithmetic_evaluate(const SQLArithmetic& arithmetic, const SQLValueStore& left, const SQLValueStore& right,
                             SQLValueStore& result) {
    const int32_t left_type = left.GetType();
    const int32_t right_type = right.GetType();
    const SQLArithmeticRule* rule = find_rule(arithmetic.evaluated, left_type, right_type);
    if (rule == nullptr) {
        // Picks the operand to blame. For DATE plus REAL some row takes DATE, so the message names
        // REAL; for DATE times INTEGER no row starts with DATE, so it names DATE.
        const bool left_taken = std::any_of(arithmetic.evaluated.begin(), arithmetic.evaluated.end(),
                                            [&](const SQLArithmeticRule& rule) { return rule.left == left_type; });
        sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", left_taken ? right_type : left_type);
    }
    // A REAL operand does not imply a REAL result: INTERVAL DAYS times REAL remains an interval,
    // yet has to be computed in doubles.
    const bool with_real = left_type == QUARL_REAL || right_type == QUARL_REAL;
    switch (rule->result) {
        case QUARL_REAL: result.SetReal(arithmetic.real(sql_value_as_double(left), sql_value_as_double(right))); return;
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS:
            // The cut toward zero comes after the operation: 3 days times 2.5 is 7.5 and becomes
            // 7, whereas cutting 2.5 first would give 6. The type is passed along because three
            // result types share this 32-bit path.
            result.SetWholeNumber(rule->result, with_real ? sql_truncated<int32_t>(arithmetic.real(
                                                                sql_value_as_double(left), sql_value_as_double(right)))
                                                          : arithmetic.narrow(left.GetInteger(), right.GetInteger()));
            return;
        // With the tables above, what remains is TIMESTAMP and INTERVAL SECONDS, both held in 64
        // bits.
        default: {
            const int64_t value =
                with_real
                    ? sql_truncated<int64_t>(arithmetic.real(sql_value_as_double(left), sql_value_as_double(right)))
                    : arithmetic.wide(wide_value(left), wide_value(right));
            // Both types carry the same kind of number, so the setter is what makes the difference
            // of two timestamps an interval.
            if (rule->result == QUARL_TIMESTAMP) {
                result.SetTimestamp(value);
            } else {
                result.SetIntervalSeconds(value);
            }
        }
    }
}

}  // namespace tarv
