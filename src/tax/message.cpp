/*
 * Takes apart the messages that arrive and builds those that are sent. Field texts are views into
 * the caller's message, which must outlive them. The header has a lenient reader, which stops at
 * the first number it cannot take, and a strict check of form; both share one integer scanner. On
 * the building side the calls chain, and one bad field makes the whole message unavailable at the
 * end.
 */
#include "tax/message.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "util/strings.h"

namespace tarv::tax {
namespace {

constexpr char kSeparator = '~';
constexpr size_t kWorkArea = 19;  // a numeric field passes through 20 bytes with the NUL

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// Reads a decimal integer as %d does after its blanks; nothing when none begins here or it would not fit.
std::optional<int32_t> scan_integer(std::string_view& text, bool& overflowed) {
    size_t at = 0;
    while (at < text.size() && is_blank(text[at])) ++at;
    // `at` stays on the sign for the test below while `digits` moves past it; when no digit
    // follows, the text is left unconsumed.
    size_t digits = at;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return std::nullopt;
    int64_t value = 0;
    const bool negative = text[at] == '-';
    size_t end = digits;
    for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
        if (!overflowed) value = value * 10 + (text[end] - '0');
        // The bound is one above the largest int32, so -2147483648 still passes; the check after
        // the loop refuses 2147483648 without a minus. Adding up stops once the bound is passed,
        // so the 64-bit value cannot overflow, however many digits follow.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) overflowed = true;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) overflowed = true;
    text.remove_prefix(end);
    if (overflowed) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string_view work_area(std::string_view message, int number) {
    std::string_view field = field_or_empty(message, number);
    field = field.substr(0, kWorkArea);
    return field.substr(0, field.find('\0'));
}

}  // namespace

MessageHeader read_header(std::string_view message) {
    MessageHeader header;
    int32_t* const fields[] = {&header.type, &header.action, &header.provider, &header.subprovider, &header.count};
    bool overflowed = false;
    for (size_t i = 0; i < std::size(fields); ++i) {
        const std::optional<int32_t> value = scan_integer(message, overflowed);
        if (overflowed) {
            // Numbers stored before this one stay: 8~1~99999999999~ gives type 0 and action 1.
            header.type = 0;
            break;
        }
        if (!value) break;
        *fields[i] = *value;
        // remove_prefix needs a character to remove, and a message may end with its number.
        if (message.empty()) break;
        message.remove_prefix(1);
    }
    return header;
}

// So 8~1 and 8~ pass, while 8;1 fails at its separator and 8~~ at its empty second field. What
// follows the fifth field's separator is not looked at.
bool has_message_form(std::string_view message) {
    for (int field = 0; field < 5 && !message.empty(); ++field) {
        bool overflowed = false;
        // A number beyond 32 bits is read as a message of type 0, which is answered as one.
        if (!scan_integer(message, overflowed)) return overflowed;
        if (message.empty()) return true;
        if (message.front() != kSeparator) return false;
        message.remove_prefix(1);
    }
    return true;
}

// In 7~a~ field 2 is a, field 3 is empty but present, and field 4 is missing.
std::optional<std::string_view> field_text(std::string_view message, int number) {
    for (int skipped = 1; skipped < number; ++skipped) {
        const size_t separator = message.find(kSeparator);
        if (separator == std::string_view::npos) return std::nullopt;
        message.remove_prefix(separator + 1);
    }
    if (number < 1) return std::nullopt;
    return message.substr(0, message.find(kSeparator));
}

double field_number(std::string_view message, int number) {
    // from_chars takes neither leading blanks nor a plus sign, so both are removed first. It does
    // accept inf and nan, so a result need not be finite.
    std::string_view text = trim_left(work_area(message, number), " \t\n\v\f\r");
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Nineteen characters leave the range only through the exponent: a negative one makes the value vanish.
        const std::string_view number(text.data(), static_cast<size_t>(end - text.data()));
        // from_chars leaves the value alone on a range error, so it is worked out here: 1e999
        // gives infinity, 1e-999 gives 0.
        const size_t exponent = number.find_first_of("eE");
        const bool vanishes = exponent != std::string_view::npos && number.substr(exponent + 1).starts_with('-');
        const double magnitude = vanishes ? 0.0 : HUGE_VAL;
        return text.starts_with('-') ? -magnitude : magnitude;
    }
    return error == std::errc() ? value : 0;
}

int32_t field_integer(std::string_view message, int number) {
    return leading_integer(work_area(message, number));
}

int32_t leading_integer(std::string_view text) {
    text = trim_left(text, " \t\n\v\f\r");
    if (text.starts_with('+')) text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The cut turns 4294967297 into 1; a number beyond even 64 bits gives 0.
    return error == std::errc() ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0;
}

size_t separator_count(std::string_view message) {
    return static_cast<size_t>(std::ranges::count(message, kSeparator));
}

void FiscorMessage::append(std::string_view field) {
    // The extra 1 is for the separator: after 1020 characters a field of 2 still fits, and one of
    // 3 spoils the message for good.
    if (text_.size() + field.size() + 1 > kMaxMessageText) spoiled_ = true;
    if (spoiled_) return;
    text_ += field;
    text_ += kSeparator;
}

FiscorMessage& FiscorMessage::integer(int64_t value) {
    append(std::to_string(value));
    return *this;
}

FiscorMessage& FiscorMessage::number(double value) {
    if (!std::isfinite(value)) {
        spoiled_ = true;
        return *this;
    }
    // "%f" of the C locale, whatever the process's locale is.
    char digits[std::numeric_limits<double>::max_exponent10 + 32];
    // The longest double takes a sign, 309 digits, a point and 6 decimals, 317 characters in all,
    // and the buffer has 340.
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed, 6);
    if (error != std::errc()) {
        spoiled_ = true;
        return *this;
    }
    append(std::string_view(digits, static_cast<size_t>(end - digits)));
    return *this;
}

FiscorMessage& FiscorMessage::text(std::string_view value, size_t width) {
    value = value.substr(0, width);
    append(value.substr(0, value.find('\0')));
    return *this;
}

FiscorMessage& FiscorMessage::header(int32_t type, int32_t action, int32_t provider, int32_t subprovider,
                                     int32_t count) {
    return integer(type).integer(action).integer(provider).integer(subprovider).integer(count);
}

std::optional<std::string> FiscorMessage::text() const {
    if (spoiled_) return std::nullopt;
    return text_;
}

std::string status_message(int32_t provider, int32_t subprovider, double code) {
    // Code 15 for provider 1 and subprovider 2 gives 5~0~1~2~0~15.000000~; a code that is not
    // finite gives an empty text.
    return FiscorMessage().header(kStatus, 0, provider, subprovider, 0).number(code).text().value_or("");
}

std::string acknowledgement_message(int32_t provider, int32_t subprovider) {
    return FiscorMessage().header(kAcknowledgement, 0, provider, subprovider, 0).text("").text().value_or("");
}

}  // namespace tarv::tax
