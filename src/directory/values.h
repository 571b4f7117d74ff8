// Attribute values between the directory's texts and the layer's element values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/state.h"

namespace tarv::directory {

/// Nothing when the text is not a value of that element type; type 0 keeps no values.
std::optional<Value> value_from_directory(int32_t type, std::string_view text);
std::string value_to_directory(int32_t type, const Value& value);

/// A generalized or UTC time, such as "20010304050607Z".
std::optional<DirTime> parse_directory_time(std::string_view text);
std::string format_directory_time(const DirTime& time);

}  // namespace tarv::directory
