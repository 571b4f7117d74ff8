#include "ipc/socket_start.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/exit_functions.h"
#include "env/system/startup.h"
#include "env/users/user_record.h"
#include "ipc/host.h"
#include "ipc/login_client.h"
#include "ipc/login_request.h"
#include "ipc/remote_info.h"
#include "ipc/rexec.h"
#include "ipc/server_start.h"
#include "ipc/sock_client.h"
#include "ipc/socket_channel.h"
#include "ipc/sspi_login.h"
#include "platform/file.h"
#include "platform/host_address.h"
#include "platform/process.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";
constexpr size_t kAddressArgument = 3;
constexpr size_t kPortArgument = 4;
constexpr uint16_t kRexecPort = 512;
constexpr size_t kAnswerRoom = 1023;

std::string& server_path() {
    static std::string path;
    return path;
}

std::string client_identification() {
    const std::string& pset = al_get_pset();
    return pset.empty() ? std::string() : "<" + pset + ">";
}

/// The started program's connection; empty when it ended first, or when waiting failed. Connections that the program
/// does not hold itself are turned away.
platform::Descriptor accept_from(const ipc_server_info& server, int listener, const platform::ChildProcess& child) {
    while (true) {
        std::array watches{platform::Watch{listener}, platform::Watch{child.exit_descriptor()}};
        if (const auto ready = platform::wait_for_any(watches, {}); !ready) {
            if (ready.error().number == EINTR) continue;
            log_mesg(kArea, 0, "accept() failed: error %d", ready.error().number);
            log_mesg(kArea, 0, "SockAccept for '%s' failed (error %d)", server.name.c_str(), ready.error().number);
            return {};
        }
        if (watches[0].ready) {
            platform::Descriptor socket = sock_accept(listener);
            if (!socket) {
                log_mesg(kArea, 0, "SockAccept for '%s' failed (error %d)", server.name.c_str(), errno);
                return {};
            }
            if (platform::tcp_peer_held_by(socket.number(), child.id())) return socket;
            log_mesg(kArea, kLogWarning, "A connection to '%s' that process %d does not hold was refused",
                     server.name.c_str(), child.id());
            continue;
        }
        if (watches[1].ready) {
            log_mesg(kArea, 0, "Started process (%s) stopped without connecting to its socket", server.path.c_str());
            return {};
        }
    }
}

std::optional<StreamPair> start_local(const ipc_server_info& server, std::vector<std::string> args) {
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 0}, 1);
    if (!listener) {
        log_mesg(kArea, 0, "ls_attach: ListenUnique failed: error %d", listener.error().number);
        return std::nullopt;
    }
    const platform::Result<platform::SocketAddress> local = platform::local_address_of(listener->number());
    if (!local) {
        log_mesg(kArea, 0, "ls_attach: ListenUnique failed: error %d", local.error().number);
        return std::nullopt;
    }
    args.insert(args.begin() + 3, {"127.0.0.1", std::to_string(local->port)});

    platform::Command command;
    command.program = server.path;
    command.name = formatted("%s+(%s:%s/LSOCKET%s)", server.name.c_str(), user_record().name.c_str(), args[1].c_str(),
                             client_identification().c_str());
    command.arguments.assign(args.begin() + 1, args.end());
    // Only the child is told: this process keeps its own process set.
    command.variables.push_back("PROCESS_SET_INFO=" + command.name);
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    if (!child) {
        log_mesg(kArea, 0, "CreateProcess for '%s' failed (error %d)", server.path.c_str(), child.error().number);
        return std::nullopt;
    }
    platform::Descriptor socket = accept_from(server, listener->number(), *child);
    if (!socket) return std::nullopt;
    // A request and its answer are small writes that must not wait for each other's acknowledgement.
    sock_set_options(socket.number(), kSockNoDelay);
    return ipc_new_connection(server.flags, std::make_unique<SocketChannel>(server.flags, std::move(socket),
                                                                            platform::Descriptor(), std::move(*child)));
}

