#include "db/client/client.h"

#include <cstdarg>
#include <new>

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

int32_t c_error_text_add(bool log, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string line = vformatted(format, arguments).substr(0, kMaxErrorLine);
    va_end(arguments);
    const std::string_view ending = line.ends_with('\n') ? "" : "\n";
    std::string& text = c_error_text();
    try {
        text.reserve(text.size() + line.size() + ending.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    text.append(line).append(ending);
    if (log) log_mesg("domain_check", 0, "%s", line.c_str());
    return static_cast<int32_t>(line.size() + ending.size());
}

}  // namespace tarv
