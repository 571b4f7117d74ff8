#pragma once

#include "compiler/parser/type_checks.h"

// Constants, variables, arithmetic and conversions. Each emits its code behind that of its operands.

namespace tarv::compiler {

/// The token that was just read: a literal, a value of a domain, or a keyword that stands for a value.
expr_desc primary(Unit& unit);
/// "domainof" of the name that was just read.
expr_desc domain_of(Unit& unit);

/// The variable, column or record of a name; null after an error.
SymbolRecord* resolve_variable(Unit& unit, const std::string& name);
/// The same for the name that was just read. After an error it is a record that is not declared.
SymbolRecord* variable_name(Unit& unit);

struct Subscripts {
    Position code_start;
    uint32_t count;
    bool has_length;
};
expr_desc whole_variable(Unit& unit, SymbolRecord& variable);
expr_desc subscripted_variable(Unit& unit, SymbolRecord& variable, Subscripts subscripts);

expr_desc numeric_value(Unit& unit, expr_desc value);
expr_desc long_value(Unit& unit, expr_desc value);

/// The left operand is a value already.
expr_desc arithmetic(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right);
/// The same for "&" and "in", which take no conditions.
expr_desc binary_operation(Unit& unit, const expr_desc& left, OperatorUse op, const expr_desc& right);
expr_desc signed_value(Unit& unit, OperatorUse sign, expr_desc operand);

// The conversions only change the type.
expr_desc enum_to_long(Unit& unit, const expr_desc& value);
expr_desc boolean_to_long(Unit& unit, expr_desc value);
expr_desc retyped(expr_desc value, Type type);

}  // namespace tarv::compiler
