// Typed values on the command stream: the value items of result rows, the type letters of Describe, and the
// parameter texts of Execute turned into what a statement binds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

class Output;
class SQLValueStore;

/// One value item. `local_time`: time stamps go out as local wall-clock seconds. An `SQLException` ("42I24", 205)
/// for a date number outside 1-1-1 to 31-12-9999, before anything of the item is written.
void hollin_write_value(Output& output, const SQLValueStore& value, bool local_time);
/// The type letters of a type code; none for a type that has none.
void hollin_write_type(Output& output, int32_t type);

/// The leading decimal integer of a text, 0 when there is none; beyond 32 bits, the nearest that fits.
int32_t hollin_leading_integer(std::string_view text);
/// The day number of "yyyy-mm-dd" after any leading characters that are not digits; an `SQLException` ("42I24",
/// 205, "Invalid date value '...'") for a date that does not exist.
int32_t hollin_date_parameter(std::string_view text);
/// The seconds since 1970 of "yyyy-mm-dd hh:mm:ss", in UTC or, with `local_time`, as local wall-clock time;
/// "42I78" for a time outside 1970 to 19-1-2038 03:14:07 UTC, "42I77" when the local time does not convert.
int64_t hollin_timestamp_parameter(std::string_view text, bool local_time);
/// The bytes of hexadecimal digits, an odd last digit filling the high half of a last byte; an `SQLException`
/// ("22000", 205) for a character that is no digit.
std::string hollin_raw_parameter(std::string_view text);

}  // namespace tarv
