#include "platform/local_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>

#include "platform/account.h"
#include "platform/system_calls.h"

namespace tarv::platform {
namespace {

using AddressCall = int (SystemCalls::*)(int, const sockaddr*, socklen_t);

/// A new non-blocking socket on which bind or connect succeeded with `name`, in the abstract name space.
Result<Descriptor> addressed_socket(std::string_view name, SocketKind kind, AddressCall call) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return Error{ENAMETOOLONG};
    name.copy(address.sun_path + 1, name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    const int type = kind == SocketKind::bytes ? SOCK_STREAM : SOCK_SEQPACKET;
    Result<Descriptor> socket = Descriptor::of(system_calls().socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket && (system_calls().*call)(socket->number(), reinterpret_cast<sockaddr*>(&address), length) < 0)
        return Error::last();
    return socket;
}

Result<size_t> receive(int socket, std::span<char> buffer, int flags) {
    const ssize_t count =
        uninterrupted([&] { return system_calls().recv(socket, buffer.data(), buffer.size(), flags); });
    if (count < 0) return Error::last();
    return static_cast<size_t>(count);
}

}  // namespace

Result<Descriptor> listen_locally(std::string_view name, SocketKind kind) {
    Result<Descriptor> socket = addressed_socket(name, kind, &SystemCalls::bind);
    if (socket && system_calls().listen(socket->number(), SOMAXCONN) < 0) return Error::last();
    return socket;
}

Result<Descriptor> accept_connection(int listener) {
    return Descriptor::of(
        uninterrupted([&] { return system_calls().accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }));
}

Result<Descriptor> connect_locally(std::string_view name, SocketKind kind) {
    Result<Descriptor> socket = addressed_socket(name, kind, &SystemCalls::connect);
    if (socket && system_calls().fcntl(socket->number(), F_SETFL, 0) < 0) return Error::last();
    return socket;
}

Result<Peer> peer_of(int socket) {
    ucred credentials;
    socklen_t size = sizeof credentials;
    if (system_calls().getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) < 0) return Error::last();
    return Peer{credentials.pid, credentials.uid};
}

bool peer_is_trusted(int socket) {
    const Result<Peer> peer = peer_of(socket);
    return peer && (peer->user_id == 0 || peer->user_id == current_user_id());
}

Status send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count =
            uninterrupted([&] { return system_calls().send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (count < 0) return Error::last();
        bytes.remove_prefix(count);
    }
    return {};
}

Result<size_t> receive_some(int socket, std::span<char> buffer) {
    return receive(socket, buffer, 0);
}

Result<size_t> receive_now(int socket, std::span<char> buffer) {
    return receive(socket, buffer, MSG_DONTWAIT);
}

Result<size_t> receive_message(int socket, std::span<char> buffer) {
    return receive(socket, buffer, MSG_TRUNC);
}

bool has_input(int socket) {
    char first;
    return receive(socket, {&first, 1}, MSG_PEEK | MSG_DONTWAIT).value_or(0) > 0;
}

Status shut_down(int socket) {
    return Status::of(system_calls().shutdown(socket, SHUT_RDWR));
}

Status limit_send_time(int socket, int seconds) {
    const timeval limit{.tv_sec = seconds, .tv_usec = 0};
    return Status::of(system_calls().setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit));
}

}  // namespace tarv::platform
