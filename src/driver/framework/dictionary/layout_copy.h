#pragma once

#include "driver/framework/dictionary/arena.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// A copy of the layout and its shadow layout that points at nothing outside `arena`.
const TableLayout& dbs_copy_layout(const TableLayout& source, Arena& arena);

/// Puts the dictionary, and its shadow, on a copy of their layouts in `arena`, so that the columns can be changed for
/// this company alone: its indexes and the near ends of its references point into the copy and keep their options.
/// The layout it leaves stays as it was for the dictionaries that share it. Returns the copy's columns.
std::span<dbs_column> dbs_own_layout(dbs_dd& dd, Arena& arena);

}  // namespace tarv::driver
