#include "env/files/file_locks.h"

#include <cstdio>

#include "env/log/log.h"
#include "env/system/errno_results.h"
#include "env/texts/error_texts.h"
#include "platform/clock.h"

namespace tarv {

using namespace std::chrono_literals;
using platform::LockType;

namespace {

// A message holds the lock for milliseconds, so short pauses get it sooner than long ones.
constexpr auto kLockPause = 5ms;
constexpr int kLockAttempts = 5s / kLockPause;

}  // namespace

int al_fcntl(int descriptor, int command, LockType type, platform::Region region) {
    if (command != kSetLock) return fail_with(EINVAL);
    if (type < LockType::kUnlock || type > LockType::kExclusive) {
        log_mesg("fcntl", 0, "Unsupported action %d", static_cast<int>(type));
        return fail_with(EINVAL);
    }
    return zero_or_fail(platform::lock_region(descriptor, type, region));
}

int al_close(int descriptor) {
    return descriptor < 0 ? fail_with(EBADF) : zero_or_fail(platform::Descriptor(descriptor).close());
}

int lock_handling(bool lock, int descriptor, bool warn) {
    const LockType type = lock ? LockType::kExclusive : LockType::kUnlock;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (al_fcntl(descriptor, kSetLock, type) == 0) break;
        if (errno != EACCES) {
            std::fprintf(stderr, "\a\rlock problem; lock type %d errno %d: lock_handling: %s\n%s",
                         static_cast<int>(type), errno, al_errno_text().c_str(),
                         warn ? "WARNING: log file may be in disarray\n" : "");
            return -1;
        }
        platform::pause(kLockPause);
    }
    return 0;
}

}  // namespace tarv
