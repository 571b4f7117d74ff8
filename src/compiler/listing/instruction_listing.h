#pragma once

#include <string>

#include "compiler/diagnostics.h"
#include "object/object_file.h"

namespace tarv::compiler {

/// Appends the code of an object in readable form, one instruction to a line. The object may be damaged: an operand
/// that names nothing ends the compilation, and `out` then holds what came before it.
///
/// With the compiler's own flag words in the symbols, constant arguments and static variables are shown as such.
/// Code that was just compiled has a function at every offset that it names; in code read back from a file, an offset
/// without one is shown by its number.
void list_code_range(const object::ObjectFile& file, Diagnostics& diagnostics, std::string& out, bool read_back);

}  // namespace tarv::compiler
