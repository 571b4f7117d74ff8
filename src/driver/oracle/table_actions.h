#pragma once

#include <cstdint>

namespace tarv::driver {

struct dbs_table;

/// A table action of the framework: 0, or -1 with `dbs_errno` set.
int ora_table_action(dbs_table& table, uint32_t word, int32_t& argument);

}  // namespace tarv::driver
