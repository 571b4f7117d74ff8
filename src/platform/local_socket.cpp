#include "platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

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

Result<size_t> peek_now(int socket, std::span<char> buffer) {
    return receive(socket, buffer, MSG_PEEK | MSG_DONTWAIT);
}

Result<size_t> receive_message(int socket, std::span<char> buffer) {
    return receive(socket, buffer, MSG_TRUNC);
}

bool has_input(int socket) {
    char first;
    const Result<size_t> peeked = receive(socket, {&first, 1}, MSG_PEEK | MSG_DONTWAIT);
    if (peeked || peeked.error().number != ENOTSOCK) return peeked.value_or(0) > 0;
    // A pipe's read end: it shows input, beside a writer that has gone, only while bytes are left.
    pollfd watched{.fd = socket, .events = POLLIN, .revents = 0};
    return system_calls().poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN);
}

namespace {

/// One byte carries the descriptors, as a message of none carries nothing over a stream socket.
constexpr char kDescriptorCarrier = 'D';
constexpr size_t kMostDescriptors = 4;

}  // namespace

Status send_descriptors(int socket, std::span<const int> descriptors) {
    if (descriptors.empty() || descriptors.size() > kMostDescriptors) return Error{EINVAL};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
    char carrier = kDescriptorCarrier;
    iovec part{.iov_base = &carrier, .iov_len = 1};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    const ssize_t sent = uninterrupted([&] { return system_calls().sendmsg(socket, &message, MSG_NOSIGNAL); });
    if (sent < 0) return Error::last();
    return sent == 1 ? Status() : Status(Error{EPROTO});
}

Result<Received> receive_now_with_descriptors(int socket, std::span<char> buffer) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
    iovec part{.iov_base = buffer.data(), .iov_len = buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count =
        uninterrupted([&] { return system_calls().recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC); });
    if (count < 0) return Error::last();
    Received received{.count = static_cast<size_t>(count)};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const size_t number = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < number; ++i) {
            int descriptor;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof descriptor);
            received.descriptors.emplace_back(descriptor);
        }
    }
    const bool carried = count == 1 && buffer[0] == kDescriptorCarrier;
    // The system drops what does not fit, as when this process may open no more descriptors.
    if (carried && (message.msg_flags & MSG_CTRUNC)) return Error{EMFILE};
    // Descriptors that came otherwise than alone with their carrier are not ours to keep: they close here.
    if (!carried) received.descriptors.clear();
    if (!received.descriptors.empty()) received.count = 0;
    return received;
}

Status shut_down(int socket) {
    return Status::of(system_calls().shutdown(socket, SHUT_RDWR));
}

Status end_writes(int socket) {
    return Status::of(system_calls().shutdown(socket, SHUT_WR));
}

Status limit_send_time(int socket, int seconds) {
    const timeval limit{.tv_sec = seconds, .tv_usec = 0};
    return Status::of(system_calls().setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit));
}

}  // namespace tarv::platform
