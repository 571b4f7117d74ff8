#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tarv::test {

/// Lowers a soft limit of this process while it lives, and puts the old one back. A limit on the size of files also
/// ignores SIGXFSZ meanwhile, so that a write past it fails with EFBIG instead of ending the process.
class ScopedLimit {
public:
    ScopedLimit(int resource, rlim_t value);
    ~ScopedLimit();
    ScopedLimit(const ScopedLimit&) = delete;
    ScopedLimit& operator=(const ScopedLimit&) = delete;

private:
    int resource_;
    rlimit before_{};
    struct sigaction file_size_signal_ {};
};

}  // namespace tarv::test
