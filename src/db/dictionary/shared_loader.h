// The shared memory server's side of the dictionary.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tarv {

/// Starts an empty dictionary that is built with `allocate`, which gives null when it is out of room.
/// From then on only the two loaders below read files.
void qpd_init_shared_dd(std::function<void*(size_t size)> allocate);

// Both load for the package combination of ShmGetPacComb, and return one of the kShm results of ipc/object_cache.h.
// Files of the new version are refused. A domain file must be loaded before the tables that use it.

/// `name` is like "dtc.pd".
int qpd_load_domain_file_into_shm(std::string_view name);
/// `name` is like "dtccom001".
int qpd_load_table_into_shm(std::string_view name);

}  // namespace tarv
