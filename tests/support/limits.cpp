#include "support/limits.h"

#include <stdexcept>

namespace tarv::test {

ScopedLimit::ScopedLimit(int resource, rlim_t value) : resource_(resource) {
    if (::getrlimit(resource, &before_) != 0) throw std::runtime_error("cannot read a limit");
    if (resource == RLIMIT_FSIZE) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &file_size_signal_);
    }
    rlimit lowered = before_;
    lowered.rlim_cur = value;
    if (::setrlimit(resource, &lowered) != 0) throw std::runtime_error("cannot lower a limit");
}

ScopedLimit::~ScopedLimit() {
    ::setrlimit(resource_, &before_);
    if (resource_ == RLIMIT_FSIZE) ::sigaction(SIGXFSZ, &file_size_signal_, nullptr);
}

}  // namespace tarv::test
