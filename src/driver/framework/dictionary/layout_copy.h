#pragma once

#include "driver/framework/dictionary/arena.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// A copy of the layout and its shadow layout that points at nothing outside `arena`.
const TableLayout& dbs_copy_layout(const TableLayout& source, Arena& arena);

}  // namespace tarv::driver
