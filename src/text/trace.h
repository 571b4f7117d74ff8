#pragma once

namespace tarv {

/// Whether the text support's trace (-dbgtss) is on.
bool text_trace_on();

/// Writes to standard error while it is.
[[gnu::format(printf, 1, 2)]] void trace_text(const char* format, ...);

}  // namespace tarv
