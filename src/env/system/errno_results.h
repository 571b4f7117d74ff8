#pragma once

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/result.h"

// Turns the platform's results into the conventions of this layer: -1 or nothing, and errno.

namespace tarv {

inline int fail_with(int error) {
    errno = error;
    return -1;
}

inline int zero_or_fail(platform::Status status) {
    return status ? 0 : fail_with(status.error().number);
}

template <class Number>
int64_t number_or_fail(const platform::Result<Number>& result) {
    return result ? static_cast<int64_t>(*result) : fail_with(result.error().number);
}

template <class T>
std::optional<T> value_or_fail(platform::Result<T> result) {
    if (result) return std::move(*result);
    errno = result.error().number;
    return std::nullopt;
}

/// Puts errno back as it was, at the end of a scope.
class KeptErrno {
public:
    KeptErrno() = default;
    ~KeptErrno() { errno = number_; }
    KeptErrno(const KeptErrno&) = delete;
    KeptErrno& operator=(const KeptErrno&) = delete;

    int number() const { return number_; }

private:
    int number_ = errno;
};

}  // namespace tarv
