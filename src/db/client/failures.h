// Inside the client a failure travels as a `DbStatus` or a `DbResult`; `qdm_errno` takes it only where it leaves the
// client through an operation of `client.h`, by `qdm_report`.
#pragma once

#include <cstdint>

#include "db/common/result.h"
#include "env/log/log.h"
#include "env/texts/error_texts.h"

namespace tarv {

/// While it lives, the heads of logged messages name `error` as their `qdm_errno`, as they did while a failure of the
/// client travelled in `qdm_errno` itself.
class LoggingFailure {
public:
    explicit LoggingFailure(int32_t error) : kept_(qdm_errno) { qdm_errno = error; }
    ~LoggingFailure() { qdm_errno = kept_; }
    LoggingFailure(const LoggingFailure&) = delete;
    LoggingFailure& operator=(const LoggingFailure&) = delete;

private:
    int32_t kept_;
};

/// Logs a message, and gives the failure. The message's head names the failure as its `qdm_errno`, as that of
/// `qdm_fail` does; `qdm_errno` itself is left as it was.
[[gnu::format(printf, 3, 4)]] DbFailure c_failure(int32_t error, LogArea area, const char* format, ...);

/// The failure of an operation of a lower layer, or of a query engine, that reports its reason in `qdm_errno`. One that
/// gave no reason still fails, and reaches the front door as it was.
inline DbFailure qdm_failure() {
    return DbFailure{qdm_errno};
}

/// The same for an operation that answers 0, or -1 with `qdm_errno`.
inline DbStatus qdm_status(int result) {
    return result == 0 ? DbStatus() : DbStatus(qdm_failure());
}

/// Where a failure crosses the client's front door: 0, or -1 with its number in `qdm_errno`. A success leaves
/// `qdm_errno` alone.
inline int qdm_report(DbStatus status) {
    if (status) return 0;
    qdm_errno = status.error();
    return -1;
}

/// The same for an operation whose success, as the answer of a request does, clears `qdm_errno`.
inline int qdm_answer(DbStatus status) {
    qdm_errno = status.error();
    return status ? 0 : -1;
}

}  // namespace tarv
