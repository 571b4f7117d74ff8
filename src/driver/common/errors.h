#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

#include "db/common/errors.h"

// Driver operations return 0, or -1 with `dbs_errno` set. The details of a failure are gathered in the pending message
// and then written to the program's log as one framed message.

namespace tarv::driver {

/// Cleared before each request; its final value is the request's return value.
inline int32_t dbs_errno = 0;

/// With `dbs_errno` 524: the number of the failure that the database layer reports.
inline int32_t dbs_detail_errno = 0;

/// Sets `dbs_errno` and returns -1.
inline int dbs_fail(int32_t error) {
    dbs_errno = error;
    return -1;
}

/// Puts `dbs_errno` back at the end of the scope, so that cleaning up cannot hide the failure that caused it.
class KeepErrno {
public:
    KeepErrno() = default;
    ~KeepErrno() { dbs_errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int32_t saved_ = dbs_errno;
};

/// The number, a blank and, for the common numbers, a name.
std::string dbs_errno_text(int32_t error);

/// Starts a new pending message; returns `dbs_errno`.
int dbs_mesg_open(std::string_view title, std::source_location where = std::source_location::current());
int dbs_mesg_open_flags(std::string_view title, uint32_t log_flags,
                        std::source_location where = std::source_location::current());

/// Appends to the pending message, flushing it first when it has no room left. Returns the length of the text.
[[gnu::format(printf, 1, 2)]] int dbs_mesg_printf(const char* format, ...);

/// Writes the pending message, which stays open. Returns -1, for callers to pass on.
int dbs_mesg_flush(std::source_location where = std::source_location::current());

enum class Condition { kIllegal, kUnexpected, kNotImplemented };

const char* dbs_mesg_kind_name(Condition condition);

struct Octal {
    uint32_t value;
};
struct Hex {
    uint32_t value;
};
struct Address {
    const void* value;
};

/// A value that an internal error shows.
using ErrorArgument = std::variant<Octal, int64_t, Hex, std::string_view, double, Address, char>;

/// Reports a state that cannot arise in a sound driver: sets `dbs_errno` to 215 and returns -1.
int dbs_internal_error(Condition condition, std::initializer_list<ErrorArgument> arguments = {},
                       std::source_location where = std::source_location::current());

/// The same, but leaves the report pending, for the caller to add to and flush.
int dbs_begin_internal_error(Condition condition, std::initializer_list<ErrorArgument> arguments = {},
                             std::source_location where = std::source_location::current());

}  // namespace tarv::driver
