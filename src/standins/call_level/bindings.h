#pragma once

#include <vector>

#include "standins/call_level/buffers.h"

// The buffers that a statement's parameters and columns are bound to, as both call-level interfaces bind them.

namespace tarv::call_level {

/// Binds `buffer` to the parameter or column `number`, counted from 1; false for 0, which names none.
bool bind(std::vector<Buffer>& buffers, size_t number, const Buffer& buffer);

/// Reads the first `markers` parameters into `values`, a row of values for each of `rows` rows of their buffers. A
/// marker that has no buffer yet gets an unbound one.
postgres::Outcome read_parameters(std::vector<Buffer>& buffers, size_t markers, size_t rows, const TextForm& form,
                                  std::vector<std::vector<postgres::Parameter>>& values);

}  // namespace tarv::call_level
