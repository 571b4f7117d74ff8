// The most rows that a query delivers, as its AS SET WITH n ROWS clause gives it.
#pragma once

#include <cstdint>

namespace tarv {

class SQLParameter;

/// A constant, or a statement parameter whose value is bound at execution. The parameter is not owned.
struct SQLSetSize {
    enum Kind : int32_t { kConstant = 0, kParameter = 1 };

    Kind kind = kConstant;
    SQLParameter* parameter = nullptr;
    int32_t constant = 0;

    /// The constant, or the integer that the parameter holds for this execution.
    int32_t GetValue() const;
};

}  // namespace tarv
