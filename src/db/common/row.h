// Values in a table's internal row: integers big-endian, floats and doubles little-endian, strings blank-padded.
// The record is followed by a trailer that holds the delayed-lock id and the company number.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "db/common/column_type.h"
#include "util/bytes.h"

namespace tarv {

using Row = std::span<char>;
using ConstRow = std::span<const char>;

inline std::string_view as_text(ConstRow bytes) {
    return {bytes.data(), bytes.size()};
}

/// Copies all of `bytes` to the start of `to`, which has room for them, in one move of memory. (The library's
/// std::ranges::copy goes byte by byte from constant bytes to others.)
inline void copy_bytes(ConstRow bytes, Row to) {
    if (!bytes.empty()) std::memmove(to.data(), bytes.data(), bytes.size());
}

inline constexpr uint16_t kTrailerCompnrOffset = 4;
inline constexpr uint16_t kTrailerSize = 6;
inline constexpr uint32_t kMaxRecordLength = 0xFFF8;

/// The last byte of a language slot that has not been given a language.
inline constexpr char kDefaultLanguageByte = 127;

static_assert(std::endian::native == std::endian::little, "rows hold reals in the machine's own form");

/// The number at the start of `value`, for an integer type. One-byte types are unsigned.
inline int32_t get_integer(ColumnType type, ConstRow value) {
    switch (storage_type(type)) {
        case QDM_CHAR: return static_cast<uint8_t>(value.front());
        case QDM_SHORT: return load_big_endian<int16_t>(value.first<2>().data());
        default: return load_big_endian<int32_t>(value.first<4>().data());
    }
}

/// Stores the low bytes of `number` that the integer type has room for.
inline void put_integer(ColumnType type, Row value, int32_t number) {
    switch (storage_type(type)) {
        case QDM_CHAR: value.front() = static_cast<char>(number); break;
        case QDM_SHORT: store_big_endian(value.first<2>().data(), static_cast<int16_t>(number)); break;
        default: store_big_endian(value.first<4>().data(), number);
    }
}

/// For QDM_FLOAT and QDM_DOUBLE.
inline double get_real(ColumnType type, ConstRow value) {
    return type == QDM_FLOAT ? load_native<float>(value.first<4>().data())
                             : load_native<double>(value.first<8>().data());
}

inline void put_real(ColumnType type, Row value, double number) {
    if (type == QDM_FLOAT) {
        store_native(value.first<4>().data(), static_cast<float>(number));
    } else {
        store_native(value.first<8>().data(), number);
    }
}

/// Fills all of `value`: the text is cut, or padded with `fill`.
inline void put_text(Row value, std::string_view text, char fill = ' ') {
    const size_t copied = text.copy(value.data(), value.size());
    std::fill(value.begin() + static_cast<ptrdiff_t>(copied), value.end(), fill);
}

}  // namespace tarv
