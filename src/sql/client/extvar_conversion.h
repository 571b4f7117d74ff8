// How a fetched value reaches a 4GL variable: encoded as in a row of the runtime, element after element, in the
// column type of the variable's side (db/common/column_type.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/common/column_type.h"

namespace tarv {

class SQLValueStore;

/// Appends the `elements` values of `value` (the elements of an array value when `elements` is above 1) to `out`
/// as `type` of `size` bytes each. A value that the type cannot hold raises SQLException: "22003" for a number out
/// of range, "22001" for a text or raw value longer than the size, "22026" for a raw value shorter than it, "23000"
/// for a multi-language value whose language is not a data language. NULL gives zeros, blanks or zero bytes.
void sql_convert_to_extvar(int32_t type, int32_t size, int32_t elements, const SQLValueStore& value, std::string& out);

/// The number that sql_convert_to_extvar() encodes for one value of an integer type, with the same checks.
int32_t sql_extvar_integer(ColumnType type, const SQLValueStore& value);
/// Likewise for one value of QDM_DOUBLE.
double sql_extvar_double(const SQLValueStore& value);
/// Likewise the bytes of one value of QDM_STRING or QDM_MBSTRING: the value's own when they fit the size, else
/// the value padded in `room`. The result lives as long as `value` and `room` stay as they are.
std::string_view sql_extvar_text(int32_t size, const SQLValueStore& value, std::string& room);

/// The byte size of a text column's elements when the SQL engine counts characters: the byte length of the longest
/// element (no limit when one has the length -1), at most `column_size` times the bytes of a character in memory.
int32_t sql_extvar_text_size(int32_t column_size, int32_t elements, const SQLValueStore& value);

}  // namespace tarv
