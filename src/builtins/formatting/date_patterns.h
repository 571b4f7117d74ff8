#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "builtins/formatting/fields.h"
#include "env/formats/formats.h"
#include "util/calendar.h"

// The patterns of %D, %u and %U, such as "%d %H %Y" and "%02H%x%02m".

namespace tarv::builtins {

struct DatePattern {
    std::string text;
    char language;
};

/// Takes from the front of `format` a pattern in parentheses, or the code and language of one in a section of the
/// format tables. Nothing when they do not have it.
std::optional<DatePattern> sprintf_date(std::string_view& format, FormatSection section);

/// Writes nothing for a day below 1.
void sprintf_format_date(FormattedText& out, al_daynum day, const DatePattern& pattern);
/// The local time of day.
void sprintf_numeric(FormattedText& out, int64_t utc, std::string_view pattern);

}  // namespace tarv::builtins
