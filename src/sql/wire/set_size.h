// The set size of a query: the most rows that its AS SET WITH n ROWS clause lets it deliver, n being a constant or
// a parameter whose bound value counts at each execution.
#pragma once

#include <cstdint>
#include <optional>

namespace tarv {

class SQLParameter;

class SQLSetSize {
public:
    enum Kind : int32_t { kConstant = 0, kParameter = 1 };

    explicit SQLSetSize(int32_t constant) : kind_(kConstant), constant_(constant) {}
    /// `parameter` is not owned and must outlive the set size.
    explicit SQLSetSize(SQLParameter& parameter) : kind_(kParameter), parameter_(&parameter) {}

    Kind GetKind() const { return static_cast<Kind>(kind_); }
    /// For kParameter; null for a constant.
    SQLParameter* GetParameter() const { return parameter_; }
    /// The constant, or the parameter's current integer value; none while the parameter holds NULL.
    std::optional<int32_t> GetValue() const;
    /// The value as a row limit: a NULL or a value below 1 throws "QP050" "Invalid maximum rows value " and the
    /// value ("NULL" for a NULL).
    int32_t GetMaxRows() const;

private:
    int32_t kind_;
    SQLParameter* parameter_ = nullptr;
    int32_t constant_ = 0;
};

}  // namespace tarv
