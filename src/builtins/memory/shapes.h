#pragma once

#include <cstdint>
#include <vector>

#include "vm/builtin.h"

namespace tarv::builtins {

struct Shape {
    std::vector<int32_t> counts;  // as symbol_dimensions gives them
    int32_t size;                 // in bytes: below 1 when a count is, and above kMaxValueSize when it is too large
};

/// The sizes in the arguments from `first` on, which stand as in a declaration of a variable with these flags.
Shape shape_arguments(BuiltinCall& call, int first, uint32_t flags);

}  // namespace tarv::builtins
