#include "programs/valmord/reply.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "env/log/log.h"
#include "ipc/login_request.h"

namespace tarv {
namespace {

[[gnu::format(printf, 3, 0)]] int reply_with(logind_request& request, int16_t status, const char* format,
                                             va_list arguments) {
    std::optional<std::string> text;
    if (format) {
        char formatted[kMaxReplyText + 1];
        std::vsnprintf(formatted, sizeof formatted, format, arguments);
        text = formatted;
    }
    const std::string bytes = logind_reply_bytes(request.protocol, status, text);
    if (bytes.empty()) return 0;
    const int32_t receive_timeout = std::exchange(request.connection.timeout, request.send_timeout);
    const int sent = bl_send_bytes(request.connection, bytes);
    request.connection.timeout = receive_timeout;
    if (sent < 0 && request.protocol == LoginProtocolId::rexec)
        log_mesg("RexecProtocol", 0, "Failed to send client notification, error %d", errno);
    return sent;
}

}  // namespace

int logind_reply_status(logind_request& request, int16_t status, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = reply_with(request, status, format, arguments);
    va_end(arguments);
    return result;
}

int logind_reply(logind_request& request, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = reply_with(request, kLoginFailed, format, arguments);
    va_end(arguments);
    return result;
}

}  // namespace tarv
