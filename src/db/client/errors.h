// Unless they say otherwise, the client's operations return 0, or -1 with the reason in `qdm_errno`.
#pragma once

#include <cstdint>
#include <string>

#include "db/common/errors.h"
#include "env/error_texts.h"
#include "env/log.h"

namespace tarv {

/// Sets `qdm_errno` and returns -1.
inline int qdm_fail(int32_t error) {
    qdm_errno = error;
    return -1;
}

/// The same, and logs a message.
[[gnu::format(printf, 3, 4)]] int qdm_fail(int32_t error, LogArea area, const char* format, ...);

inline int32_t qdm_get_errno() {
    return qdm_errno;
}

/// Puts `qdm_errno` back at the end of the scope, so that cleaning up cannot hide the failure that caused it.
class KeepQdmErrno {
public:
    KeepQdmErrno() = default;
    ~KeepQdmErrno() { qdm_errno = saved_; }
    KeepQdmErrno(const KeepQdmErrno&) = delete;
    KeepQdmErrno& operator=(const KeepQdmErrno&) = delete;

private:
    int32_t saved_ = qdm_errno;
};

/// The lines that explain the last command's failure to a 4GL program. Each command clears them first.
std::string& c_error_text();
/// Adds a line, and with `log` also logs it.
[[gnu::format(printf, 2, 3)]] void c_error_text_add(bool log, const char* format, ...);

}  // namespace tarv
