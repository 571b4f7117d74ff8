#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace tarv::platform {
namespace {

sockaddr_in to_system(SocketAddress address) {
    sockaddr_in system{};
    system.sin_family = AF_INET;
    system.sin_addr.s_addr = htonl(address.address);
    system.sin_port = htons(address.port);
    return system;
}

SocketAddress from_system(const sockaddr_in& system) {
    return {ntohl(system.sin_addr.s_addr), ntohs(system.sin_port)};
}

Result<Descriptor> new_socket() {
    Result<Descriptor> made = Descriptor::of(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!made) return made;
    const int on = 1;
    if (::setsockopt(made->number(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return Error::last();
    return made;
}

template <class Call>
Result<SocketAddress> address_by(Call call, int socket) {
    sockaddr_in system{};
    socklen_t length = sizeof system;
    if (call(socket, reinterpret_cast<sockaddr*>(&system), &length) != 0) return Error::last();
    return from_system(system);
}

}  // namespace

Result<Descriptor> connect_tcp(SocketAddress to) {
    Result<Descriptor> made = new_socket();
    if (!made) return made;
    const sockaddr_in system = to_system(to);
    int result;
    do {
        result = ::connect(made->number(), reinterpret_cast<const sockaddr*>(&system), sizeof system);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return Error::last();
    return made;
}

Result<Descriptor> listen_tcp(SocketAddress at, int backlog) {
    Result<Descriptor> made = new_socket();
    if (!made) return made;
    const sockaddr_in system = to_system(at);
    if (::bind(made->number(), reinterpret_cast<const sockaddr*>(&system), sizeof system) != 0) return Error::last();
    if (::listen(made->number(), backlog) != 0) return Error::last();
    return made;
}

Result<Descriptor> accept_tcp(int listener, SocketAddress& peer) {
    sockaddr_in system{};
    socklen_t length = sizeof system;
    int accepted;
    do {
        accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&system), &length, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) return Error::last();
    peer = from_system(system);
    return Descriptor(accepted);
}

Result<SocketAddress> local_address_of(int socket) {
    return address_by(::getsockname, socket);
}
Result<SocketAddress> peer_address_of(int socket) {
    return address_by(::getpeername, socket);
}

Status no_linger(int socket) {
    const linger off{.l_onoff = 0, .l_linger = 0};
    return Status::of(::setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off));
}

std::optional<uint16_t> tcp_service_port(const std::string& name) {
    servent entry;
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r(name.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    return ntohs(static_cast<uint16_t>(found->s_port));
}

std::optional<uint32_t> dotted_address(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

}  // namespace tarv::platform
