/*
 * Emits stack code for expressions and returns an expr_desc for each value, which carries its
 * type, dimensions, domain and the position where its code starts. Operands are emitted before
 * their operator. The start position lets the operator go back and replace what its operands
 * emitted, which is how constants are folded. Type 0 stands for a type that is not known yet, and
 * checks on such a value are put off with defer_check(). After reporting a wrong type the
 * functions still return a description, so that parsing can go on.
 */
#include "compiler/parser/expressions.h"

#include "compiler/code/emission.h"
#include "compiler/code/operators.h"
#include "compiler/parser/conditions.h"
#include "compiler/symbols/dictionary_names.h"
#include "env/time/dates.h"

namespace tarv::compiler {
namespace {

using namespace object::flag;

// Booleans and enumerated values come through here too, so is_constant alone does not make a value
// a long.
expr_desc long_constant(Unit& unit, Type type, int32_t value, const qpd_domain* domain = nullptr) {
    const Position start = unit.code.position();
    unit.code.push_long(value);
    return {.type = type, .domain = domain, .is_constant = true, .constant = value, .code_start = start};
}

// The value itself is not kept in the description, and arithmetic on doubles is left to run time.
expr_desc double_constant(Unit& unit, std::string_view literal) {
    const Position start = unit.code.position();
    push_double(unit, literal);
    return {.type = kDouble, .is_constant = true, .code_start = start};
}

expr_desc string_constant(Unit& unit, std::string_view text) {
    const Position start = unit.code.position();
    // For a string the constant field holds the number that push_string() gives, not a value to
    // reckon with.
    const auto number = static_cast<int32_t>(push_string(unit, text));
    return {.type = kString, .dims = 1, .is_constant = true, .constant = number, .code_start = start};
}

expr_desc select_id(Unit& unit) {
    const std::vector<SymbolRecord*> ids = unit.blocks.sql_ids();
    // The list starts with the innermost statement, so SELECTID belongs to the nearest one.
    if (!ids.empty()) return whole_variable(unit, *ids.front());
    unit.diagnostics.compile_error("SELECTID only expected in SELECT statement.");
    return {.type = kLong, .code_start = unit.code.position()};
}

/// The text that a keyword such as "__file__" stands for.
std::string circumstance(const Unit& unit, Token keyword) {
    if (keyword == Token::CURRENT_FILE) return unit.diagnostics.position().path();
    if (keyword == Token::CURRENT_OBJECT) return unit.options.output_name;
    if (keyword == Token::CURRENT_FUNCTION) return unit.symbols.scope() ? unit.symbols.scope()->name : "";
    const std::tm now = al_getdate();
    if (keyword == Token::CURRENT_TIME) return formatted("%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
    // Any keyword not matched above gets today's date, so a new token that primary() leaves to its
    // default case needs a test of its own here.
    return al_format_date(al_today(), "YYYYMMDD");
}

// The caller gives the dimensions, because a subscripted element can have fewer than its variable.
expr_desc describe(SymbolRecord& variable, uint32_t dims, Position code_start) {
    return {.type = variable.type(),
            .dims = dims,
            .domain = variable.domain,
            .symbol = &variable,
            .code_start = code_start};
}

// The type test keeps out string numbers, as well as true and domain values, unless retyped() has
// made them long.
bool is_long_constant(const expr_desc& value) {
    return value.is_constant && value.type == kLong;
}

Operand operand_of(const expr_desc& value) {
    // The long 1 is told apart for code_arith_op(), while 1.0 and true pass as ordinary constants.
    if (is_long_constant(value) && value.constant == 1) return {value.code_start, Operand::kOne};
    return {value.code_start, value.is_constant ? Operand::kConstant : Operand::kComputed};
}

/// As the machine would work it out. Nothing for the one quotient that does not fit, which is left to fail there.
std::optional<int32_t> folded(Unit& unit, Opcode operation, int64_t a, int64_t b) {
    // Working in 64 bits and then cutting to 32 makes the result wrap: 2147483647 + 1 gives
    // -2147483648.
    switch (operation) {
        case Opcode::ADD: return static_cast<int32_t>(a + b);
        case Opcode::SUB: return static_cast<int32_t>(a - b);
        case Opcode::MUL: return static_cast<int32_t>(a * b);
        default: break;
    }
    // The division below relies on compile_fatal() not returning.
    if (b == 0) unit.diagnostics.compile_fatal("Division by zero.");
    const int64_t result = operation == Opcode::DIV ? a / b : a % b;
    // Only -2147483648 / -1 gets past the limit, with 2147483648. The remainder of the same pair
    // is 0 and fits.
    return result <= INT32_MAX ? std::optional<int32_t>(result) : std::nullopt;
}

// Both operands must be the last code emitted, since everything from the start of the left one is
// erased and replaced by a single push.
expr_desc constant_operation(Unit& unit, const expr_desc& left, Opcode operation, const expr_desc& right) {
    const std::optional<int32_t> value = folded(unit, operation, left.constant, right.constant);
    // A difference below zero is known too, but two pushes and a SUB are mostly no longer than its own four bytes.
    if (!value || (operation == Opcode::SUB && *value < 0)) {
        // The operands stay in the code and the operator follows them. For 3 - 5 the result is
        // still marked as the constant -2, so (3 - 5) * 4 can later erase all of it from
        // code_start and push -8. A quotient that does not fit is not marked as constant.
        unit.code.emit(operation);
        return {.type = kLong,
                .is_constant = value.has_value(),
                .constant = value.value_or(0),
                .code_start = left.code_start};
    }
    unit.code.erase(left.code_start, unit.code.position());
    return long_constant(unit, kLong, *value);
}

/// Returns the domain of the result.
const qpd_domain* code_set_op(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right) {
    if (!check_same_domain(unit, left, op, right)) return nullptr;
    switch (op.spelling->codes.plain) {
        // The right operand is on top of the stack, so it is the one inverted. A set of value 7
        // minus one of value 2 is 7 and not-2, which leaves 5; the fall through supplies the and.
        case Opcode::SUB: emit_builtin_call(unit, "bit.inv", 1); [[fallthrough]];
        case Opcode::MUL: emit_builtin_call(unit, "bit.and", 2); break;
        case Opcode::ADD: emit_builtin_call(unit, "bit.or", 2); break;
        case Opcode::DIV: emit_builtin_call(unit, "bit.exor", 2); break;
        case Opcode::MOD: unit.diagnostics.compile_error("Badd operation '%s' on set", op.text()); return nullptr;
        // Whatever operator is left is taken as a membership test.
        default: emit_builtin_call(unit, "bit.in", 2);
    }
    // One side may have no domain, as EMPTY does, and then the result takes that of the other
    // side.
    return left.domain ? left.domain : right.domain;
}

}  // namespace

expr_desc primary(Unit& unit) {
    const Lexeme& token = unit.token();
    switch (token.token) {
        case Token::LONG_CONSTANT:
            // Parsed in 64 bits and cut to 32, so 4294967295 becomes -1.
            return long_constant(unit, kLong, static_cast<int32_t>(*parse_integer<int64_t>(token.text)));
        case Token::DOUBLE_CONSTANT: return double_constant(unit, token.text);
        case Token::STRING_CONSTANT: return string_constant(unit, token.text);
        case Token::TRUE: return long_constant(unit, kBoolean, 1);
        case Token::FALSE: return long_constant(unit, kBoolean, 0);
        case Token::EMPTY: return long_constant(unit, kEnumerated, 0);
        case Token::DOMAIN_VALUE:
            return long_constant(unit, token.symbol->type(), token.symbol->value, token.symbol->domain);
        case Token::CURRENT_LINE: return long_constant(unit, kLong, unit.diagnostics.position().line);
        case Token::SELECTID: return select_id(unit);
        default: return string_constant(unit, circumstance(unit, token.token));
    }
}

expr_desc domain_of(Unit& unit) {
    return string_constant(unit, domain_name_of(unit.symbols, unit.diagnostics, unit.token().text));
}

// A record can exist without being declared, because variable_name() makes one for an unknown
// name. Such a name goes to the dictionary again at each use, and the result may be null.
SymbolRecord* resolve_variable(Unit& unit, const std::string& name) {
    SymbolRecord* const known = unit.symbols.find_variable(name);
    return known && known->state.declared ? known : resolve_dd_name(unit.symbols, unit.diagnostics, name);
}

SymbolRecord* variable_name(Unit& unit) {
    const std::string& name = unit.token().text;
    SymbolRecord* variable = resolve_variable(unit, name);
    // An unknown name gets a record in the current scope, so the caller has something to work
    // with.
    if (!variable) variable = &unit.symbols.sym_get(unit.symbols.scope(), name);
    unit.symbols.use_variable(*variable);
    return variable;
}

expr_desc whole_variable(Unit& unit, SymbolRecord& variable) {
    const Position start = unit.code.position();
    code_push_symbol(unit, variable);
    return describe(variable, variable.dims(), start);
}

// The subscripts are already in the code, so the value starts where they start and not at the
// instruction emitted here.
expr_desc subscripted_variable(Unit& unit, SymbolRecord& variable, Subscripts subscripts) {
    const bool is_string = variable.has(kString);
    if (subscripts.count != variable.dims()) {
        unit.diagnostics.compile_error("Illegal number of subscripts for '%s'.", variable.c_name());
    }
    if (subscripts.has_length && !is_string) unit.diagnostics.compile_error("';' only allowed in strings.");
    unit.code.emit(subscripts.has_length ? Opcode::POES : Opcode::POFF, unit.symbols.use_variable(variable));
    // An element or part of a string is again a string and has one dimension, while an element of
    // another array is a scalar.
    return describe(variable, is_string ? 1 : 0, subscripts.code_start);
}

// Accepts long and double. A value of type 0 passes through with its type still 0, so callers must
// not take the result to be one of the two.
expr_desc numeric_value(Unit& unit, expr_desc value) {
    value = boolexpr_to_value(unit, value);
    if (value.type == 0) {
        defer_check(unit, value, kLong);
    } else if (value.type != kLong && value.type != kDouble) {
        unit.diagnostics.compile_error("Numeric expression expected.");
    } else if (std::exchange(value.dims, 0) != 0) {
        // The test has already set the dimensions to 0, so the value goes on as a scalar.
        unit.diagnostics.compile_error("Numeric expression expected. Array name not allowed.");
    }
    return value;
}

expr_desc long_value(Unit& unit, expr_desc value) {
    value = numeric_value(unit, value);
    if (value.type == kLong) return value;
    // Reached by a double, but also by a value of type 0, which might turn out to be either. The
    // new description is no longer a constant, even if the double was.
    unit.code.emit(Opcode::TO_LONG);
    return {.type = kLong, .code_start = value.code_start};
}

// Only the right operand is converted here. The left one must have been made a value before the
// right one's code was emitted after it.
expr_desc arithmetic(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right) {
    return binary_operation(unit, left, op, boolexpr_to_value(unit, right));
}

expr_desc binary_operation(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right) {
    expr_desc result{.type = check_operator_types(unit, op, left, right), .code_start = left.code_start};
    const OperatorCodes& codes = op.spelling->codes;
    // With type 0 no operator is emitted.
    if (result.type == 0) return result;
    if (result.type == kBitset) {
        const ReportAt at(unit.diagnostics, op.position(unit));
        result.domain = code_set_op(unit, left, op, right);
        return result;
    }
    if (is_long_constant(left) && is_long_constant(right)) return constant_operation(unit, left, codes.plain, right);
    code_arith_op(unit.code, codes, operand_of(left), operand_of(right));
    if (result.type == kString) {
        result.dims = 1;
        unit.uses_string_buffer = true;
    }
    return result;
}

// A sign is checked like a binary operator with a long on its left. The result is not marked as
// constant even for a literal, so 3 * -1 is not folded.
expr_desc signed_value(Unit& unit, OperatorUse sign, expr_desc operand) {
    operand = boolexpr_to_value(unit, operand);
    const Type type = check_operator_types(unit, sign, {.type = kLong}, operand);
    if (sign.spelling->codes.plain == Opcode::SUB) {
        code_neg(unit.code, operand.code_start);
    } else {
        unit.code.emit(Opcode::NOP);
    }
    return {.type = type, .code_start = operand.code_start};
}

// No conversion is emitted. A domain value of 3 becomes the long constant 3, which can be folded
// from then on. The type is tested by bits and not for equality, so that enumerates and bitsets
// both pass.
expr_desc enum_to_long(Unit& unit, const expr_desc& value) {
    if (value.type == 0) {
        defer_check(unit, value, kEnumerated);
    } else if (!(value.type & kEnumerated)) {
        unit.diagnostics.compile_error("Enumerate/Bitset expression expected.");
    }
    return retyped(value, kLong);
}

// After this, true is the long constant 1, which operand_of() reports as kOne.
expr_desc boolean_to_long(Unit& unit, expr_desc value) {
    value = boolexpr_to_value(unit, value);
    if (value.type == 0) {
        defer_check(unit, value, kBoolean);
    } else if (value.type != kBoolean) {
        unit.diagnostics.compile_error("Boolean expected.");
    }
    return retyped(value, kLong);
}

// Changes the description alone. The domain goes with the old type, while the constant and
// code_start still hold because the pushed value is the same.
expr_desc retyped(expr_desc value, Type type) {
    value.type = type;
    value.domain = nullptr;
    return value;
}

}  // namespace tarv::compiler
