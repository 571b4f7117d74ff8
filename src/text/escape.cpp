#include "text/escape.h"

namespace tarv {

namespace {

using State = EscapeScanner::State;

/// What a length byte holds above the number of bytes that follow it.
constexpr int32_t kLengthBias = 32;

/// The scanner after the byte that follows an ESC; nothing when that byte selects no sequence.
std::optional<EscapeScanner> after_selector(tss_char selector) {
    if ((selector >= 3 && selector <= 18) || (selector >= '0' && selector <= '7')) return EscapeScanner{};
    if (selector == 19 || selector == 21 || selector == 'd') return EscapeScanner{State::kCounting, 1};
    if (selector == 20) return EscapeScanner{State::kCounting, 2};
    if (selector >= 22 && selector <= 25) return EscapeScanner{State::kFirstArgument};
    return std::nullopt;
}

}  // namespace

EscapeClass TSSesc_step(tss_char c, EscapeScanner& scanner) {
    switch (scanner.state) {
        case State::kOutside:
            if (c != kEscape) return EscapeClass::kOrdinary;
            scanner.state = State::kSelector;
            return EscapeClass::kStart;
        case State::kSelector: {
            const std::optional<EscapeScanner> next = after_selector(c);
            scanner = next.value_or(EscapeScanner{});
            return next ? EscapeClass::kInside : EscapeClass::kOrdinary;
        }
        case State::kFirstArgument: scanner.state = State::kSecondArgument; break;
        case State::kSecondArgument: scanner.state = State::kLength; break;
        case State::kLength: {
            // A length that leaves no bytes ends the sequence here, so that the next byte may start another.
            const int32_t count = static_cast<int32_t>(c) - kLengthBias;
            scanner = count > 0 ? EscapeScanner{State::kCounting, count} : EscapeScanner{};
            break;
        }
        case State::kCounting:
            if (--scanner.count == 0) scanner = {};
            break;
    }
    return EscapeClass::kInside;
}

}  // namespace tarv
