// Attribute values between the directory's texts and the layer's element values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/state.h"

namespace tarv::directory {

/// Nothing when the text is not a value of that element type; type 0 keeps no values.
/// `utc_time`: a time of the UTC time syntax, with a year of two digits; else a generalized time.
std::optional<Value> value_from_directory(int32_t type, std::string_view text, bool utc_time = false);
std::string value_to_directory(int32_t type, const Value& value, bool utc_time = false);

/// A generalized time such as "20010304050607Z", or with `utc_time` a UTC time such as "010304050607Z".
std::optional<DirTime> parse_directory_time(std::string_view text, bool utc_time = false);
std::string format_directory_time(const DirTime& time, bool utc_time = false);

}  // namespace tarv::directory