/// Who logs on where, for a remote start.
struct Logon {
    ipc_remote_info info;
    std::string user;
    std::optional<std::string> ticket;  // from the program's source of single sign-on tickets
};

std::optional<Logon> logon_for(const ipc_server_info& server) {
    Logon logon;
    if (!server.user.empty()) {
        logon.info.host = server.host;
        logon.info.os_user = server.user;
        logon.info.password = server.password;
        logon.info.environment = server.environment;
        logon.user = server.user;
        return logon;
    }
    std::optional<ipc_remote_info> info = ipc_read_remote_info(server.host);
    if (!info) {
        log_mesg(kArea, 0, "remote info user '%s' unknown\n", user_record().name.c_str());
        return std::nullopt;
    }
    logon.info = std::move(*info);
    logon.user = logon.info.account.empty() ? logon.info.os_user : logon.info.account;
    if (logon.info.proxy_ticket) {
        std::string error;
        logon.ticket = logon.info.proxy_ticket(error);
        if (!logon.ticket) {
            const std::string text = formatted("Failed to get a ProxyTicket; %s", error.c_str());
            log_mesg(kArea, 0, "%s", text.c_str());
            bl_set_last_message(text);
            ipc_set_connect_error_text(error);
            ipc_set_error_class(IpcErrorClass::remote_start);
            return std::nullopt;
        }
    }
    return logon;
}

uint16_t rexec_port() {
    if (std::optional<uint16_t> port = sock_get_service_port("TarvRexec")) return *port;
    if (std::optional<uint16_t> port = sock_get_service_port("exec")) return *port;
    return kRexecPort;
}

/// Over the login daemon's protocol: with the single sign-on ticket when one was had, else with the password.
platform::Descriptor login_start(const Logon& logon, const std::string& host) {
    const std::string& secret = logon.ticket ? *logon.ticket : logon.info.password;
    const int action = logon.ticket ? kLoginSsoStart : kLoginStart;
    int16_t status = 0;
    std::string message;
    const int socket = tarvlogin(host, std::atoi(logon.info.port.c_str()), logon.user, secret, action,
                                 logon.info.environment, status, message, kLoginMessageRoom);
    if (socket < 0) {
        log_mesg(kArea, 0,
                 "Error %d (%s): tarvlogin failed on host '%s' username '%s'. Failure executing strovi binary in "
                 "'%s'.\n",
                 status, message.c_str(), host.c_str(), logon.user.c_str(), logon.info.environment.c_str());
        ipc_set_connect_error_text(message);
        return {};
    }
    return platform::Descriptor(socket);
}

/// Without a password: the daemon takes this process's Kerberos identity.
platform::Descriptor sspi_start(const Logon& logon, const std::string& host, const std::string& boot) {
    int status = 0;
    std::string message;
    platform::Descriptor socket = sspi_login(host, std::atoi(logon.info.port.c_str()), boot, status, message);
    if (!socket) {
        log_mesg(kArea, 0, "Error %d (%s): sspilogin failed on host '%s'. Failure executing strovi binary in '%s'.\n",
                 status, message.c_str(), host.c_str(), logon.info.environment.c_str());
        ipc_set_error_class(status == kSspiSecurityFailure ? IpcErrorClass::remote_start : IpcErrorClass::unknown_host);
        ipc_set_connect_error_text(message);
    }
    return socket;
}

platform::Descriptor log_on(const ipc_server_info& server, Logon& logon, std::string& host, const std::string& boot) {
    switch (logon.info.protocol) {
        case RemoteProtocol::login: return login_start(logon, host);
        case RemoteProtocol::sspi: return sspi_start(logon, host, boot);
        default: break;
    }
    const uint16_t port = rexec_port();
    const std::string command = boot + al_version_text();
    platform::Descriptor socket = rexec_start(host, network_order(port), logon.user, logon.info.password, command);
    if (!socket) {
        if (ipc_get_error_class() == IpcErrorClass::none) {
            ipc_set_error_class(platform::address_of_host(server.host) ? IpcErrorClass::remote_start
                                                                       : IpcErrorClass::unknown_host);
        }
        log_mesg(kArea, 0, "rexec failed on host '%s' port %d, username '%s'. Failure executing '%s' in QRV '%s'\n",
                 host.c_str(), port, logon.user.c_str(), command.c_str(), logon.info.environment.c_str());
    }
    return socket;
}

