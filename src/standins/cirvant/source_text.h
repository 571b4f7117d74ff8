#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "standins/cirvant/code_points.h"
#include "text/cirvant_api.h"

namespace tarv::cirvant {

/// A count from a control block, where every negative number means no limit.
constexpr size_t limit_of(int32_t count) {
    return count < 0 ? INT32_MAX : static_cast<size_t>(count);
}

/// The text that a control block describes. A terminator is `terminator_size` zero units, at a multiple of that size.
template <typename Unit>
std::basic_string_view<Unit> source_text(const Unit* source, const ConversionControl& control,
                                         size_t terminator_size = 1) {
    if (source == nullptr) return {};
    if (control.source_length >= 0 && (control.options & kConvertStopAtNul) == 0) {
        return {source, limit_of(control.source_length)};
    }

    // Callers that take one character at a time must not pay for the whole text. One more is a byte order mark.
    const size_t limit = std::min(limit_of(control.source_length), (limit_of(control.max_characters) + 1) * kMaxUnits);
    if constexpr (sizeof(Unit) == 1) {
        if (terminator_size == 1) return {source, ::strnlen(source, limit)};
    }
    for (size_t length = 0; length + terminator_size <= limit; length += terminator_size) {
        if (source[length] == 0 && source[length + terminator_size - 1] == 0) return {source, length};
    }
    return {source, limit};
}

}  // namespace tarv::cirvant
