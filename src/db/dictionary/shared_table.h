#pragma once

#include <atomic>
#include <span>

#include "db/dictionary/table.h"

namespace tarv {

/// A table in shared memory. Its columns point into the domain files that were current when it was loaded, so there
/// is one version of it for each set of those.
struct qpd_shm_table {
    const qpd_table* table = nullptr;
    std::span<const qpd_domain_file* const> domain_files;
    std::atomic<const qpd_shm_table*> next = nullptr;
};

/// The first version in the chain whose domain files are those that this process uses; null when there is none.
const qpd_table* find_current_version(const qpd_shm_table* chain);

}  // namespace tarv
