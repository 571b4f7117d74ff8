#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/calendar.h"

// Dates and times as XML writes them. Reading is lenient: a missing field is 0, and an empty text gives 0.

namespace tarv::builtins {

/// "2005-01-02T10:00:00+01:00" as seconds since 1970, UTC; 0 for a time that a long cannot hold.
int32_t xdParseDateTime(std::string_view text);
/// "2005-01-02"; kInvalidDay when there is no such day.
al_daynum xdParseDate(std::string_view text);
/// "10:00:00+01:00" as seconds since midnight, UTC.
int32_t xdParseTime(std::string_view text);

std::string date_time_text(int32_t seconds);
/// Nothing for a number that is no day.
std::optional<std::string> date_text(al_daynum day);
std::string time_text(int32_t seconds);

}  // namespace tarv::builtins
