/*
 * Wraps the IPv4 socket calls so that callers deal in SocketAddress values in host byte order, and
 * in Status or Result values in place of errno. A second group of functions finds out who sits at
 * the other end of a connection within this machine. Those read the ends of the socket, look for
 * the row of the opposite socket in /proc/net/tcp, and take its owner from there or search for its
 * inode among the descriptors under /proc.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system_calls.h"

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

// SO_REUSEADDR is set here, before any bind, because bind is what consults it. Without it
// listen_tcp could fail while old connections on the port are still in TIME_WAIT.
Result<Descriptor> new_socket() {
    Result<Descriptor> made = new_tcp_socket();
    if (!made) return made;
    const int on = 1;
    if (system_calls().setsockopt(made->number(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return Error::last();
    return made;
}

// `call` is a pointer to a SystemCalls member, so getsockname and getpeername share one buffer and
// one conversion.
template <class Call>
Result<SocketAddress> address_by(Call call, int socket) {
    sockaddr_in system{};
    socklen_t length = sizeof system;
    if ((system_calls().*call)(socket, reinterpret_cast<sockaddr*>(&system), &length) != 0) return Error::last();
    return from_system(system);
}

Status set_flag(int socket, int level, int option) {
    const int on = 1;
    return Status::of(system_calls().setsockopt(socket, level, option, &on, sizeof on));
}

/// The row of a socket in the kernel's table of TCP sockets: who made it, and its inode.
struct TcpTableRow {
    uint32_t owner;
    unsigned long inode;
};

/// The row in /proc/net/tcp whose local end is `local` and whose remote end is `remote`.
std::optional<TcpTableRow> tcp_table_row(SocketAddress local, SocketAddress remote) {
    // The "e" closes the file on exec, so a program started meanwhile by another thread does not
    // inherit it.
    std::FILE* table = std::fopen("/proc/net/tcp", "re");
    if (!table) return std::nullopt;
    std::optional<TcpTableRow> found;
    std::array<char, 512> line;
    // The addresses are written as the kernel holds them: in network order, read as a host number.
    const auto as_table = [](SocketAddress address) { return htonl(address.address); };
    while (!found && std::fgets(line.data(), line.size(), table)) {
        unsigned local_address, local_port, remote_address, remote_port, owner;
        unsigned long inode;
        if (std::sscanf(line.data(), " %*d: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %u %*d %lu", &local_address,
                        &local_port, &remote_address, &remote_port, &owner, &inode) != 6)
            continue;
        // Inode 0 marks a socket that no process holds any longer, such as one in TIME_WAIT.
        if (local_address == as_table(local) && local_port == local.port && remote_address == as_table(remote) &&
            remote_port == remote.port && inode != 0)
            found = TcpTableRow{owner, inode};
    }
    std::fclose(table);
    return found;
}

// Returns false too when the folder cannot be opened, for example because the process has ended or
// belongs to another user.
bool process_holds_socket(int32_t pid, unsigned long inode) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = system_calls().opendir(folder.c_str());
    if (!descriptors) return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool held = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        std::array<char, 64> target{};
        // The link text comes without a terminator, so its length bounds the comparison. "." and
        // ".." are not links; the call fails on them and they are passed over.
        const ssize_t length = ::readlinkat(::dirfd(descriptors), entry->d_name, target.data(), target.size() - 1);
        if (length > 0 && std::string_view(target.data(), length) == wanted) {
            held = true;
            break;
        }
    }
    ::closedir(descriptors);
    return held;
}

}  // namespace

Result<Descriptor> new_tcp_socket() {
    return Descriptor::of(system_calls().socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

Status bind_tcp(int socket, SocketAddress at) {
    const sockaddr_in system = to_system(at);
    return Status::of(system_calls().bind(socket, reinterpret_cast<const sockaddr*>(&system), sizeof system));
}

Status listen_on(int socket, int backlog) {
    return Status::of(system_calls().listen(socket, backlog));
}

// Calls connect once and hands back every failure, EINTR included, whereas connect_tcp repeats the
// call.
Status start_connect(int socket, SocketAddress to) {
    const sockaddr_in system = to_system(to);
    return Status::of(system_calls().connect(socket, reinterpret_cast<const sockaddr*>(&system), sizeof system));
}

// Reading SO_ERROR also clears it, so a second call gives 0. A failure of getsockopt itself
// arrives as the Result's error, not as its value.
Result<int> pending_error(int socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (system_calls().getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Error::last();
    return error;
}

// F_SETFL replaces the whole set of status flags, so the present ones are read first and just
// O_NONBLOCK is changed.
Status set_blocking(int socket, bool blocking) {
    const int flags = system_calls().fcntl(socket, F_GETFL);
    if (flags < 0) return Error::last();
    return Status::of(system_calls().fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK));
}

// 5 waits up to five seconds. 0 keeps lingering on with no time, which makes close drop unsent
// data and reset the connection; -1 switches lingering off.
Status set_linger(int socket, int seconds) {
    const linger value{.l_onoff = seconds < 0 ? 0 : 1, .l_linger = seconds < 0 ? 65535 : seconds};
    return Status::of(system_calls().setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value));
}

Status set_no_delay(int socket) {
    return set_flag(socket, IPPROTO_TCP, TCP_NODELAY);
}

Status set_keep_alive(int socket) {
    return set_flag(socket, SOL_SOCKET, SO_KEEPALIVE);
}

Status set_reuse_address(int socket) {
    return set_flag(socket, SOL_SOCKET, SO_REUSEADDR);
}

// The count may be smaller than `bytes`, and the caller has to send the rest. MSG_DONTWAIT keeps a
// blocking socket from waiting beyond the poll, and MSG_NOSIGNAL turns a closed peer into EPIPE
// instead of SIGPIPE.
Result<size_t> send_within(int socket, std::string_view bytes, std::optional<std::chrono::milliseconds> limit) {
    pollfd watch{.fd = socket, .events = POLLOUT, .revents = 0};
    const int ready =
        uninterrupted([&] { return system_calls().poll(&watch, 1, limit ? static_cast<int>(limit->count()) : -1); });
    if (ready < 0) return Error::last();
    if (ready == 0) return size_t{0};
    const ssize_t count = uninterrupted(
        [&] { return system_calls().send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
    // Room that poll reported can be gone by the time of send; that counts as 0 bytes, like a
    // time-out.
    if (count < 0) return errno == EAGAIN ? Result<size_t>(size_t{0}) : Result<size_t>(Error::last());
    return static_cast<size_t>(count);
}

bool tcp_peer_held_by(int socket, int32_t pid) {
    const Result<SocketAddress> local = local_address_of(socket);
    const Result<SocketAddress> peer = peer_address_of(socket);
    if (!local || !peer) return false;
    // The ends are swapped because the row wanted is the peer's. If this socket is port 8080 and
    // the peer is port 40000, the peer's row has 40000 as local and 8080 as remote.
    const std::optional<TcpTableRow> row = tcp_table_row(*peer, *local);
    return row && process_holds_socket(pid, row->inode);
}

std::optional<uint32_t> tcp_peer_owner(int socket) {
    const Result<SocketAddress> local = local_address_of(socket);
    const Result<SocketAddress> peer = peer_address_of(socket);
    if (!local || !peer) return std::nullopt;
    const std::optional<TcpTableRow> row = tcp_table_row(*peer, *local);
    if (!row) return std::nullopt;
    return row->owner;
}

bool tcp_listener_held_by(int socket, int32_t pid) {
    const Result<SocketAddress> peer = peer_address_of(socket);
    if (!peer) return false;
    // A listening socket has no remote end, so its row shows address 0 and port 0, which `{}`
    // stands for. A service bound to all addresses has local address 0 as well, hence the second
    // look.
    std::optional<TcpTableRow> row = tcp_table_row(*peer, {});
    if (!row) row = tcp_table_row({0, peer->port}, {});
    return row && process_holds_socket(pid, row->inode);
}

Result<Descriptor> connect_tcp(SocketAddress to) {
    Result<Descriptor> made = new_socket();
    if (!made) return made;
    const sockaddr_in system = to_system(to);
    int result;
    do {
        result = system_calls().connect(made->number(), reinterpret_cast<const sockaddr*>(&system), sizeof system);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return Error::last();
    return made;
}

// With port 0 in `at`, local_address_of tells which port was taken.
Result<Descriptor> listen_tcp(SocketAddress at, int backlog) {
    Result<Descriptor> made = new_socket();
    if (!made) return made;
    const sockaddr_in system = to_system(at);
    if (system_calls().bind(made->number(), reinterpret_cast<const sockaddr*>(&system), sizeof system) != 0)
        return Error::last();
    if (system_calls().listen(made->number(), backlog) != 0) return Error::last();
    return made;
}

// `peer` is written on success alone. Close-on-exec is asked for again because an accepted socket
// does not inherit it from the listener.
Result<Descriptor> accept_tcp(int listener, SocketAddress& peer) {
    sockaddr_in system{};
    socklen_t length = sizeof system;
    int accepted;
    do {
        accepted = system_calls().accept4(listener, reinterpret_cast<sockaddr*>(&system), &length, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) return Error::last();
    peer = from_system(system);
    return Descriptor(accepted);
}

Result<SocketAddress> local_address_of(int socket) {
    return address_by(&SystemCalls::getsockname, socket);
}
Result<SocketAddress> peer_address_of(int socket) {
    return address_by(&SystemCalls::getpeername, socket);
}

// Close returns at once and the system still tries to deliver what is queued, unlike set_linger
// with 0 seconds.
Status no_linger(int socket) {
    const linger off{.l_onoff = 0, .l_linger = 0};
    return Status::of(system_calls().setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off));
}

std::optional<uint16_t> tcp_service_port(const std::string& name) {
    servent entry;
    servent* found = nullptr;
    char buffer[1024];
    // An unknown name can come back with result 0 and a null `found`, so both are tested.
    if (::getservbyname_r(name.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    return ntohs(static_cast<uint16_t>(found->s_port));
}

std::optional<uint32_t> dotted_address(const std::string& text) {
    in_addr address{};
    // inet_pton takes four decimal parts and nothing shorter: "127.1" and host names give nothing.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

}  // namespace tarv::platform