/// A text and its NUL, of at most kAnswerRoom characters; what is longer is refused as a whole.
std::optional<std::string> read_answer(al_stream& input) {
    std::string text;
    if (!input.read_until('\0', text, kAnswerRoom)) return std::nullopt;
    return text;
}

[[noreturn]] void ipc_remote_start_failed(const std::string& user, const ipc_server_info& server,
                                          const std::string& environment, const std::string& boot) {
    log_mesg(kArea, 0, "boot failed of user '%s' remote user '%s' server '%s!%s' qrv '%s' boot '%s'\n",
             user_record().name.c_str(), user.c_str(), server.host.c_str(), server.name.c_str(), environment.c_str(),
             boot.c_str());
    al_call_registered();
    std::exit(EXIT_FAILURE);
}

std::optional<StreamPair> start_remote(const ipc_server_info& server, std::vector<std::string> args,
                                       std::span<const std::string> extra) {
    std::optional<Logon> logon = logon_for(server);
    if (!logon) return std::nullopt;
    const std::string boot =
        formatted("%s/bin/%s", logon->info.environment.c_str(), al_getenv("STROVI").value_or("strovi").c_str());
    std::string host = server.host;
    platform::Descriptor socket = log_on(server, *logon, host, boot);
    if (!socket) return std::nullopt;

    const std::string hop = host + "!" + server.name;
    if (ipc_path_has_hop(server_path(), hop)) {
        log_mesg(kArea, 0, "\nLoop detected at path '%s' server '%s'\n", server_path().c_str(), hop.c_str());
        ipc_set_error_class(IpcErrorClass::unknown_server);
        return std::nullopt;
    }
    const std::string& product_user = user_record().name;
    args.insert(args.end() - static_cast<ptrdiff_t>(extra.size()),
                {logon->info.environment, product_user, logon->user, logon->info.set_user ? "1" : "0",
                 logon->info.inherit_logon ? "1" : "0",
                 formatted("%s%s@%s:%d/SOCKET%s", product_user.c_str(),
                           logon->user != product_user ? ("[" + logon->user + "]").c_str() : "",
                           ipc_get_computer_name().c_str(), platform::process_id(), client_identification().c_str())});
    sock_set_options(socket.number(), kSockNoDelay);

    ipc_server_info connected = server;
    StreamPair streams =
        ipc_new_connection(server.flags, std::make_unique<SocketChannel>(server.flags, std::move(socket)));
    ipc_connection_of(*streams.input)->remote_host = host;
    const std::string environment = logon->info.environment, user = logon->user;
    ipc_set_loss_handler(*streams.input,
                         [=](al_stream*) { ipc_remote_start_failed(user, connected, environment, boot); });

    al_stream& output = *streams.output;
    if (al_getenv("STROVI_DEBUG")) sputstring(output, "debug");
    sputstring(output, std::to_string(args.size()));
    for (auto text = args.rbegin(); text != args.rend(); ++text) sputstring(output, *text);
    sflush(output);

    ipc_ignore_loss(*streams.input, true);
    std::optional<std::string> answer = read_answer(*streams.input);
    ipc_ignore_loss(*streams.input, false);
    if (answer != "strovi oke") {
        log_mesg(kArea, 0, "received from strovi: '%s'\n", answer.value_or("").c_str());
        ipc_set_loss_handler(*streams.input, {});
        ipc_set_error_class(IpcErrorClass::bad_answer);
        return std::nullopt;
    }
    answer = read_answer(*streams.input);
    if (answer != "server oke") {
        log_mesg(kArea, 0, "received from server: '%s'\n", answer.value_or("").c_str());
        ipc_set_loss_handler(*streams.input, {});
        ipc_set_error_class(IpcErrorClass::bad_answer);
        return std::nullopt;
    }
    const std::string path = server_path().empty() ? hop : server_path() + "," + hop;
    sputstring(output, path);
    sflush(output);
    ipc_set_loss_handler(*streams.input, {});
    ipc_note_remote_host(*streams.input);
    return streams;
}

