#pragma once

#include "compiler/unit.h"
#include "object/object_file.h"

namespace tarv::compiler {

/// Makes the object of a program that has no errors. What cannot be reached from main or from an exported function is
/// left out, and the rest is renumbered, in the unit too; so this is done only once.
object::ObjectFile code_finish_program(Unit& unit);

}  // namespace tarv::compiler
