// The UTC date and time of a dump field: 14 digits of hour, minute, second, day, month and year.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// Seconds since 1 January 1970 UTC; -1 for a text that is no such time, a year before 1970 or a date out of range,
/// after the log line "UTC Conversion Error".
int64_t qdm_utc_from_text(std::string_view text);

/// The 14 digits of a time; none for a time that cannot be broken down.
std::optional<std::string> qdm_utc_to_text(int64_t seconds);

}  // namespace tarv
