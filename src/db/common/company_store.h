// Company mappings in shared memory, each under its key (see compnr_map_key_get). With the resource use_shm_info at 0,
// or without shared memory, nothing is found and nothing is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/company_map.h"

namespace tarv {

/// A copy of the mapping that some process has stored.
std::optional<CompanySpecs> compnr_shm_find(std::string_view key);

/// Returns 0, also when the key is there already or nothing is to be stored; -1 when the segment is full; and -2 when
/// it was full before.
int compnr_shm_store(std::string_view key, const CompanySpecs& specs);

/// Newest first.
std::vector<std::string> compnr_shm_keys();

}  // namespace tarv
