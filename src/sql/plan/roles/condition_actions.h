// What the rules of the role-condition grammar build. Each takes its operands off the parse's keeper and keeps what
// it built; errors are SQLExceptions with native number 217.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "sql/plan/roles/condition_parse.h"

namespace tarv {

/// The native error number of every role-condition error.
inline constexpr int32_t kRoleCondNativeError = 217;

enum SQLRoleCondOperator : int32_t {
    kRoleAdd,
    kRoleSubtract,
    kRoleMultiply,
    kRoleDivide,
    kRoleModulo,
    kRoleConcatenate
};

/// QR000 at the scanner's current token: "Unexpected token '...'" or "Unexpected end of condition".
std::exception_ptr sql_role_cond_syntax_error(const SQLRoleCondScanner& scanner);

/// The conjunction or disjunction of the two conditions kept last, flattened with conjunctions or disjunctions
/// among its operands.
SQLVTSCSearchCond* sql_role_cond_junction(SQLRoleCondParse& parse, bool conjunction);
/// The comparison of the two values kept last, each as a row of one element; `op` is 0 to 5.
SQLVTSCSearchCond* sql_role_cond_comparison(SQLRoleCondParse& parse, int32_t op);
SQLVTSCValueExpr* sql_role_cond_dyadic(SQLRoleCondParse& parse, SQLRoleCondOperator op);
/// A reference to the table's column of exactly that name, else to the company-number column "_compnr"; QR002 for
/// any other name. A multi-language column reads its text in the session's data language.
SQLVTSCValueExpr* sql_role_cond_column(SQLRoleCondParse& parse, const std::string& name);
SQLVTSCValueExpr* sql_role_cond_integer(SQLRoleCondParse& parse, int32_t value);
SQLVTSCValueExpr* sql_role_cond_real(SQLRoleCondParse& parse, double value);
/// The literal without its quotes, in the parse's working buffer; a doubled quote character stands for one.
const std::string* sql_role_cond_string_text(SQLRoleCondParse& parse, const std::string& literal);
/// A string constant with its own copy of the text.
SQLVTSCValueExpr* sql_role_cond_string(SQLRoleCondParse& parse, const std::string& text);
/// The digits as a signed 32-bit integer; QR001 above 2147483647.
int32_t sql_role_cond_integer_value(const std::string& digits);
/// The number as a double; QR001 when it is too large, or too small to be told from zero.
double sql_role_cond_real_value(const std::string& number);

}  // namespace tarv
