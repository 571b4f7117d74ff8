#include "ipc/server_start.h"

#include <algorithm>
#include <cerrno>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "ipc/combo.h"
#include "ipc/pipe.h"
#include "ipc/socket_start.h"
#include "ipc/wait.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";
constexpr size_t kFlagsArgument = 2;
constexpr size_t kConnectionArguments = 4;

IpcErrorClass last_error_class = IpcErrorClass::none;

std::string& connect_error_text() {
    static std::string text;
    return text;
}
bool serving = false;

uint32_t flags_in(std::span<char* const> args) {
    return args.size() > kFlagsArgument ? parse_integer<uint32_t>(args[kFlagsArgument]).value_or(0) : kIpcInProcess;
}

std::nullopt_t refuse_protocol(const std::string& name, uint32_t flags) {
    log_mesg(kArea, 0, "%s: Protocol -%o- not supported", name.c_str(), flags);
    return std::nullopt;
}

}  // namespace

std::optional<StreamPair> ipc_start_server(std::string_view name, ServerPlacement placement,
                                           std::span<const std::string> arguments) {
    std::optional<ipc_server_info> server = ipc_read_server_info(name, placement);
    if (!server) {
        log_mesg(kArea, 0, "cannot get the hostname of the server");
        ipc_set_error_class(IpcErrorClass::unknown_server);
        return std::nullopt;
    }
    server->flags |= kIpcClient;

    if ((server->flags & kIpcLocal) && !(server->flags & kIpcInProcess)) {
        if (!platform::file_exists(server->path)) {
            log_mesg(kArea, 0, "%s path '%s' not executable", server->name.c_str(), server->path.c_str());
            return std::nullopt;
        }
        set_system_vars_defaults();
    }
    if (IpcSelectEnabled() && (server->flags & kIpcPipe)) server->flags ^= kIpcPipe | kIpcSocket;

    switch (server->flags & kIpcProtocolMask) {
        case kIpcPipe: return ipc_pipe_start(*server, arguments);
        case kIpcSocket: return ipc_sock_start(*server, arguments);
        case kIpcInProcess: return ipc_combo_bind(*server);
        default: return refuse_protocol(server->name, server->flags);
    }
}

std::optional<StreamPair> ipc_server_init(std::span<char* const> args) {
    serving = true;
    // The file-creation mask stays as the starting user's settings made it: a mask of 0 would leave what the server
    // creates open to every user's writing.
    errno = 0;
    const uint32_t flags = (flags_in(args) & ~kIpcClient) | kIpcServer;
    switch (flags & kIpcProtocolMask) {
        case kIpcPipe: return ipc_pipe_attach(args, flags);
        case kIpcSocket: return ipc_sock_attach(args, flags);
        case kIpcInProcess: return ipc_combo_connection(flags);
        default: return refuse_protocol({}, flags);
    }
}

bool ipc_args_name_connection(std::span<char* const> args) {
    const uint32_t protocol = flags_in(args) & kIpcProtocolMask;
    return args.size() >= kConnectionArguments + 1 && (protocol == kIpcPipe || protocol == kIpcSocket);
}

bool ipc_is_serving() {
    return serving;
}

std::span<char* const> ipc_skip_args(std::span<char* const> args, size_t otherwise) {
    const uint32_t protocol = flags_in(args) & (kIpcSocket | kIpcPipe);
    const size_t skipped = protocol == kIpcSocket || protocol == kIpcPipe ? kConnectionArguments : otherwise;
    return args.subspan(std::min(skipped, args.size()));
}

void ipc_set_error_class(IpcErrorClass error_class) {
    last_error_class = error_class;
}

IpcErrorClass ipc_get_error_class() {
    return last_error_class;
}

const std::string& ipc_connect_error_text() {
    return connect_error_text();
}

void ipc_set_connect_error_text(std::string text) {
    connect_error_text() = std::move(text);
}

}  // namespace tarv
