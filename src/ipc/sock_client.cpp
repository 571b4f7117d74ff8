/*
 * Opens TCP connections with optional time limits, retries and socket options, listens on a port
 * that the system picks, and moves bytes over connected sockets. A connection starts from a host
 * text and a service name or number, which become an address and a port, and ends in
 * sock_wait_connect, which also applies the options. Failures come back as an empty Descriptor, an
 * empty optional or -1, and an expired time limit is told apart by timed_out. The service cache
 * and the last peer address are shared by the whole process.
 */
#include "ipc/sock_client.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "env/log/log.h"
#include "ipc/host.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/wait.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";
// Nothing is evicted: once 64 names are held, any further name is looked up anew each time.
constexpr size_t kServiceCacheSlots = 64;
// The first attempt counts, so a server that keeps refusing costs 11 pauses of one second.
constexpr int kConnectAttempts = 12;
constexpr auto kRetryPause = std::chrono::milliseconds(1000);
constexpr int kLingerSeconds = 5;
// Counted over a whole SockRecv call, not for each wait: the sixth interruption is an error.
constexpr int kSelectRetries = 5;
constexpr size_t kPeerAddressRoom = 32;

// An empty port records a name that the system does not know.
struct CachedService {
    std::string name;
    std::optional<uint16_t> port;
};

std::vector<CachedService>& service_cache() {
    static std::vector<CachedService> cache;
    return cache;
}

// Holds the loopback address until sock_peer_address first succeeds, then the result of its last
// success.
std::string& peer_address_text() {
    static std::string text = "127.0.0.1";
    return text;
}

// Any negative number means no limit of seconds; zero remains a limit.
platform::Timeout seconds_of(int timeout) {
    return timeout < 0 ? platform::Timeout() : platform::Timeout(std::chrono::seconds(timeout));
}

/// The address of a dotted text or a host name; logged when there is none.
std::optional<uint32_t> host_address(const std::string& host, const char* message) {
    // Dotted text is tried first, so it never reaches the name lookup. The message below gets the
    // host and then the error number, in that order.
    if (std::optional<uint32_t> dotted = platform::dotted_address(host)) return dotted;
    std::optional<uint32_t> resolved = platform::address_of_host(host);
    if (!resolved) {
        errno = EHOSTUNREACH;
        log_mesg(kArea, 0, message, host.c_str(), errno);
    }
    return resolved;
}

platform::Descriptor connect_to(uint32_t address, int port, uint32_t flags, int timeout, bool* timed_out,
                                const char* socket_message) {
    platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
    if (!socket) {
        errno = socket.error().number;
        log_mesg(kArea, 0, socket_message, errno);
        return {};
    }
    // A local takes the result, because the caller's timed_out may be null while sock_wait_connect
    // needs a reference.
    bool expired = false;
    const int result =
        sock_wait_connect(socket->number(), {address, static_cast<uint16_t>(port)}, flags, timeout, expired);
    if (timed_out) *timed_out = expired;
    if (result != 0) return {};
    return std::move(*socket);
}

/// Waits until the connection under way on a non-blocking socket is made: 0, or -1 with errno.
int await_connection(int socket, int timeout, bool& timed_out) {
    // A connection under way on a non-blocking socket reports its end as writable, whether it was
    // made or failed. Hence the question for the pending error after the wait.
    platform::Watch watch{socket, platform::Interest::write};
    const platform::Result<int> ready = platform::wait_for_any({&watch, 1}, seconds_of(timeout));
    if (!ready) {
        errno = ready.error().number;
        log_mesg(kArea, 0, "Unexpected result while waiting for reply: error %i (connect: error %i)", errno,
                 EINPROGRESS);
        return -1;
    }
    if (*ready == 0) {
        timed_out = true;
        errno = ETIMEDOUT;
        return -1;
    }
    // A connection that failed while it was waited for counts as refused, whatever the socket says.
    const platform::Result<int> outcome = platform::pending_error(socket);
    const int error = outcome ? *outcome : outcome.error().number;
    errno = error == 0 ? 0 : ECONNREFUSED;
    return error == 0 ? 0 : -1;
}

// A call repeated after a signal may find the connection already made and report EISCONN, which
// sock_wait_connect takes as success.
platform::Status connect_once(int socket, platform::SocketAddress to) {
    platform::Status started = platform::start_connect(socket, to);
    while (!started && started.error().number == EINTR) started = platform::start_connect(socket, to);
    return started;
}

}  // namespace

