#pragma once

// The runtime's own log file, which takes the place of its standard output and standard error.

#include <string>

namespace tarv {

/// vekta.<process id> in the trace directory, unless an option has named the file.
void choose_log_file();

/// Redirects the two streams, once the file has a name. Only the first such call acts.
void close_stdinouterr();

/// Unless -keeplog was given.
void remove_empty_log_file();

/// Writes `line` where standard error went before the streams were redirected to the file of `choose_log_file`, for
/// whoever started the runtime: nothing when they were not, or went where an option said, as that is then read.
void tell_starter(const std::string& line);

}  // namespace tarv
