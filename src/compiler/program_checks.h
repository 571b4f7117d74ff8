#pragma once

#include "compiler/unit.h"

// What is done when the whole source has been read.

namespace tarv::compiler {

/// Reports the names that are declared and never used.
void warn_unused(Unit& unit);

/// Gives a DLL its main function, and looks for the functions without a body in the DLL objects of the list.
void check_unresolved(Unit& unit);

}  // namespace tarv::compiler