std::optional<uint16_t> sock_get_service_port(const std::string& name) {
    std::vector<CachedService>& cache = service_cache();
    for (const CachedService& known : cache) {
        // The answer for a cached name may be an empty port, which spares asking the system again.
        if (known.name == name) return known.port;
    }
    std::optional<uint16_t> port = platform::tcp_service_port(name);
    // An unknown name is cached too, on purpose: it stays unknown for the process, and the system is asked once.
    if (cache.size() < kServiceCacheSlots) cache.push_back({name, port});
    return port;
}

// The order is: a negative port, then the service, then a positive port as the fallback. With
// -8080 the service is ignored and the port is 8080; with 8080 it is used only if the service is
// null or unknown; with 0 there is no fallback.
std::optional<uint16_t> sock_choose_port(const char* service, int port) {
    // A negative port is given outright; one that no port number can be is refused rather than cut.
    const int64_t given = port < 0 ? -static_cast<int64_t>(port) : port;
    // Tested before the service is looked up, so 70000 fails even with a known service. The 64-bit
    // type lets the smallest int be negated without overflow.
    if (given > 65535) {
        errno = EINVAL;
        log_mesg(kArea, 0, "Port %lld out of range", static_cast<long long>(given));
        return std::nullopt;
    }
    if (port < 0) return static_cast<uint16_t>(given);
    if (service) {
        if (std::optional<uint16_t> known = sock_get_service_port(service)) return known;
    }
    if (port == 0) {
        errno = EINVAL;
        log_mesg(kArea, 0, "Unknown service \"%s\" and port not specified", service ? service : "<NULL>");
        return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

// `host` is also a result: with kSockOfficialName a name is replaced by its short official form.
// That happens before the port is chosen, so it may have changed even when the call fails.
platform::Descriptor ConnectSocket(std::string& host, const char* service, int port, uint32_t flags, int timeout,
                                   bool* timed_out) {
    if (timed_out) *timed_out = false;
    // Determined from the text as given, before it can be rewritten below.
    const bool by_name = !platform::dotted_address(host);
    const std::optional<uint32_t> address = host_address(host, "gethostbyname( %s ) failed: error %d\n");
    if (!address) return {};
    // Only a name has an official name; a dotted address stays as it is.
    if ((flags & kSockOfficialName) && by_name) {
        // Without an official name the given one is shortened instead. Only the part before the
        // first dot is kept: "node7.lab" becomes "node7", and a name without a dot stays whole.
        // The connection still uses the address found above.
        const std::string official = platform::official_name_of_host(host).value_or(host);
        host = official.substr(0, official.find('.'));
    }
    const std::optional<uint16_t> chosen = sock_choose_port(service, port);
    if (!chosen) return {};
    return connect_to(*address, *chosen, flags, timeout, timed_out, "Create Tcp socket( ) failed: error %d");
}

// Takes the port as a plain number, without a service lookup, and leaves the host text alone, so
// kSockOfficialName has no effect here.
platform::Descriptor ConnectUniqueSocket(const std::string& host, int port, uint32_t flags, int timeout,
                                         bool* timed_out) {
    if (timed_out) *timed_out = false;
    const std::optional<uint32_t> address = host_address(host, "gethostbyname for address '%s': error %d");
    if (!address) return {};
    return connect_to(*address, port, flags, timeout, timed_out, "socket() for ConnectUniqueSocket failed, error %d");
}

int sock_wait_connect(int socket, platform::SocketAddress to, uint32_t flags, int timeout, bool& timed_out) {
    timed_out = false;
    const bool timed = timeout != kNoTimeout;
    // A blocking connect could not be cut short, so a timed one starts without blocking and is
    // waited for separately.
    if (timed && !platform::set_blocking(socket, false)) return -1;
    for (int attempt = 1;; ++attempt) {
        const platform::Status started = connect_once(socket, to);
        if (started || started.error().number == EISCONN) break;
        const int error = started.error().number;
        // Only a refusal reported by the connect call itself is repeated. One that arrives during
        // await_connection ends the whole call. The pauses do not count against `timeout`.
        if ((flags & kSockRetryRefused) && error == ECONNREFUSED && attempt < kConnectAttempts) {
            platform::pause(kRetryPause);
            continue;
        }
        // On a non-blocking socket these two errors mean that the connection is not made yet.
        // Without a timeout, no error is waited out.
        if (!timed || (error != EINPROGRESS && error != EAGAIN)) {
            errno = error;
            return -1;
        }
        if (await_connection(socket, timeout, timed_out) != 0) return -1;
        break;
    }
    uint32_t options = flags;
    // Undoes the switch to non-blocking made for the wait, unless the caller asked for that mode.
    // Without a timeout the mode changes only if `flags` say so.
    if (timed && !(flags & kSockNonBlocking)) options |= kSockBlocking;
    // A connection whose options cannot be set counts as failed, although it was made.
    return sock_set_options(socket, options);
}

platform::Descriptor sock_listen_any_port(std::string& host_name, int& port, uint32_t address) {
    platform::Result<platform::Descriptor> socket = platform::new_tcp_socket();
    if (!socket) {
        errno = socket.error().number;
        log_mesg(kArea, 0, "socket() failed: error %d", errno);
        return {};
    }
    const auto fail = [](const char* message, platform::Error error) {
        errno = error.number;
        log_mesg(kArea, 0, message, errno);
        return platform::Descriptor();
    };
    // Port 0 lets the system pick a free one. Its number exists only after the bind, so it is read
    // back from the socket before listening.
    if (const platform::Status bound = platform::bind_tcp(socket->number(), {address, 0}); !bound)
        return fail("bind() failed: error %d", bound.error());
    const platform::Result<platform::SocketAddress> local = platform::local_address_of(socket->number());
    if (!local) return fail("getsockname() failed: error %d", local.error());
    // Both results are set before the socket listens, so they may have changed even when an empty
    // Descriptor is returned.
    port = local->port;
    host_name = ipc_get_computer_name();
    if (const platform::Status listening = platform::listen_on(socket->number(), 1); !listening)
        return fail("listen() failed: error %d", listening.error());
    return std::move(*socket);
}

platform::Descriptor sock_accept(int listener) {
    // The peer's address is dropped here; sock_peer_address can ask the accepted socket for it
    // later.
    platform::SocketAddress peer;
    platform::Result<platform::Descriptor> accepted = platform::accept_tcp(listener, peer);
    if (accepted) return std::move(*accepted);
    errno = accepted.error().number;
    log_mesg(kArea, 0, "accept() failed: error %d", errno);
    return {};
}

// Applies the options one after another and stops at the first that fails; those set before it
// stay set.
int sock_set_options(int socket, uint32_t flags) {
    // With neither flag the mode is left as it is. With both, non-blocking wins.
    if (flags & (kSockBlocking | kSockNonBlocking)) {
        if (const platform::Status set = platform::set_blocking(socket, !(flags & kSockNonBlocking)); !set) {
            errno = set.error().number;
            log_mesg(kArea, 0, "ioctlsocket: error %d", errno);
            return -1;
        }
    }
    if (flags & kSockLinger) {
        if (const platform::Status set = platform::set_linger(socket, kLingerSeconds); !set) {
            errno = set.error().number;
            log_mesg(kArea, 0, "setsockopt SO_LINGER: error %d", errno);
            return -1;
        }
    }
    if ((flags & kSockNoDelay) && !platform::set_no_delay(socket)) return -1;
    if (flags & kSockKeepAlive) {
        if (const platform::Status set = platform::set_keep_alive(socket); !set) {
            errno = set.error().number;
            log_mesg(kArea, 0, "setsockopt SO_KEEPALIVE: error %d", errno);
            return -1;
        }
    }
    return 0;
}

int sock_set_reuseaddr(int socket) {
    if (const platform::Status set = platform::set_reuse_address(socket); !set) {
        errno = set.error().number;
        log_mesg(kArea, 0, "setsockopt SO_REUSEADDR: error %d", errno);
        return -1;
    }
    return 0;
}

// The caller picks the time here, whereas kSockLinger stands for the fixed kLingerSeconds.
int sock_set_linger(int socket, int seconds) {
    if (const platform::Status set = platform::set_linger(socket, seconds); !set) {
        errno = set.error().number;
        log_mesg(kArea, 0, "setsockopt SO_LINGER: error %d", errno);
        return -1;
    }
    return 0;
}

// Returns the length of the text and keeps the text itself for sock_peer_address_text. On failure
// the previous text stays.
int sock_peer_address(int socket) {
    const platform::Result<platform::SocketAddress> peer = platform::peer_address_of(socket);
    if (!peer) return -1;
    std::string text = platform::dotted_address(peer->address);
    // Leaves room for a terminator within 32 bytes. A dotted IPv4 address has at most 15
    // characters.
    if (text.size() >= kPeerAddressRoom) return -1;
    peer_address_text() = std::move(text);
    return static_cast<int>(peer_address_text().size());
}

// The reference is to the shared text, which the next successful sock_peer_address changes; copy
// it to keep it.
const std::string& sock_peer_address_text() {
    return peer_address_text();
}

// Ends the traffic but leaves the descriptor open, so it still has to be closed.
int sock_shutdown(int socket) {
    const platform::Status shut = platform::shut_down(socket);
    if (!shut) errno = shut.error().number;
    return shut ? 0 : -1;
}

int sock_shutdown_close(platform::Descriptor& socket) {
    (void)platform::shut_down(socket.number());
    // Only the close decides the result. The shutdown may fail merely because the other side has
    // gone already.
    return sock_close(socket);
}

int sock_close(platform::Descriptor& socket) {
    const platform::Status closed = socket.close();
    if (!closed) errno = closed.error().number;
    return closed ? 0 : -1;
}

int set_handle_inherit(int descriptor, bool inherit) {
    const platform::Status set = platform::set_inheritable(descriptor, inherit);
    if (!set) errno = set.error().number;
    return set ? 0 : -1;
}

// `timeout` covers the data as a whole, unlike in SockRecv. Success means that everything was
// sent, so the result is then the size of `data`; empty data gives 0 without touching the socket.
int64_t SockSend(int socket, std::string_view data, int timeout, bool& timed_out) {
    timed_out = false;
    // Multiplied in 64 bits: 3,000,000 seconds are 3,000,000,000 ms, more than a 32-bit int holds.
    const std::optional<std::chrono::milliseconds> limit =
        timeout < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(int64_t{timeout} * 1000));
    size_t sent = 0;
    const auto started = platform::monotonic_time();
    while (sent < data.size()) {
        std::optional<std::chrono::milliseconds> left = limit;
        if (limit) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(platform::monotonic_time() - started);
            // Never negative: with a limit of 2 s and 2.3 s spent, the next send gets 0 ms, one
            // last try without waiting.
            left = std::max(std::chrono::milliseconds(0), *limit - spent);
        }
        const platform::Result<size_t> count = platform::send_within(socket, data.substr(sent), left);
        if (!count) {
            errno = count.error().number;
            // A connection closed by the other side is left for the caller to judge and is not
            // logged.
            if (errno != EPIPE) log_mesg("IPC", 0, "WriteFile() failed, error %d\n", errno);
            return -1;
        }
        // It takes both, nothing sent and no time left. A send that returns nothing with 300 ms
        // left goes round again, and one that still moves bytes after the limit carries on.
        if (*count == 0 && left && left->count() == 0) {
            log_mesg(kArea, 0, "SockSend: timeout after %d seconds.", timeout);
            // The caller still owns the descriptor and will close it: closing it here would let that close hit
            // whatever socket reuses the number meanwhile.
            (void)platform::shut_down(socket);
            timed_out = true;
            errno = ETIMEDOUT;
            return -1;
        }
        sent += *count;
    }
    return static_cast<int64_t>(sent);
}

