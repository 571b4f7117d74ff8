#include "builtins/formatting/fields.h"

#include <algorithm>
#include <charconv>

#include "text/width.h"
#include "util/strings.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMaxFieldSize = 512;
constexpr char kNoSign = '\0';

void append_padded(FormattedText& out, std::string_view piece, int32_t columns, char sign, const FieldStyle& style) {
    const int32_t padding = style.width - columns - (sign != kNoSign);
    const bool pads_in_front = padding > 0 && !style.left_justified;
    if (pads_in_front && !style.zero_padded) out.append(padding, ' ');
    if (sign != kNoSign) out += sign;
    if (pads_in_front && style.zero_padded) out.append(padding, '0');
    out += piece;
    if (padding > 0 && style.left_justified) out.append(padding, ' ');
}

}  // namespace

size_t find_conversion(std::string_view text) {
    for (size_t at = 0; at < text.size(); at += is_tss_lead(text[at]) ? kTssMultibyteSize : 1) {
        if (text[at] == '%') return at;
    }
    return text.npos;
}

FieldStyle take_flags(std::string_view& text) {
    return {.left_justified = take(text, '-'), .always_signed = take(text, '+'), .zero_padded = take(text, '0')};
}

int32_t take_number(std::string_view& text) {
    constexpr int32_t kHuge = 100'000;
    int32_t number = kNotGiven;
    for (; !text.empty() && is_digit(text.front()); text.remove_prefix(1)) {
        number = std::min(std::max(number, 0) * 10 + (text.front() - '0'), kHuge);
    }
    return number;
}

int32_t field_size(int32_t wanted) {
    return wanted < 0 || wanted > kMaxFieldSize ? kNotGiven : wanted;
}

void append_plain(FormattedText& out, std::string_view piece, const FieldStyle& style) {
    append_padded(out, piece, static_cast<int32_t>(piece.size()), kNoSign, style);
}

void append_signed(FormattedText& out, std::string_view magnitude, bool negative, const FieldStyle& style) {
    const char sign = negative ? '-' : style.always_signed ? '+' : kNoSign;
    append_padded(out, magnitude, static_cast<int32_t>(magnitude.size()), sign, style);
}

void sprintf_integer(FormattedText& out, int32_t value, const FieldStyle& style) {
    constexpr int32_t kMaxDigits = 10;
    char room[kMaxFieldSize + kMaxDigits];
    char* const digits = room + kMaxFieldSize;
    const uint32_t magnitude = value < 0 ? 0 - static_cast<uint32_t>(value) : value;
    char* const end = std::to_chars(digits, std::end(room), magnitude).ptr;
    char* const start = std::min(digits, end - std::max(style.precision, 0));
    std::fill(start, digits, '0');
    append_signed(out, {start, end}, value < 0, style);
}

void append_text(FormattedText& out, std::string_view text, const FieldStyle& style) {
    const int32_t columns = style.width > 0 || style.precision > 0 ? TSSmbs_width(text) : 0;
    if (style.precision <= 0 || columns <= style.precision) return append_padded(out, text, columns, kNoSign, style);

    FormattedText cut(text.size() + kTssMultibyteSize, '\0', out.get_allocator());
    TSSmbs_fit_width(cut, text, style.precision, '\0', 0);
    append_padded(out, up_to_nul(cut), TSSmbs_width(cut), kNoSign, style);
}

}  // namespace tarv::builtins
