// The frame of a condition's dump: its name and its operands one level deeper.
#pragma once

#include <string_view>

namespace tarv {

/// `name` ("And(", ...), a new line and one level deeper, while the SQL trace is on.
void trace_open(std::string_view name);
/// One level back, ")" and a new line, while the SQL trace is on.
void trace_close();
/// Whether the SQL trace is on.
bool trace_on();

}  // namespace tarv