// Returns at least 1 for a buffer that is not empty. With `read_all` it returns only when the
// buffer is full; otherwise the first piece is enough.
int64_t SockRecv(int socket, std::span<char> buffer, int timeout, bool& timed_out, bool read_all) {
    timed_out = false;
    if (buffer.empty()) return 0;
    size_t total = 0;
    int retries = 0;
    while (total < buffer.size()) {
        // Each wait gets the full `timeout`. With 10 s and `read_all`, four pieces arriving 9 s
        // apart take 36 s without expiring. With kNoTimeout there is no wait, and the receive
        // itself may block.
        if (timeout != kNoTimeout) {
            platform::Watch watch{socket};
            const platform::Result<int> ready = platform::wait_for_any({&watch, 1}, seconds_of(timeout));
            if (!ready) {
                const int number = ready.error().number;
                if ((number == EINTR || number == EAGAIN) && ++retries <= kSelectRetries) continue;
                errno = ready.error().number;
                log_mesg(kArea, 0, "SockRecv: select failed (error %d)", errno);
                return -1;
            }
            if (*ready == 0) {
                timed_out = true;
                errno = ETIMEDOUT;
                return -1;
            }
        }
        const platform::Result<size_t> count = platform::receive_some(socket, buffer.subspan(total));
        // Zero bytes mean that the other side closed the connection. That is a failure too, told
        // from an error by errno 0, even if earlier pieces are already in the buffer.
        if (!count || *count == 0) {
            errno = count ? 0 : count.error().number;
            log_mesg(kArea, 0, "SockRecv: recv failed (error %d)", errno);
            return -1;
        }
        total += *count;
        if (!read_all) break;
    }
    return static_cast<int64_t>(total);
}

}  // namespace tarv
