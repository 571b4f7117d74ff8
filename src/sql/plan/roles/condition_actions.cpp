/*
 * Builds the plan objects for a role condition, one function for each thing the grammar
 * recognises. Operators take their operands off `parse.keeper`, move them into a new node and keep
 * that node in their place, so a nested expression grows from its leaves upwards. The raw pointers
 * returned are only handles, since the keeper stays the owner. Number and string literals take two
 * steps: the token's text is first turned into a value, which can raise QR001 for numbers, and a
 * constant node is then made from it.
 */
#include "sql/plan/roles/condition_actions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {
namespace {

SQLException role_error(const char* state, std::string message) {
    return SQLException(state, kRoleCondNativeError, std::move(message));
}

// A comparison takes rows on both sides, so a single value is wrapped as a row of one element.
SQLVTSCRowValueConstrPtr row_of(SQLVTSCValueExprPtr value) {
    auto row = std::make_unique<SQLVTSCGenericRowValueConstr>();
    row->AddElement(std::move(value));
    return row;
}

}  // namespace

// Hands the exception back instead of throwing it, so the caller chooses how to raise it. The
// message depends on the scanner's state at the time of the call, so it must be made before
// another token is read.
std::exception_ptr sql_role_cond_syntax_error(const SQLRoleCondScanner& scanner) {
    if (scanner.AtEnd()) return std::make_exception_ptr(role_error("QR000", "Unexpected end of condition"));
    return std::make_exception_ptr(
        role_error("QR000", "Unexpected token '" + std::string(scanner.CurrentText()) + "'"));
}

SQLVTSCSearchCond* sql_role_cond_junction(SQLRoleCondParse& parse, bool conjunction) {
    auto [left, right] = sql_role_cond_drop_conds(parse.keeper);
    SQLVTSCSearchCondPtr junction;
    if (conjunction) {
        junction = std::make_unique<SQLVTSCAnd>(std::move(left), std::move(right));
    } else {
        junction = std::make_unique<SQLVTSCOr>(std::move(left), std::move(right));
    }
    return sql_role_cond_keep_object(parse.keeper, std::move(junction));
}

// The operands come back in the order they were kept: for "a < 5" the column is `left` and the
// constant `right`, which matters for every operator that is not symmetric.
SQLVTSCSearchCond* sql_role_cond_comparison(SQLRoleCondParse& parse, int32_t op) {
    auto [left, right] = sql_role_cond_drop_values(parse.keeper);
    return sql_role_cond_keep_object(
        parse.keeper, std::make_unique<SQLVTSCComparison>(row_of(std::move(left)), op, row_of(std::move(right))));
}

// Operand order decides the result of subtraction, division, modulo and concatenation: "7 - 2"
// keeps 7 and then 2, and must become Subtract(7, 2). Each enumerator has its own case, so a new
// operator needs one here too, or `made` stays null.
SQLVTSCValueExpr* sql_role_cond_dyadic(SQLRoleCondParse& parse, SQLRoleCondOperator op) {
    auto [left, right] = sql_role_cond_drop_values(parse.keeper);
    SQLVTSCValueExprPtr made;
    switch (op) {
        case kRoleAdd: made = std::make_unique<SQLVTSCAdd>(std::move(left), std::move(right)); break;
        case kRoleSubtract: made = std::make_unique<SQLVTSCSubtract>(std::move(left), std::move(right)); break;
        case kRoleMultiply: made = std::make_unique<SQLVTSCMultiply>(std::move(left), std::move(right)); break;
        case kRoleDivide: made = std::make_unique<SQLVTSCDivide>(std::move(left), std::move(right)); break;
        case kRoleModulo: made = std::make_unique<SQLVTSCModulo>(std::move(left), std::move(right)); break;
        case kRoleConcatenate: made = std::make_unique<SQLVTSCConcatenate>(std::move(left), std::move(right)); break;
    }
    return sql_role_cond_keep_value(parse.keeper, std::move(made));
}

