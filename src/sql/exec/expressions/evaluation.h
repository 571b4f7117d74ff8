#pragma once

// What the value expressions share while they evaluate: the NULL test, the reading of numbers, the checked
// conversion of a double into an integer target, and the trace texts that only a switched-on trace writes.

#include <cstdint>
#include <string_view>

#include "sql/exec/tree_lists.h"

namespace tarv {

class SQLValueStore;
struct ColumnDescriptor;

/// The native error of the conversion errors "42I91" of the functions.
inline constexpr int32_t kConversionErrorNative = 318;

/// NULL is the null flag of a value that is not an ARRAY: an ARRAY is never NULL as a whole.
bool sql_value_is_null(const SQLValueStore& value);

/// A REAL's double, a TIMESTAMP's or INTERVAL SECONDS's 64-bit count, or the 32-bit number of the other types.
double sql_value_as_double(const SQLValueStore& value);

/// The bytes of a STRING, RAW or BLOB, or the text of an ML STRING.
std::string_view sql_value_bytes(const SQLValueStore& value);

/// The five-character language code in the header of an ML STRING.
std::string_view sql_value_language_code(const SQLValueStore& value);

/// A descriptor with the empty name, which it does not own.
ColumnDescriptor sql_expression_descriptor(int32_t type, int32_t length, int32_t depth, bool multibyte,
                                           int32_t nullable, int32_t length_kind);

/// Whether one of the inclusive ranges holds the column.
bool sql_column_in_ranges(int32_t column, const SQLColumnRanges& ranges);

/// Writes to the SQL trace while it is switched on.
void sql_trace(std::string_view text);
void sql_trace_int(int64_t value);
void sql_trace_new_line();
void sql_trace_indent();
void sql_trace_unindent();

}  // namespace tarv
