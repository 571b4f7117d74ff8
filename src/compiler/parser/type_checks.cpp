/*
 * Decides which types may meet in an operator or an assignment, and what type results. Types are
 * bit masks, so two of them are judged by their union and intersection, and 0 stands for a type
 * that is not known or, as a result, for an illegal combination. Whatever involves a function
 * without prototype is put off with defer_check and replayed when its heading has been read.
 * Booleans mixed with numbers take a path of their own, where the switches decide between an
 * error, a warning and silence.
 */
#include "compiler/parser/type_checks.h"

#include "compiler/listing/symbol_dump.h"
#include "compiler/symbols/dictionary_names.h"

namespace tarv::compiler {
namespace {

using namespace object::flag;

// Serves as a mask for "is a number" and, compared with a union, as the test for one long and one
// double.
constexpr Type kNumbers = kLong | kDouble;

const char* type_name(Type type) {
    switch (type) {
        case kLong: return "long";
        case kDouble: return "double";
        case kString: return "string";
        case kBoolExpr: return "boolean expression";
        case kBoolean:
        case kBoolean | kLong: return "boolean";
        case kExtended: return "extended_symbol";
        case kEnum: return "enum";
        case kBitset: return "bitset";
        case kEnumerated: return "enum|bitset";
        default: return "?";
    }
}

/// What an operator makes of two operands of which nothing is known.
Type default_type(Token op) {
    // For f() + g() with both undeclared this gives long, and both functions are later held to it.
    switch (op) {
        case Token::IN: return kBitset;
        case Token::ADDOP:
        case Token::MULOP: return kLong;
        case Token::CATOP: return kString;
        default: return kBoolExpr;
    }
}

Type comparison_type(Unit& unit, Type left, Type right) {
    // The intersection lets a type with both enumerated bits match a plain enum or a plain bitset.
    const Type both = left & right;
    if (left == right || both == kEnum || both == kBitset || (left | right) == kNumbers) return kBoolExpr;
    // Only kNone gives 0. A refused cast has been reported already, and 0 would make the caller
    // report it again.
    return check_boolean_cast(unit, right, left) == Cast::kNone ? 0 : kBoolExpr;
}

Type arithmetic_type(Unit& unit, OperatorUse op, Type left, Type right) {
    const Type either = left | right;
    // The union equals kLong only if both sides are long; one long and one double give kNumbers,
    // and so a double.
    if (either == kLong) {
        if (op.spelling->codes.plain == Opcode::DIV) {
            unit.diagnostics.compile_warning(Warning::kLongDivision, "A long divided by a long also gives a long.");
        }
        return kLong;
    }
    if (either == kDouble || either == kNumbers) return kDouble;
    if (either == kBoolean || either == (kBoolean | kLong) || either == (kBoolean | kDouble)) {
        report_boolean_cast(unit, Warning::kFutureError, "No arithmetic allowed on booleans");
        // A type is returned even if the cast was refused, so there is no second message about the
        // combination.
        return either == kBoolean ? kBoolean : kLong;
    }
    return (left & right) == kBitset ? kBitset : 0;
}

Type result_type(Unit& unit, OperatorUse op, Type left, Type right) {
    switch (op.spelling->token) {
        case Token::EQ:
        case Token::RELOP: return comparison_type(unit, left, right);
        case Token::ADDOP:
        case Token::MULOP: return arithmetic_type(unit, op, left, right);
        default: {
            const Type needed = default_type(op.spelling->token);
            // Both sides must share the needed type: "&" wants two strings, and a string with a
            // long gives 0.
            return (left & right) == needed ? needed : 0;
        }
    }
}

}  // namespace

bool are_plainly_compatible(Type a, Type b) {
    // Two equal enums or bitsets are left out on purpose: their domains have yet to be compared.
    if (a == b) return (a & (kNumbers | kString | kBoolean | kExtended)) != 0;
    return a != 0 && b != 0 && (a | b) == kNumbers;
}

bool are_enumerated(Type a, Type b) {
    // The tests for 0 are needed, because an unknown type has no bits outside the mask and would
    // pass.
    return a != 0 && b != 0 && ((a | b) & ~kEnumerated) == 0;
}

// Returns whether the cast may stand. Under the strict switch it is an error, with strict_text if
// there is one; otherwise it is a warning, which is left out for release k61.
bool report_boolean_cast(Unit& unit, Warning level, const char* text, const char* strict_text) {
    if (unit.switches().strict_boolean) {
        unit.diagnostics.compile_error("%s", strict_text ? strict_text : text);
        return false;
    }
    if (unit.options.format != object::Release::k61) unit.diagnostics.compile_warning(level, "%s", text);
    return true;
}

// Works in both directions: one side must be a number and the other a boolean, or the answer is
// kNone and nothing is reported. kRefused means that the error is out, so callers must not add
// their own.
Cast check_boolean_cast(Unit& unit, Type from, Type to) {
    const bool to_boolean = (from & kNumbers) != 0;
    const Type number = to_boolean ? from : to;
    const Type boolean = to_boolean ? to : from;
    if (!(number & kNumbers) || !(boolean & (kBoolean | kBoolExpr))) return Cast::kNone;

    const auto text = [&](const char* number_word) {
        return formatted("Casting %s to %s not allowed", to_boolean ? number_word : type_name(boolean),
                         to_boolean ? type_name(boolean) : number_word);
    };
    // Only a double is named in the warning: double to boolean gives "Casting double to boolean
    // not allowed", while the strict text says "numeric".
    const bool is_double = number == kDouble;
    const Warning level = is_double    ? Warning::kFutureError
                          : to_boolean ? Warning::kNumericToBoolean
                                       : Warning::kBooleanToNumeric;
    const bool is_tolerated =
        report_boolean_cast(unit, level, text(is_double ? "double" : "numeric").c_str(), text("numeric").c_str());
    return is_tolerated ? Cast::kTolerated : Cast::kRefused;
}

void type_combination_error(Unit& unit, Type left, const char* middle, Type right) {
    unit.diagnostics.compile_error("Illegal type combination: '%s %s %s'", type_name(left), middle, type_name(right));
}

bool check_same_domain(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right) {
    // A side without a domain goes with any other.
    if (!left.domain || !right.domain || left.domain == right.domain) return true;
    unit.diagnostics.compile_error("Illegal domain combination: '%s %s %s'", domain_name(left.domain).c_str(),
                                   op.text(), domain_name(right.domain).c_str());
    return false;
}

void defer_check(Unit& unit, const expr_desc& value, const expr_desc& expected) {
    Function* const function = as_function(value.symbol);
    // Only an undeclared function has something to check later, and only against a type that is
    // known. The entry keeps the present position, as the heading that triggers the check comes
    // further on in the source.
    if (!function || function->has_prototype() || expected.type == 0) return;
    function->deferred.push_back({deferred_check::Kind::kResult, unit.diagnostics.position(), expected});
}

Type check_operator_types(Unit& unit, OperatorUse op, const expr_desc& left, const expr_desc& right) {
    const ReportAt at(unit.diagnostics, op.position(unit));
    if (array_dims(left) != 0 || array_dims(right) != 0) {
        // The types are still worked out after this error, so the expression keeps a type.
        unit.diagnostics.compile_error("Operations with arrays not allowed.");
    }
    if (left.type == 0 && right.type == 0) {
        const Type assumed = default_type(op.spelling->token);
        defer_check(unit, left, assumed);
        defer_check(unit, right, assumed);
        return assumed;
    }
    if (left.type == 0) defer_check(unit, left, right);
    if (right.type == 0) defer_check(unit, right, left);
    // An unknown side takes the type of the other: in f() + 1.5 the result of f counts as a
    // double, and the deferred check holds it to that.
    const Type left_type = left.type != 0 ? left.type : right.type;
    const Type right_type = right.type != 0 ? right.type : left.type;

    const Type result = result_type(unit, op, left_type, right_type);
    if (result == 0) type_combination_error(unit, left_type, op.text(), right_type);
    return result;
}

void check_assign_types(Unit& unit, const expr_desc& target, OperatorUse op, const expr_desc& value) {
    // Nothing to compare yet; assignment defers the check of an unknown value.
    if (target.type == 0 || value.type == 0) return;
    if (are_plainly_compatible(target.type, value.type) || (target.type | value.type) == (kBoolean | kBoolExpr)) return;
    const ReportAt at(unit.diagnostics, op.position(unit));
    // Enums and bitsets may be mixed here, provided that their domains agree.
    if (are_enumerated(target.type, value.type)) {
        check_same_domain(unit, target, op, value);
    } else if (check_boolean_cast(unit, value.type, target.type) == Cast::kNone) {
        type_combination_error(unit, target.type, op.text(), value.type);
    }
}

void check_array_assign(Unit& unit, const expr_desc& target, const expr_desc& value) {
    // The character dimension of a string is left out of the message: an array of strings has 2
    // dimensions but is shown with 1.
    const int characters = target.type == kString ? 1 : 0;
    if (target.dims != value.dims) {
        return unit.diagnostics.compile_error("Dimensions in array assignment differs: %d:%d",
                                              static_cast<int>(target.dims) - characters,
                                              static_cast<int>(value.dims) - characters);
    }
    // Single values may differ in size, as strings of unequal length do, and a value without a
    // symbol has no sizes to compare.
    if (array_dims(target) == 0 || !value.symbol) return;
    const SymbolRecord& to = *target.symbol;
    const SymbolRecord& from = *value.symbol;
    // For a BASED variable the declared sizes are not compared.
    if (to.has(kBased) || from.has(kBased) || to.sizes == from.sizes) return;
    unit.diagnostics.compile_error("Arrays have different subscripts in '%s = %s'", to.c_name(), from.c_name());
    sym_print(to, unit.out);
    sym_print(from, unit.out);
}

}  // namespace tarv::compiler
