#include "expr/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "env/log/diagnostics.h"
#include "env/users/user_record.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxMessageLength = 2047;

constinit ExprLogHook log_hook = nullptr;

}  // namespace

int32_t& expr_err() {
    static constinit int32_t flag = 0;
    return flag;
}

bool expression_trace_on() {
    return (user_record().debug_level & kTraceExpressions) != 0;
}

void yy_log(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string message = vformatted(format, arguments).substr(0, kMaxMessageLength);
    va_end(arguments);

    if (expression_trace_on()) std::fprintf(stderr, "YY: %s\n", message.c_str());
    if (log_hook != nullptr) {
        log_hook(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

ExprLogHook yy_set_log_hook(ExprLogHook hook) {
    return std::exchange(log_hook, hook);
}

}  // namespace tarv
