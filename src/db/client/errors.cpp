#include "db/client/client.h"

#include <cstdarg>

#include "db/client/failures.h"
#include "db/client/state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxErrorLine = 3071;

[[gnu::format(printf, 3, 0)]] void log_failure(int32_t error, LogArea area, const char* format, va_list arguments) {
    const LoggingFailure logging(error);
    log_vmesg(area, 0, format, arguments);
}

}  // namespace

int qdm_fail(int32_t error, LogArea area, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log_failure(error, area, format, arguments);
    va_end(arguments);
    return qdm_fail(error);
}

DbFailure c_failure(int32_t error, LogArea area, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log_failure(error, area, format, arguments);
    va_end(arguments);
    return DbFailure{error};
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
