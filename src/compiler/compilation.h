#pragma once

#include <optional>
#include <string>

#include "compiler/unit.h"

// The steps of a compilation, none of which writes a file. Each may throw CompilationEnded.

namespace tarv::compiler {

/// Reads the prototypes of the built-ins and then the source, and checks the whole.
void compile_source(Unit& unit);

/// After a compile_source without errors, one of these two.
std::string listing_text(Unit& unit);
/// The bytes of an object that has passed the verifier; nothing after an error.
std::optional<std::string> object_image(Unit& unit);

}  // namespace tarv::compiler
