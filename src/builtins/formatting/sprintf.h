#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "builtins/formatting/fields.h"
#include "vm/values/symbol.h"

// The runtime's printf, for the current process. A conversion is %[index$][-][+][0][width][.precision] and a letter:
//
//     d f e E g G o x s   as in C, but a text is measured in columns
//     t T                 a day number as digits, without and with separators
//     D u U               a day number, the date of a time value, and its time, by a code or a (pattern)
//     @mask@ Acode        a number by an edit mask, and an amount by a currency format
//
// A format that does not fit its values is reported to the user, and the text ends there.

namespace tarv::builtins {

/// Appends to `out`. Each value is converted to what its conversion wants.
void mir_sprintf(FormattedText& out, std::string_view format, std::span<const mir_symbol* const> values);

using NativeValue = std::variant<int32_t, double, std::string_view>;

/// For the runtime's own use. Indices are refused here.
std::string mir_sprintf(std::string_view format, std::initializer_list<NativeValue> values);

}  // namespace tarv::builtins
