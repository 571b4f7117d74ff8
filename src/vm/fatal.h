#pragma once

#include <cstdarg>
#include <string>

// Errors that a 4GL process cannot survive. All of these return: the caller must stop what it is doing and return too.

namespace tarv {

/// Tells the user, logs the state of the current process, and ends it or hands it to its debugger. What the process
/// owns stays intact until the interpreter has left it. An error during the report of another is dropped.
[[gnu::format(printf, 1, 2), gnu::cold]] void mir_fatal(const char* format, ...);
[[gnu::format(printf, 1, 0), gnu::cold]] void mir_vfatal(const char* format, va_list arguments);

/// A division by zero or an overflow.
[[gnu::cold]] void raise_float_exception();

/// A value without storage was used. It is reported when the slice ends, which is now.
[[gnu::cold]] void raise_null_pointer();

/// " (main() in object x)" for the current position; empty when no object is running.
std::string debug_position_text();

}  // namespace tarv
