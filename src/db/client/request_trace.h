// For the files that send requests.
#pragma once

#include "db/common/debug.h"

namespace tarv {

/// Writes to standard error under kQdmDebugRequests.
[[gnu::format(printf, 1, 2)]] void trace_request(const char* format, ...);

/// For "%p".
template <typename Record>
const void* address(const Record& record) {
    return &record;
}

}  // namespace tarv
