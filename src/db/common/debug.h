#pragma once

#include <cstdint>

namespace tarv {

/// The bits of the resource `qdm_debug`, which is written in octal.
enum QdmDebugFlag : int32_t {
    kQdmDebugState = 01,  // state dumps, and the warning for a mapped company
    kQdmDebugRequests = 02,
    kQdmDebugDelayedLocks = 04,
    kQdmDebugReferences = 010,
    kQdmDebugPermissions = 0100,
    kQdmDebugCursors = 0200,  // opening and closing
    kQdmDebugLockLog = 0400,  // for every transaction
};

inline int32_t qdm_debug = 0;

inline bool qdm_debugging(QdmDebugFlag flag) {
    return (qdm_debug & flag) != 0;
}

/// Writes to standard error while `flag` is set.
[[gnu::format(printf, 2, 3)]] void qdm_trace(QdmDebugFlag flag, const char* format, ...);

}  // namespace tarv
