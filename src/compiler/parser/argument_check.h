#pragma once

#include "compiler/unit.h"

namespace tarv::compiler {

/// Stands between the type that was given and the one that was wanted, in a type_combination_error.
inline constexpr const char* kShouldBe = " should be: ";

void domain_combination_error(Diagnostics& diagnostics, const qpd_domain* given, const qpd_domain* wanted);

/// Checks an argument against the function's parameter of that number, which counts from 1.
void check_argument(Unit& unit, const Function& function, const expr_desc& argument, uint32_t number);

}  // namespace tarv::compiler
