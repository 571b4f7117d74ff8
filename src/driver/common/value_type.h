#pragma once

#include <cstdint>

namespace tarv::driver {

/// How a value is held in a row image. Integers, dates and times are big-endian; floating point is the machine's.
enum class ValueType : uint8_t {
    kNone = 0,
    kChar = 1,  // one unsigned byte
    kShort = 2,
    kLong = 3,
    kFloat = 4,
    kDouble = 5,
    kString = 6,  // single-byte text, padded with blanks
    kDate = 7,    // day number
    kRaw = 8,
    kTstring = 9,  // text in the internal multibyte encoding, padded with blanks
    kTime = 12,    // seconds since 1970
    kBlob = 13,
};

constexpr bool is_floating(ValueType type) {
    return type == ValueType::kFloat || type == ValueType::kDouble;
}

constexpr bool is_text(ValueType type) {
    return type == ValueType::kString || type == ValueType::kTstring;
}

/// The name that the logs give a type; empty for a code that has none.
const char* dbs_type_name(ValueType type);

}  // namespace tarv::driver
