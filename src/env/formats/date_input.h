#pragma once

// Dates typed as bare digits. A field's format is an order of three of D, M, W and Y, or %Dcode[,language], which
// refers to one. With a W, the D is the day of the week.

#include <optional>
#include <string>
#include <string_view>

#include "util/calendar.h"

namespace tarv {

/// The pattern under which a %D format stands in the date section.
std::optional<std::string> date_format_pattern(std::string_view format);
std::optional<std::string> date_input_order(std::string_view format);

/// Also reads +n and -n as days from today. kNoDay for no input or an unusable format, kInvalidDay for no date.
al_daynum date_parse_with_format(std::string_view input, std::string_view format);

/// The year has four digits when `width` leaves room. Empty for no day; nothing for an unusable format.
std::optional<std::string> date_format_with_spec(al_daynum day, std::string_view format, int32_t width);

}  // namespace tarv
