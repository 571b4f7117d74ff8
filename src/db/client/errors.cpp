#include "db/client/client.h"

#include <cstdarg>

#include "db/client/state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxErrorLine = 3071;

}  // namespace

int qdm_fail(int32_t error, LogArea area, const char* format, ...) {
    qdm_errno = error;
    va_list arguments;
    va_start(arguments, format);
    log_vmesg(area, 0, format, arguments);
    va_end(arguments);
    return qdm_fail(error);
}

std::string& c_error_text() {
    return client_state().error_text;
}

void c_error_text_add(bool log, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string line = vformatted(format, arguments).substr(0, kMaxErrorLine);
    va_end(arguments);
    c_error_text() += line.ends_with('\n') ? line : line + '\n';
    if (log) log_mesg("domain_check", 0, "%s", line.c_str());
}

}  // namespace tarv
