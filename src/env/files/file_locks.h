#pragma once

#include "platform/file.h"

// Record locks on descriptors. A lock belongs to the open file, and ends when that is closed.

namespace tarv {

/// The only command of al_fcntl: set a lock, without waiting.
inline constexpr int kSetLock = 6;

/// Replaces whatever the file held on the region, wholly or not at all. 0, or -1 with errno: EACCES for a conflict.
int al_fcntl(int descriptor, int command, platform::LockType type, platform::Region region = {});

int al_close(int descriptor);

/// Locks or unlocks a whole log file. After five seconds it gives up waiting and still returns 0, since a message
/// matters more than the order of lines. Any other failure is told on standard error and gives -1.
int lock_handling(bool lock, int descriptor, bool warn);

}  // namespace tarv
