#pragma once

#include <string>
#include <string_view>

#include "driver/common/value_type.h"

// Values as the driver log shows them. Long texts are cut.

namespace tarv::driver {

/// A value as it lies in a row image; `value` has its full size. Empty for an unknown type.
std::string dbs_format_value(std::string_view value, ValueType type);

/// A value in the machine's own form: an int32_t, a double, a text ended by a NUL, or `length` raw bytes.
std::string dbs_format_native_value(const void* value, ValueType type, size_t length);

/// The text between quotes, and a mark when it was cut.
std::string dbs_format_quoted(std::string_view text, ValueType type);

/// With every NUL written as "\0".
std::string dbs_format_escaped(std::string_view text);

/// The same for multibyte text, whose damaged characters are shown in hexadecimal.
std::string dbs_format_raw(std::string_view text);

std::string dbs_format_hex(std::string_view bytes);

}  // namespace tarv::driver