namespace {

/// A condition names the company-number column "_compnr" whatever the table's naming, and under the ANSI naming
/// also "company_nr".
int32_t role_column_position(const SQLVTTable& table, const std::string& name) {
    constexpr std::string_view kCompnrName = "_compnr";
    // The table's own naming goes first, so a column that it finds under "_compnr" is used as
    // found.
    const int32_t position = table.FindColumnIndex(name);
    // Only "_compnr" has a fallback: the position just after the schema's columns, so 12 when
    // GetNumCols() is 12. Any other unknown name keeps its negative position, which the caller
    // reports as QR002.
    if (position >= 0 || name != kCompnrName) return position;
    return table.GetSchema().GetNumCols();
}

}  // namespace

SQLVTSCValueExpr* sql_role_cond_column(SQLRoleCondParse& parse, const std::string& name) {
    SQLVTTable& table = parse.table;
    const int32_t position = role_column_position(table, name);
    // Must come before the descriptor lookup, which needs a valid position.
    if (position < 0) throw role_error("QR002", "Table " + table.GetTableName() + " has no column '" + name + "'");
    const ColumnDescriptor& descriptor = *table.GetColumnDescriptor(position);
    SQLVTSCValueExprPtr column = std::make_unique<SQLVTSCColumnRef>(0, position, descriptor);
    // The bare reference would deliver the text in all languages, so it is wrapped in a node that
    // picks one by the statement's language parameter. The flag records that the statement now
    // depends on that parameter.
    if (descriptor.type == QUARL_ML_STRING) {
        auto language = std::make_unique<SQLVTSCParameterRef>(&parse.data.GetLanguageParameter());
        column = std::make_unique<SQLVTSCMLOneLang>(std::move(language), std::move(column));
        parse.data.language_used = 1;
    }
    return sql_role_cond_keep_value(parse.keeper, std::move(column));
}

SQLVTSCValueExpr* sql_role_cond_integer(SQLRoleCondParse& parse, int32_t value) {
    return sql_role_cond_keep_value(parse.keeper, std::make_unique<SQLVTSCIntegerConst>(value));
}

SQLVTSCValueExpr* sql_role_cond_real(SQLRoleCondParse& parse, double value) {
    return sql_role_cond_keep_value(parse.keeper, std::make_unique<SQLVTSCRealConst>(value));
}

// Expects a literal with both of its quotes, as the scanner delivers it. The result points into
// `parse.string_text`, which the next literal overwrites, so it must be used before then.
const std::string* sql_role_cond_string_text(SQLRoleCondParse& parse, const std::string& literal) {
    char quote = literal.front();
    std::string& text = parse.string_text;
    text.clear();
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        // Inside the literal a quote character appears only doubled, so the first of the pair is
        // skipped and the second copied: 'it''s' gives it's. The other kind of quote is copied
        // like any byte.
        if (literal[i] == quote) ++i;
        text += literal[i];
    }
    return &text;
}

SQLVTSCValueExpr* sql_role_cond_string(SQLRoleCondParse& parse, const std::string& text) {
    return sql_role_cond_keep_value(
        parse.keeper, std::make_unique<SQLVTSCStringConst>(text.c_str(), static_cast<int64_t>(text.size())));
}

int32_t sql_role_cond_integer_value(const std::string& digits) {
    constexpr int64_t kLargest = 2147483647;
    int64_t value = 0;
    for (char digit : digits) {
        value = value * 10 + (digit - '0');
        // Checking after every digit keeps the 64-bit value from overflowing however long the
        // literal is: at most 2147483647 enters a step, and ten times that plus 9 still fits. For
        // 2147483648 the tenth digit raises the error.
        if (value > kLargest) throw role_error("QR001", "Integer literal " + digits + " is out of range");
    }
    return static_cast<int32_t>(value);
}

double sql_role_cond_real_value(const std::string& number) {
    // strtod sets errno on a range error but does not reset it on success, so an old ERANGE has to
    // be cleared first.
    errno = 0;
    double value = std::strtod(number.c_str(), nullptr);
    // ERANGE alone is not enough to refuse a number, because strtod may also set it for a tiny
    // result that is not zero. So 1.0e400 (infinite) and 1.0e-400 (zero) are errors, while
    // 1.0e-310 is accepted with reduced precision.
    if (errno == ERANGE && (std::isinf(value) || value == 0.0))
        throw role_error("QR001", "Real literal " + number + " is out of range");
    return value;
}

}  // namespace tarv
