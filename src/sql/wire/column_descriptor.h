#pragma once

#include <cstdint>
#include <string>

// What a result column or an expression yields: its name, type, length, array depth, whether it can be NULL and
// whether its text can hold four-byte characters. Row sources hand them out column by column and keep them; copies
// are plain values.

namespace tarv {

/// The nullable codes are the truth values: TRUE can be NULL, FALSE cannot, UNKNOWN is not known before execution.
enum ColumnNullable : int8_t {
    kColumnNotNullable = 1,
    kColumnNullable = 2,
    kColumnMaybeNullable = 4,
};

enum ColumnLengthKind : int8_t {
    kLengthFixed = 1,
    kLengthFixedAtExec = 2,  // the bound length of a parameter
    kLengthVariable = 3,
};

struct ColumnDescriptor {
    ColumnDescriptor() = default;
    /// Length 0, depth 1, fixed, not multibyte.
    ColumnDescriptor(std::string name, int32_t type, int8_t nullable, int32_t depth = 1)
        : name(std::move(name)), type(type), depth(depth), nullable(nullable) {}
    ColumnDescriptor(std::string name, int32_t type, int32_t length, bool multibyte, int8_t length_kind,
                     int8_t nullable, int32_t depth)
        : name(std::move(name)),
          type(type),
          length(length),
          depth(depth),
          multibyte(multibyte),
          nullable(nullable),
          length_kind(length_kind) {}

    bool IsNullable() const { return nullable == kColumnNullable; }
    /// Writes "ColumnDescriptor(...)" through the SQL trace logger, while it is on.
    void Print() const;

    std::string name;
    int32_t type = 0;
    int32_t length = 0;  // bytes of a string or raw column; 0 where the type has none, -1 when unknown
    int32_t depth = 1;   // elements of an array column, 1 for a scalar
    bool multibyte = false;
    int8_t nullable = kColumnNotNullable;
    int8_t length_kind = kLengthFixed;
};

}  // namespace tarv
