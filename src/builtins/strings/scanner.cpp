#include "builtins/strings/scanner.h"

#include <algorithm>
#include <utility>

#include "text/encoding.h"
#include "util/strings.h"

namespace tarv::builtins {

std::optional<std::string_view> FieldScanner::next() {
    skip_literals();
    if (format_.size() < 2) return std::nullopt;

    const char letter = format_[1];
    format_.remove_prefix(2);
    char terminator = '\0';
    if (format_.starts_with('%')) {
        terminator = ' ';
    } else if (!format_.empty()) {
        terminator = format_.front();
        format_.remove_prefix(1);
    }

    const std::string_view field = text_.substr(0, field_length(letter, terminator));
    text_.remove_prefix(field.size());
    if (text_.starts_with(terminator)) {
        text_.remove_prefix(1);
    } else if (field.empty()) {
        return std::nullopt;
    }
    return field;
}

void FieldScanner::skip_literals() {
    for (; !format_.empty() && format_.front() != '%'; format_.remove_prefix(1)) {
        text_ = trim_left(text_, format_.substr(0, 1));
    }
}

size_t FieldScanner::field_length(char letter, char terminator) const {
    const bool numeric = letter == 'd' || letter == 'f';
    bool point_allowed = letter == 'f';
    size_t length = 0;
    while (length < text_.size() && text_[length] != terminator) {
        const char c = text_[length];
        const bool of_number =
            is_digit(c) || c == '-' || to_lower(c) == 'e' || (c == '.' && std::exchange(point_allowed, false));
        if (numeric && !of_number) break;
        length += multibyte_ && is_tss_lead(c) ? kTssMultibyteSize : 1;
    }
    return std::min(length, text_.size());
}

}  // namespace tarv::builtins
