/*
 * Turns operators, functions and CASE forms of the executor's expression tree into native
 * expressions, finding the node class by dynamic casts. sql_nat_create_operator_expr tries
 * arithmetic first, then substring, trim and the other forms, and passes CASE forms and functions
 * on to helpers. The outcome is one of three: a native node, null when the expression is none of
 * these forms, or SQLExUnsupported when the form is known but its operands or result have no
 * native equivalent. The limits are tested before the statement factory is asked for a node, so
 * the dialect's create methods can rely on them.
 */
#include "sql/native/operator_conversion.h"

#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/function.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/expressions/trim.h"
#include "sql/native/conversion.h"
#include "sql/native/scope_stack.h"
#include "sql/native/statement_factory.h"
#include "text/locale.h"
#include "text/store_mode.h"

namespace tarv {
namespace {

// Yields null when the node is of another class. The cast also matches classes derived from Node,
// so a test for a base class accepts its subclasses too.
template <class Node>
const Node* as(const SQLRSSCValueExpr& node) {
    return dynamic_cast<const Node*>(&node);
}

// The descriptor is looked at only while sql_nat_multibyte_rule holds; otherwise multi-byte
// operands go through.
void check_multibyte(const SQLRSSCValueExpr& operand, const char* reason) {
    if (sql_nat_multibyte_rule() && operand.GetColumnDescriptor().multibyte) throw SQLExUnsupported(reason);
}

// A depth of 1 is a single value and passes; 2 or more counts as an array.
void check_array(const SQLRSSCValueExpr& expression, const char* reason) {
    if (expression.GetColumnDescriptor().depth > 1) throw SQLExUnsupported(reason);
}

/// The case forms refuse an array result before a multi-byte one.
void check_case_result(const SQLRSSCValueExpr& node, const char* array_reason, const char* multibyte_reason) {
    check_array(node, array_reason);
    check_multibyte(node, multibyte_reason);
}

// Null means that the expression is not a binary operator, or is one without a case below. The
// caller then goes on to its other tests, so null must not be used to report an unsupported
// operand.
SQLRSNatValueExprPtr arithmetic(const SQLRSSCValueExpr& expression, SQLRSNatScopeStack& scopes) {
    const auto* node = as<SQLRSSCBinaryOperator>(expression);
    if (node == nullptr) return nullptr;
    SQLRSNatStatementFactory& factory = SQLRSNatStatementFactory::Instance();
    const SQLRSSCValueExpr& left = node->GetLeft();
    const SQLRSSCValueExpr& right = node->GetRight();
    if (as<SQLRSSCAdd>(expression)) return factory.createAdd(scopes, left, right);
    if (as<SQLRSSCSubtract>(expression)) return factory.createSubtract(scopes, left, right);
    if (as<SQLRSSCMultiply>(expression)) return factory.createMultiply(scopes, left, right);
    if (as<SQLRSSCDivide>(expression)) return factory.createDivide(scopes, left, right);
    if (as<SQLRSSCModulo>(expression)) return factory.createModulo(scopes, left, right);
    // Unlike the arithmetic operators above, concatenation tests both operands here. The left one
    // comes first, so its reason is reported when both fail.
    if (as<SQLRSSCConcatenate>(expression)) {
        scopes.CheckNotSplitOrCompressed(left, "Concatenation of split or compressed column not supported");
        scopes.CheckNotSplitOrCompressed(right, "Concatenation of split or compressed column not supported");
        check_multibyte(left, "Concatenation of multi-byte columns not supported");
        check_multibyte(right, "Concatenation of multi-byte columns not supported");
        return factory.createConcatenate(scopes, left, right);
    }
    return nullptr;
}

SQLRSNatValueExprPtr function(const SQLRSSCFunction& node, SQLRSNatScopeStack& scopes) {
    SQLRSNatStatementFactory* factory = nullptr;
    // The factory is fetched on first use, after the operand checks, so a function that is refused
    // or not listed here never asks for it.
    const auto dialect = [&]() -> SQLRSNatStatementFactory& {
        if (factory == nullptr) factory = &SQLRSNatStatementFactory::Instance();
        return *factory;
    };
    if (const auto* cast = as<SQLRSSCCast>(node)) {
        const SQLRSSCValueExpr& operand = *cast->GetArgument(0);
        scopes.CheckNotSplitOrCompressed(operand, "Cast on split or compressed column not supported");
        // The target is passed as type, length and the fixed flag, in that order.
        return dialect().createCast(scopes, operand,
                                    {cast->GetTargetType(), cast->GetTargetLength(), cast->GetFixed()});
    }
    if (const auto* extract = as<SQLRSSCExtract>(node)) {
        const SQLRSSCValueExpr& operand = *extract->GetArgument(0);
        scopes.CheckNotSplitOrCompressed(operand, "Extract on split or compressed column not supported");
        return dialect().createExtract(scopes, operand, extract->GetField());
    }
    // Changing case needs both checks: the operand must be stored whole, and it must not be
    // multi-byte text while the rule is in force.
    if (const auto* fold = as<SQLRSSCFold>(node)) {
        const SQLRSSCValueExpr& operand = *fold->GetArgument(0);
        scopes.CheckNotSplitOrCompressed(operand, "Upper/Lower on split or compressed column not supported");
        check_multibyte(operand, "Upper/lower on multi-byte columns not supported");
        return dialect().createFold(scopes, operand, fold->GetUpper());
    }
    if (as<SQLRSSCConvertTZ>(node)) {
        return dialect().createConvertTZ(scopes, *node.GetArgument(0), *node.GetArgument(1), *node.GetArgument(2));
    }
    // A function that is none of the above gets null, which sql_nat_create_operator_expr returns
    // unchanged to its own caller.
    return nullptr;
}

SQLRSNatValueExprPtr case_form(const SQLRSSCCase& node, SQLRSNatScopeStack& scopes) {
    if (as<SQLRSSCSimpleCase>(node)) {
        // The simple form compares its operand with the clauses, so the operand must not be an
        // array either. The searched and coalesce forms have no such operand, and only their
        // result is tested.
        check_array(*node.GetOperand(), "Array expression is not supported in simple case expression");
        check_case_result(node, "Array expression is not supported in simple case expression",
                          "Simple case with multi-byte result not supported");
        return SQLRSNatStatementFactory::Instance().createSimpleCase(scopes, *node.GetOperand(), node.GetClauses(),
                                                                     node.GetElse());
    }
    if (as<SQLRSSCSearchedCase>(node)) {
        check_case_result(node, "Array expression is not supported in searched case expression",
                          "Searched case with multi-byte result not supported");
        return SQLRSNatStatementFactory::Instance().createSearchedCase(scopes, node.GetClauses(), node.GetElse());
    }
    if (as<SQLRSSCCoalesce>(node)) {
        check_case_result(node, "Array expression is not supported in coalesce expression",
                          "Coalesce with multi-byte result not supported");
        // Coalesce has its arguments in the clause list and takes no ELSE, so just the clauses are
        // handed over.
        return SQLRSNatStatementFactory::Instance().createCoalesce(scopes, node.GetClauses());
    }
    return nullptr;
}

}  // namespace

bool sql_nat_multibyte_rule() {
    // All three conditions must hold. With the setting at 1 and the classic store mode, an
    // internal_factor of 3 turns the rule on and one of 1 leaves it off. A setting other than 1
    // ends the test before the store mode and locale are consulted.
    return sql_clb_setting() == 1 && TSSmbstore_mode_cached() == StoreMode::kClassic &&
           current_locale().internal_factor > 1;
}

SQLRSNatValueExprPtr sql_nat_create_operator_expr(const SQLRSSCValueExpr& expression, SQLRSNatScopeStack& scopes) {
    // A null result only means that arithmetic does not apply. An unsupported operand leaves by
    // exception, so the tests below never see an expression that was already refused.
    if (SQLRSNatValueExprPtr native = arithmetic(expression, scopes)) return native;
    if (const auto* node = as<SQLRSSCSubstr>(expression)) {
        const SQLRSSCValueExpr& string = node->GetExpression();
        // The limits concern the string being cut; the start and length are passed to the factory
        // as they are.
        scopes.CheckNotSplitOrCompressed(string, "Substring on split or compressed column not supported");
        check_multibyte(string, "Substring on multi-byte columns not supported");
        return SQLRSNatStatementFactory::Instance().createSubstring(scopes, string, node->GetStart(),
                                                                    node->GetLength());
    }
    if (const auto* node = as<SQLRSSCTrim>(expression)) {
        check_multibyte(node->GetSource(), "Trim on multi-byte columns not supported");
        return SQLRSNatStatementFactory::Instance().createTrim(scopes, node->GetSpec(), node->GetCharacter(),
                                                               node->GetSource());
    }
    if (const auto* node = as<SQLRSSCPTFunc>(expression)) {
        // Arguments are converted in order with the same scopes, so columns inside them resolve as
        // they would outside the call. If one has no native form, its exception abandons the whole
        // function. The node is built here directly and keeps the function's name, without going
        // through the dialect's factory.
        SQLRSNatValueExprList arguments;
        for (int32_t n = 0; n < node->NumArguments(); ++n) {
            arguments.push_back(sql_nat_create_value_expr(node->GetArgument(n), scopes));
        }
        return std::make_shared<SQLRSNatPTFunc>(node->GetName(), std::move(arguments));
    }
    // This throws instead of returning null, because null would tell the caller that the
    // expression is no operator or function at all.
    if (as<SQLRSSCTextContent>(expression)) throw SQLExUnsupported("text_content function is not supported");
    if (const auto* node = as<SQLRSSCCase>(expression)) return case_form(*node, scopes);
    if (const auto* node = as<SQLRSSCFunction>(expression)) return function(*node, scopes);
    return nullptr;
}

}  // namespace tarv
