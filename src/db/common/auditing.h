#pragma once

#include <cstdint>

namespace tarv {

/// The bit of debug_level that traces the choice of servers.
inline constexpr uint32_t kTraceServers = 0x20;

/// Switches auditing off for this process.
void qdm_disable_audit();
bool audit_is_disabled();

}  // namespace tarv
