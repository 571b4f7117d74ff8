#pragma once

namespace tarv {

struct mir_process;

/// Writes a line of the runtime's trace, on the general channel. The text brings its own newline.
[[gnu::format(printf, 1, 2)]] void trace_print(const char* format, ...);

/// Writes the information block of a process: its state, objects, tables, variables and stack.
void process_info(mir_process& process);

/// The blocks of all processes that have not ended, and the current one's screen.
void process_list_dump();

}  // namespace tarv
