#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace tarv::platform {

/// Why a call of the operating system failed: an errno value.
struct Error {
    int number;

    static Error last() { return {errno}; }
    std::string text() const;
};

/// Success, or an error number.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(error.number) {}

    /// The outcome of a system call that answers a negative number on failure.
    static Status of(long result) { return result < 0 ? Status(Error::last()) : Status(); }

    explicit operator bool() const { return error_ == 0; }
    Error error() const { return {error_}; }

private:
    int error_ = 0;
};

/// A value, or an error number.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(error.number) {}

    explicit operator bool() const { return value_.has_value(); }
    Error error() const { return {error_}; }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T value_or(T fallback) const { return value_.value_or(std::move(fallback)); }

private:
    std::optional<T> value_;
    int error_ = 0;
};

/// Repeats a system call for as long as a signal interrupts it.
template <class Call>
auto uninterrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

}  // namespace tarv::platform
