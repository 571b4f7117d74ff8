/*
 * Keeps a single message for the whole process, formatted at once, so a caller must read it before
 * the next capture replaces it.
 */
#include "env/log/captured_message.h"

#include "util/strings.h"

namespace tarv {
namespace {

CapturedMessage captured;

}  // namespace

void al_capture_message(LogArea area, uint32_t flags, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    captured = {area.file, area.line, area.word, flags, vformatted(format, arguments)};
    va_end(arguments);
}

const CapturedMessage& al_get_captured_message() {
    return captured;
}

}  // namespace tarv
