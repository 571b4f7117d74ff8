#pragma once

// The runtime's own log file, which takes the place of its standard output and standard error.

namespace tarv {

/// vekta.<process id> in the trace directory, unless an option has named the file.
void choose_log_file();

/// Redirects the two streams, once the file has a name. Only the first such call acts.
void close_stdinouterr();

/// Unless -keeplog was given.
void remove_empty_log_file();

}  // namespace tarv
