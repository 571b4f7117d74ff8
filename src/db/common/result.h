#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "db/common/errors.h"

namespace tarv {

/// Why an operation of the database layers failed: one of their error numbers (`DbError`, or a database's own number
/// above 1000). 0 only where a database's layer failed without giving one; the failure counts all the same, so that
/// the interface that reports it can say so.
struct DbFailure {
    int32_t error;
};

/// Success, or the number of a failure. Inside the client and the driver framework operations answer this, or a
/// `DbResult`; `qdm_errno` and `dbs_errno` are set only where a failure crosses one of their established interfaces.
class [[nodiscard]] DbStatus {
public:
    DbStatus() = default;
    DbStatus(DbFailure failure) : error_(failure.error), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    int32_t error() const { return error_; }

private:
    int32_t error_ = 0;
    bool failed_ = false;
};

/// A value, or the number of a failure.
template <class T>
class [[nodiscard]] DbResult {
public:
    DbResult(T value) : value_(std::move(value)) {}
    DbResult(DbFailure failure) : error_(failure.error) {}

    explicit operator bool() const { return value_.has_value(); }
    int32_t error() const { return error_; }
    DbStatus status() const { return value_ ? DbStatus() : DbStatus(DbFailure{error_}); }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    int32_t error_ = 0;
};

}  // namespace tarv
