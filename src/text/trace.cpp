/*
 * Prints formatted debug output when the user's debug level has the text bit set.
 */
#include "text/trace.h"

#include <cstdarg>
#include <cstdio>

#include "env/log/diagnostics.h"
#include "env/users/user_record.h"

namespace tarv {

bool text_trace_on() {
    return (user_record().debug_level & kTraceText) != 0;
}

void trace_text(const char* format, ...) {
    // Checked on every call, before the arguments are read.
    if (!text_trace_on()) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

}  // namespace tarv
