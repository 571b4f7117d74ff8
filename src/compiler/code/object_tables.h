#pragma once

#include "compiler/unit.h"
#include "object/object_file.h"

namespace tarv::compiler {

/// Fills in all of an object but its code, its strings and the offsets of its functions. Variables and functions must
/// have their final numbers, and only those that stay are `used`.
void fill_object_tables(const Unit& unit, object::ObjectFile& object);

}  // namespace tarv::compiler
