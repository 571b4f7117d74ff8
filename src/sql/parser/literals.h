// The literals of the statement grammar: the values of their token texts, checked as the grammar reads them. Every
// failure is an SQLExSyntaxError with native error 302 at the line given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

/// A decimal INTEGER_LITERAL; 42I05 when it does not fit 32 bits.
int32_t sql_integer_literal_value(std::string_view text, int32_t line);
/// A REAL_LITERAL; 42I05 when the conversion overflows or underflows.
double sql_real_literal_value(std::string_view text, int32_t line);

/// The text between the first and the last byte of `quoted`, whose first byte is the quote: a quote written twice
/// is one, and a 0x9B byte comes with the three bytes after it whatever they are.
std::string sql_unquote(std::string_view quoted);
/// The escapes of an escape string, already unquoted: "\x" and two hexadecimal digits give one byte, "\" and any
/// other character that character. The result ends at its first zero byte.
std::string sql_unescape(std::string_view text);
/// The bytes of a RAW_LITERAL (X'...' or X"..."), two digits a byte; an odd last digit is the high half.
std::string sql_raw_literal_bytes(std::string_view text);

/// The day number of DATE 'y-m-d' (`quoted` with its quotes): 42I84 for another form, 42I24 for no such day.
int32_t sql_date_literal_value(std::string_view quoted, int32_t line);
/// The seconds since 1970 UTC of TIMESTAMP 'y-m-d h:m:s', read as UTC or as local time: 42I78 for another form,
/// 42I77 for a field out of range or a time that cannot be converted, 22501 for a time before 1970.
int64_t sql_timestamp_literal_value(std::string_view quoted, bool utc, int32_t line);
/// The number of INTERVAL 'n' DAY or SECOND; `text` runs from the opening quote to the end of the keyword. 42I92
/// when it is no plain number in quotes or does not fit 32 bits.
int32_t sql_interval_literal_value(std::string_view text, int32_t line);
/// The number of an enumeration constant "domain.constant" (lower case); 42I28 when the dictionary has none.
int32_t sql_enum_literal_value(std::string_view name, int32_t line);

}  // namespace tarv