const char* argument_at(std::span<char* const> args, size_t index) {
    return index < args.size() ? args[index] : "";
}

int number_at(std::span<char* const> args, size_t index) {
    return index < args.size() ? parse_integer<int>(args[index]).value_or(-1) : -1;
}

}  // namespace

std::optional<StreamPair> ipc_sock_start(const ipc_server_info& server, std::span<const std::string> arguments) {
    errno = 0;
    ipc_set_error_class(IpcErrorClass::none);
    ipc_set_connect_error_text({});
    std::vector<std::string> args = {server.name, std::to_string(platform::process_id()), std::to_string(server.flags)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    if (server.flags & kIpcRemote) return start_remote(server, std::move(args), arguments);
    return start_local(server, std::move(args));
}

StreamPair ipc_sock_attach(std::span<char* const> args, uint32_t flags) {
    const int32_t client_pid = number_at(args, 1);
    if (flags & kIpcLocal) {
        const std::string address = kAddressArgument < args.size() ? args[kAddressArgument] : "";
        const int port = number_at(args, kPortArgument);
        platform::Descriptor socket = ConnectUniqueSocket(address, port, kSockNoDelay, kNoTimeout);
        if (!socket) {
            log_mesg(kArea, 0, "Could not connect to unique socket (address '%s', port %d): error %d", address.c_str(),
                     port, errno);
            al_call_registered();
            std::exit(EXIT_FAILURE);
        }
        // The port might have been given to us by another process than the client that we were started for. The
        // client holds its listener until it has accepted us, and then the accepted socket: asked in this order, one
        // of the two is found.
        if (!platform::tcp_listener_held_by(socket.number(), client_pid) &&
            !platform::tcp_peer_held_by(socket.number(), client_pid)) {
            log_mesg(kArea, 0, "The socket at port %d is not held by the client, process %d", port, client_pid);
            al_call_registered();
            std::exit(EXIT_FAILURE);
        }
        StreamPair streams = ipc_fd_connection(flags, std::move(socket));
        ipc_connection_of(*streams.input)->peer_pid = client_pid;
        ipc_note_remote_host(*streams.input);
        return streams;
    }
    // Inherited from the boot program, by number.
    const int read_number = number_at(args, kAddressArgument), write_number = number_at(args, kPortArgument);
    // What this server starts in turn does not get the client's socket; a handle that is not open is refused here.
    if (read_number < 0 || write_number < 0 || !platform::set_inheritable(read_number, false) ||
        !platform::set_inheritable(write_number, false)) {
        log_mesg(kArea, 0, "Invalid inherited socket handles (read '%s', write '%s')",
                 argument_at(args, kAddressArgument), argument_at(args, kPortArgument));
        al_call_registered();
        std::exit(EXIT_FAILURE);
    }
    platform::Descriptor read_socket(read_number);
    platform::Descriptor write_socket(write_number == read_socket.number() ? -1 : write_number);
    sock_set_options(read_socket.number(), kSockNoDelay | kSockKeepAlive);
    StreamPair streams = ipc_fd_connection(flags, std::move(read_socket), std::move(write_socket));
    ipc_connection_of(*streams.input)->peer_pid = client_pid;
    ipc_note_remote_host(*streams.input);
    sputstring(*streams.output, "server oke");
    sflush(*streams.output);
    std::string path;
    if (streams.input->read_until('\0', path, kAnswerRoom) && !path.empty()) server_path() = path;
    return streams;
}

const std::string& ipc_server_path() {
    return server_path();
}

void ipc_set_server_path(std::string path) {
    server_path() = std::move(path);
}

bool ipc_path_has_hop(std::string_view path, std::string_view hop) {
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(',', start), path.size());
        if (path.substr(start, end - start) == hop) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace tarv
