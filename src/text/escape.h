#pragma once

#include <cstdint>

#include "text/encoding.h"

namespace tarv {

inline constexpr tss_char kEscape = 27;

enum class EscapeClass { kOrdinary, kStart, kInside };

/// Where a scan stands in the escape sequences that carry display attributes through a text.
struct EscapeScanner {
    enum class State { kOutside, kSelector, kCounting, kFirstArgument, kSecondArgument, kLength };

    State state = State::kOutside;
    int32_t count = 0;  // bytes still to come, while counting
};

/// Classifies the next byte or character of a text.
EscapeClass TSSesc_step(tss_char c, EscapeScanner& scanner);

}  // namespace tarv
