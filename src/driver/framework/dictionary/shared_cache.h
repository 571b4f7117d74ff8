#pragma once

#include <functional>
#include <string_view>

#include "driver/framework/dictionary/dictionary.h"

// The drivers of an environment share the layouts that they have built, through its shared memory. Nothing is ever
// removed: a table whose definition changes is barred from the cache for as long as the memory lasts. Without shared
// memory, and in an audit server, these calls do nothing.

namespace tarv::driver {

/// Offers the stored layout of the table to `load`, if there is one. When `load` fails the table is invalidated.
void dbs_shm_dd_get(std::string_view name, int compnr, const std::function<bool(const TableLayout&)>& load);

/// -1 when the cache has no room; `dbs_errno` is left alone.
int dbs_shm_dd_store(const dbs_dd& dd);

/// -1 when that cannot be recorded, and the cache has been disabled for everybody instead.
int dbs_shm_dd_invalidate(std::string_view name);

/// Forgets this process's place in the cache, before it detaches from the shared memory.
void dbs_shm_detach();

}  // namespace tarv::driver
