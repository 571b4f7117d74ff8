#pragma once

#include "compiler/unit.h"

namespace tarv::compiler {

/// Compiles the source that the preprocessor has open. After a syntax error it goes on at the next line.
void parse_source(Unit& unit);

}  // namespace tarv::compiler
