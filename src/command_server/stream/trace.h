// The command server's trace file, one per process. Messages for the operator go to standard error instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarv {

/// Opens the trace for appending, unbuffered. "Error: Cannot open file '%s' (errno=%d)" on standard error and no
/// tracing when it cannot be opened.
void hollin_open_trace(const std::string& path);
void hollin_close_trace();
bool hollin_tracing();

/// Writes to the trace file when one is open, else nothing.
void hollin_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Bytes as the trace shows the contents of items: 32 to 126 as they are, any other as "\xx".
void hollin_trace_bytes(std::string_view bytes);

}  // namespace tarv
