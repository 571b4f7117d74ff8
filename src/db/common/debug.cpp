/*
 * Tests the flag in qdm_debug before touching the variable arguments, so a trace that is off
 * formats nothing.
 */
#include "db/common/debug.h"

#include <cstdarg>
#include <cstdio>

namespace tarv {

void qdm_trace(QdmDebugFlag flag, const char* format, ...) {
    if (!qdm_debugging(flag)) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

}  // namespace tarv
