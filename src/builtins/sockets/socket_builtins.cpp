#include "builtins/sockets/socket_builtins.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <utility>

#include "builtins/events/event_builtins.h"
#include "builtins/files/results.h"
#include "builtins/files/stream_table.h"
#include "builtins/process/common.h"
#include "env/log/log.h"
#include "ipc/connection.h"
#include "ipc/sock_client.h"
#include "ipc/sock_server.h"
#include "ipc/wait.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "util/strings.h"
#include "vm/events/event.h"
#include "vm/events/event_queues.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

// The state word of a socket slot.
constexpr uint32_t SIO_SOCK_EVENTS = 0x1;   // readiness is reported as an event
constexpr uint32_t SIO_SOCK_ARMED = 0x2;    // a readiness callback is registered
constexpr uint32_t SIO_SOCK_WAITING = 0x4;  // the owner sleeps in sock.accept or sock.recv
constexpr uint32_t SIO_SOCK_READY = 0x8;    // a connection or data is there
constexpr uint32_t SIO_SOCK_ERROR = 0x10;   // no more data; reads are refused

// The kind of the events that report a socket, and their subtypes.
constexpr int32_t SOCKET_EVENT = DsNioEvent;
constexpr int32_t kConnectionRequest = 1;
constexpr int32_t kData = 2;
constexpr int32_t kIoError = 3;

constexpr int32_t kTableFull = EAGAIN;
constexpr int32_t kBadUse = EINVAL;
constexpr size_t kHostRoom = 511;
constexpr size_t kServiceRoom = 127;
constexpr uint32_t kQuietListen = 0x1;
constexpr uint32_t kConnectOptions = kSockLinger | kSockNoDelay;

bool traced() {
    return debug_on(dbg::kSockets);
}

/// A line of -dbgsock.
[[gnu::format(printf, 1, 2)]] void sock_trace(const char* format, ...) {
    if (!traced()) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string line = vformatted(format, arguments);
    va_end(arguments);
    trace_print("%s", line.c_str());
}

std::string sio_addr_text(const platform::Result<platform::SocketAddress>& address) {
    if (!address) return "?";
    const uint32_t a = address->address;
    return formatted("%u.%u.%u.%u:%d(0x%04X)", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff, address->port,
                     address->port);
}

bool wants_events(mir_process& process) {
    return process.extension<IoEventWish>().wanted;
}

/// Takes the queued socket events of `handle` out of the queue of process `pid`.
void sio_drop_socket_events(int32_t pid, int32_t handle) {
    mir_process* const process = find_process(pid);
    if (!process) return;
    std::erase_if(process->events,
                  [handle](const DsEvent& event) { return event.kind == SOCKET_EVENT && event.data[1] == handle; });
}

void post_socket_event(const sio_entry& slot, int32_t handle, int32_t subtype) {
    DsEvent event{.kind = SOCKET_EVENT, .receiver = slot.owner};
    event.data[0] = subtype;
    event.data[1] = handle;
    ds_post_event(event);
}

/// A listening socket's record.
struct ListenSlot final : SlotState {
    ListenSlot(std::unique_ptr<ipc_socket> server, int32_t handle) : server(std::move(server)), handle(handle) {}
    ~ListenSlot() override {
        if (server) sock_server_close(std::move(server));
        sio_drop_socket_events(owner, handle);
    }

    std::unique_ptr<ipc_socket> server;
    int32_t handle;
    int32_t owner = 0;
    int32_t waiter = 0;  // the process that sleeps on the slot
};

/// What a connection keeps between the calls of one sock.recv that waits for the rest of its bytes.
struct ConnectionSlot final : SlotState {
    explicit ConnectionSlot(int32_t handle) : handle(handle) {}
    ~ConnectionSlot() override { sio_drop_socket_events(owner, handle); }

    int32_t handle;
    int32_t owner = 0;
    // The process that sleeps on the slot: the owner, or one that found data ready and waits for the rest of it.
    int32_t waiter = 0;
    size_t received = 0;
};

ListenSlot& listen_slot(sio_entry& slot) {
    return static_cast<ListenSlot&>(*slot.extra);
}
ConnectionSlot& connection_slot(sio_entry& slot) {
    return static_cast<ConnectionSlot&>(*slot.extra);
}

void set_owner(sio_entry& slot, int32_t pid) {
    slot.owner = pid;
    if (slot.kind == SIO_LSOCK) listen_slot(slot).owner = pid;
    if (slot.kind == SIO_SOCK) connection_slot(slot).owner = pid;
}

int32_t& waiter_of(sio_entry& slot) {
    return slot.kind == SIO_LSOCK ? listen_slot(slot).waiter : connection_slot(slot).waiter;
}

void wake_owner(sio_entry& slot, const char* text, int32_t handle) {
    slot.state &= ~SIO_SOCK_WAITING;
    const int32_t waiter = std::exchange(waiter_of(slot), 0);
    sock_trace(text, handle, waiter);
    if (mir_process* const process = find_process(waiter)) make_running(*process);
}

/// The listening socket's one-shot callback.
void sio_sock(int32_t handle) {
    sio_entry* const slot = sio_table().find(handle, SIO_LSOCK);
    if (!slot) return;
    if (slot->state & SIO_SOCK_WAITING) {
        wake_owner(*slot, "sock.listen( %d ): awaking process %d\n", handle);
    } else if (slot->state & SIO_SOCK_EVENTS) {
        post_socket_event(*slot, handle, kConnectionRequest);
        sock_trace("Send ConnectionRequest event for socket %d\n", handle);
    } else {
        log_mesg("sio_sock", 0, "Listen callback for proc %d, lsocket %d called without need.", slot->owner, handle);
    }
    sock_server_unregister(*listen_slot(*slot).server, kSockRead);
    slot->state = (slot->state & ~SIO_SOCK_ARMED) | SIO_SOCK_READY;
}

/// A connection's one-shot callback, for data and for the loss of the connection.
void sio_sock_notify(int32_t handle, int32_t subtype) {
    sio_entry* const slot = sio_table().find(handle, SIO_SOCK);
    if (!slot) return;
    if (slot->state & SIO_SOCK_WAITING) {
        wake_owner(*slot, "sock.recv( %d ): awaking process %d\n", handle);
    } else if (slot->state & SIO_SOCK_EVENTS) {
        post_socket_event(*slot, handle, subtype);
        sock_trace("Send %s event for socket %d\n", subtype == kData ? "data" : "IoError", handle);
    } else if (subtype == kData) {
        log_mesg("sio_sock", 0, "Data callback for proc %d, socket %d called without need.", slot->owner, handle);
    }
    // Also after a loss, so that the next sock.recv reads the end and marks the slot.
    IpcRemoveInputStream(*slot->primary);
    slot->state = (slot->state & ~SIO_SOCK_ARMED) | SIO_SOCK_READY;
}

/// Data ready on a connection.
void sio_sock_data_cb(int32_t handle) {
    sio_sock_notify(handle, kData);
}

/// The connection was lost.
void sio_sock_loss_cb(int32_t handle) {
    sio_sock_notify(handle, kIoError);
}

/// Registers the slot's one-shot callback; false when the wait's table is full.
bool arm(sio_entry& slot, int32_t handle) {
    if (slot.state & SIO_SOCK_ARMED) return true;
    const bool armed = slot.kind == SIO_LSOCK
                           ? sock_server_register(
                                 *listen_slot(slot).server, [handle] { sio_sock(handle); }, WhenFull::refuse)
                           : IpcAddInputStream(
                                 *slot.primary, [handle] { sio_sock_data_cb(handle); }, WhenFull::refuse);
    if (armed) slot.state |= SIO_SOCK_ARMED;
    return armed;
}

void disarm(sio_entry& slot) {
    if (!(slot.state & SIO_SOCK_ARMED)) return;
    if (slot.kind == SIO_LSOCK)
        sock_server_unregister(*listen_slot(slot).server, kSockRead);
    else
        IpcRemoveInputStream(*slot.primary);
    slot.state &= ~SIO_SOCK_ARMED;
}

/// Makes `handle`, claimed by sio_alloc, the connection over `socket`. -1, with `e`, when the process wants events and
/// the wait cannot take one more; the socket is then closed.
int32_t sio_sock_attach(BuiltinCall& call, int32_t handle, platform::Descriptor socket) {
    StreamPair streams = ipc_fd_connection(kIpcSocket, std::move(socket));
    ipc_set_loss_handler(*streams.input, [handle](al_stream*) { sio_sock_loss_cb(handle); });
    mir_process& process = call.process();
    sio_entry entry{.kind = SIO_SOCK, .primary = std::move(streams.input), .secondary = std::move(streams.output)};
    entry.extra = std::make_unique<ConnectionSlot>(handle);
    sio_table().sio_set(handle, process, std::move(entry));
    sio_entry& slot = *sio_table().find(handle, SIO_SOCK);
    set_owner(slot, process.pid);
    if (wants_events(process)) {
        slot.state = SIO_SOCK_EVENTS;
        if (!arm(slot, handle)) {
            sio_table().stream_close(handle);
            call.set_error(kTableFull);
            return -1;
        }
    }
    return handle;
}

/// Ends a wait that was begun in a sock.accept or sock.recv.
void end_wait(BuiltinCall& call, const char* key, const char* name) {
    if (!call.is_reentry()) return;
    call.process().cpu.flags &= ~CPU_RE_ENTRY;
    profile_wait_ends(call.process(), ProfileWaitKind::kMessageQueues, "misc io", key, name);
}

BuiltinResult suspend(BuiltinCall& call, sio_entry& slot) {
    slot.state |= SIO_SOCK_WAITING;
    waiter_of(slot) = call.process().pid;
    if (!call.is_reentry()) profile_wait_begins(call.process(), ProfileWaitKind::kMessageQueues);
    return sleep_and_repeat(call);
}

BuiltinResult sock_connect(BuiltinCall& call) {
    const int32_t handle = sio_table().sio_alloc();
    if (handle < 0) {
        call.set_error(kTableFull);
        return call.return_long(-1);
    }
    std::string host = call.stripped_arg(0, kHostRoom);
    const std::string service = call.stripped_arg(1, kServiceRoom);
    const int32_t timeout = call.long_arg(2);
    sock_trace("sock.connect( host = '%s', service = '%s', timeout = %d)\n", host.c_str(), service.c_str(), timeout);

    const int port = parse_integer<int>(service).value_or(0);
    // A negative number names its port; any other text may be a service, and else is the port's number.
    platform::Descriptor socket = port < 0 ? ConnectSocket(host, nullptr, port, kConnectOptions, timeout)
                                           : ConnectSocket(host, service.c_str(), port, kConnectOptions, timeout);
    int32_t result = -1;
    if (!socket) {
        call.set_error(last_error());
    } else {
        const int descriptor = socket.number();
        result = sio_sock_attach(call, handle, std::move(socket));
        if (result > 0 && traced()) {
            trace_print("sock.connect( '%s', '%s', %d): %s connected to %s\n", host.c_str(), service.c_str(), timeout,
                        sio_addr_text(platform::local_address_of(descriptor)).c_str(),
                        sio_addr_text(platform::peer_address_of(descriptor)).c_str());
        }
    }
    sock_trace("sock.connect( '%s', '%s', %d) returns %d\n", host.c_str(), service.c_str(), timeout, result);
    return call.return_long(result);
}

BuiltinResult sock_listen(BuiltinCall& call) {
    const int32_t handle = sio_table().sio_alloc();
    if (handle < 0) {
        call.set_error(kTableFull);
        return call.return_long(-1);
    }
    const std::string service = call.stripped_arg(0, kServiceRoom);
    const bool quiet = call.has_arg(1) && (static_cast<uint32_t>(call.long_arg(1)) & kQuietListen);
    const int port = parse_integer<int>(service).value_or(0);
    std::unique_ptr<ipc_socket> server;
    if (quiet) log_quiet_start();
    server = port < 0 ? sock_server_create(nullptr, port) : sock_server_create(service.c_str(), port);
    if (quiet) log_quiet_end();
    int32_t result = -1;
    if (!server) {
        call.set_error(last_error());
    } else {
        mir_process& process = call.process();
        sio_entry entry{.kind = SIO_LSOCK};
        entry.extra = std::make_unique<ListenSlot>(std::move(server), handle);
        sio_table().sio_set(handle, process, std::move(entry));
        sio_entry& slot = *sio_table().find(handle, SIO_LSOCK);
        set_owner(slot, process.pid);
        result = handle;
        if (wants_events(process)) {
            slot.state = SIO_SOCK_EVENTS;
            if (!arm(slot, handle)) {
                sio_table().stream_close(handle);
                call.set_error(kTableFull);
                result = -1;
            }
        }
    }
    sock_trace("sock.listen( '%s' ) returns %d\n", service.c_str(), result);
    return call.return_long(result);
}

BuiltinResult sock_accept(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    if (handle < 1 || handle > StreamTable::kSlotCount) return call.return_long(-1);
    sio_entry* const slot = sio_table().find(handle, SIO_LSOCK);
    if (!slot) {
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    mir_process& process = call.process();
    if (slot->state & SIO_SOCK_READY) {
        const int32_t accepted = sio_table().sio_alloc();
        int32_t result = -1;
        if (accepted < 0) {
            // The connection stays ready for a later call.
            call.set_error(kTableFull);
        } else {
            sock_trace("sock.accept( %d )\n", handle);
            platform::Descriptor socket = IpcSockAccept(*listen_slot(*slot).server);
            if (!socket) {
                call.set_error(last_error());
            } else {
                const int descriptor = socket.number();
                if (traced()) {
                    trace_print("sock.accept( %d ): %s accepted %s\n", handle,
                                sio_addr_text(platform::local_address_of(descriptor)).c_str(),
                                sio_addr_text(platform::peer_address_of(descriptor)).c_str());
                }
                result = sio_sock_attach(call, accepted, std::move(socket));
            }
            sio_table().find(handle, SIO_LSOCK)->state &= ~SIO_SOCK_READY;
            sock_trace("sock.accept( %d ) returns %d\n", handle, result);
        }
        sio_entry& listener = *sio_table().find(handle, SIO_LSOCK);
        // Also when the table was full: the call that slept is over.
        end_wait(call, "sock.ac", "sock.accept");
        if ((listener.state & SIO_SOCK_EVENTS) && !arm(listener, handle) && result > 0) {
            // The next connection could not be reported.
            call.set_error(kTableFull);
        }
        return call.return_long(result);
    }
    if (slot->owner != process.pid) {
        log_mesg("sio_sock", 0, "sock.accept(%d) called by process %d while owner is process %d", handle, process.pid,
                 slot->owner);
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    if (!arm(*slot, handle)) {
        end_wait(call, "sock.ac", "sock.accept");
        call.set_error(kTableFull);
        return call.return_long(-1);
    }
    sock_trace("sock.accept( %d ) blocks process\n", handle);
    return suspend(call, *slot);
}

/// Reads what the connection has without waiting: what its stream holds, and else one delivery of the socket,
/// which the slot's readiness promises. 0 at the end of the data; -1 on failure.
int64_t read_available(al_stream& input, std::span<char> room) {
    int64_t total = 0;
    while (!room.empty()) {
        size_t take = std::min<size_t>(room.size(), input.unread());
        if (take == 0) {
            if (total > 0 && !platform::has_input(sfileno(input))) break;
            take = 1;  // one delivery of the socket, which fills the stream's buffer
        }
        const int64_t count = sread(room.data(), take, input);
        if (count <= 0) return total > 0 ? total : count;
        total += count;
        room = room.subspan(static_cast<size_t>(count));
    }
    return total;
}

BuiltinResult sock_recv(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    if (handle < 1 || handle > StreamTable::kSlotCount) return call.return_long(-1);
    sio_entry* slot = sio_table().find(handle, SIO_SOCK);
    if (!slot) {
        const sio_entry* const other = sio_table().find(handle, kAnySlot);
        sock_trace("sock.recv( %d ): Wrong SIO type %d\n", handle, other ? static_cast<int32_t>(other->kind) : 0);
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    const int32_t wanted = call.long_arg(2);
    const std::span<char> field = call.buffer_arg(1);
    if (call.failed()) return call.return_nothing();
    if (wanted <= 0 || static_cast<size_t>(wanted) > field.size()) {
        sock_trace("sock.recv( %d ): Invalid read size %d specified\n", handle, wanted);
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    ConnectionSlot& progress = connection_slot(*slot);
    if (slot->state & SIO_SOCK_ERROR) {
        sock_trace("sock.recv( %d ): Socket in error state\n", handle);
        call.set_error(-1);
        return call.return_long(-1);
    }
    mir_process& process = call.process();
    if (slot->state & SIO_SOCK_READY) {
        const std::span<char> room = field.first(static_cast<size_t>(wanted));
        if (progress.received == 0) {
            sock_trace("sock.recv( %d ): reading %d bytes\n", handle, wanted);
            mir_view_blank_prefix(call.arg(1));
        }
        progress.received = std::min(progress.received, room.size());
        errno = 0;
        const int64_t count = read_available(*slot->primary, room.subspan(progress.received));
        slot = sio_table().find(handle, SIO_SOCK);
        if (!slot) {
            call.set_error(EBADF);
            return call.return_long(-1);
        }
        slot->state &= ~SIO_SOCK_READY;
        if (count > 0) progress.received += static_cast<size_t>(count);
        if (count > 0 && progress.received < room.size()) {
            // Not all there yet: sleep until more comes.
            if (!arm(*slot, handle)) {
                progress.received = 0;
                end_wait(call, "sock.re", "sock.recv");
                call.set_error(kTableFull);
                return call.return_long(-1);
            }
            mlsym_propagate_write(call.arg(1));
            return suspend(call, *slot);
        }
        const int64_t result = progress.received > 0 ? static_cast<int64_t>(progress.received) : count;
        if (count <= 0 && progress.received > 0) slot->state |= SIO_SOCK_READY;  // the end is read by the next call
        progress.received = 0;
        if (result <= 0) {
            slot->state = (slot->state | SIO_SOCK_ERROR) & ~SIO_SOCK_EVENTS;
            disarm(*slot);
            call.set_error(result < 0 ? last_error() : 0);
        } else {
            mir_fill_after(call.arg(1), static_cast<size_t>(result));
            call.set_error(0);
        }
        mlsym_propagate_write(call.arg(1));
        sock_trace("sock.recv( %d ): returned %d bytes\n", handle, static_cast<int32_t>(result));
        end_wait(call, "sock.re", "sock.recv");
        if ((slot->state & SIO_SOCK_EVENTS) && !arm(*slot, handle)) call.set_error(kTableFull);
        return call.return_long(static_cast<int32_t>(result));
    }
    if (slot->owner != process.pid) {
        log_mesg("sio_sock", 0, "sock.recv(%d) called by process %d while owner is process %d", handle, process.pid,
                 slot->owner);
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    if (!arm(*slot, handle)) {
        progress.received = 0;
        end_wait(call, "sock.re", "sock.recv");
        call.set_error(kTableFull);
        return call.return_long(-1);
    }
    sock_trace("sock.recv( %d ) blocks process\n", handle);
    return suspend(call, *slot);
}

BuiltinResult sock_send(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    sio_entry* const slot = sio_table().find(handle, SIO_SOCK);
    if (!slot) return call.return_long(-1);
    int32_t wanted = call.long_arg(2);
    const std::string_view text = call.string_arg(1);
    sock_trace("sock.send( %d ): sending %d bytes\n", handle, wanted);
    if (wanted < 0) wanted = 0;
    if (text.size() < static_cast<size_t>(wanted)) {
        sock_trace("sock.send( %d ): buffer only %d bytes, truncate!\n", handle, static_cast<int32_t>(text.size()));
        wanted = static_cast<int32_t>(text.size());
    }
    errno = 0;
    const int64_t written = swrite(text.data(), static_cast<size_t>(wanted), slot->output());
    if (written < wanted) call.set_error(last_error());
    sock_trace("sock.send( %d ): transmitted %d bytes\n", handle, static_cast<int32_t>(written));
    return call.return_long(static_cast<int32_t>(written));
}

BuiltinResult sock_close(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    if (handle < 1 || handle > StreamTable::kSlotCount) return call.return_long(-1);
    if (call.has_arg(1)) {
        if (sio_entry* const slot = sio_table().find(handle, SIO_SOCK)) {
            const int32_t linger = call.long_arg(1);
            const int socket = ipc_get_handle(*ipc_connection_of(*slot->primary));
            if (const platform::Status set = platform::set_linger(socket, linger); !set)
                log_mesg("ipc", 0, "setsockopt SO_LINGER: error %d", set.error().number);
            sock_trace("sock.close( %d ): Set linger timeout of %d\n", handle, linger);
        }
    }
    sock_trace("sock.close( %d )\n", handle);
    return return_zero_or_failure(call, sio_table().stream_close(handle));
}

BuiltinResult sock_inherit(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    if (handle < 1 || handle > StreamTable::kSlotCount) return call.return_long(-1);
    sio_entry* const slot = sio_table().find(handle, SIO_SOCK);
    if (!slot) {
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    mir_process& process = call.process();
    sock_trace("sock.inherit( %d ) called by process %d\n", handle, process.pid);
    if (slot->owner == process.pid) return call.return_long(0);
    if (slot->state & SIO_SOCK_WAITING) {
        sock_trace("sock.inherit( %d ): Current owner ( pid %d ) is blocking on this socket, error!\n", handle,
                   slot->owner);
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    if (slot->state & SIO_SOCK_ERROR) {
        sock_trace("sock.inherit( %d ): Socket is in error state, inherit not allowed!\n", handle);
        call.set_error(kBadUse);
        return call.return_long(-1);
    }
    sio_drop_socket_events(slot->owner, handle);
    sio_table().sio_adopt(handle, process);
    set_owner(*slot, process.pid);
    if (wants_events(process)) {
        slot->state |= SIO_SOCK_EVENTS;
        if (!arm(*slot, handle)) {
            call.set_error(kTableFull);
            return call.return_long(-1);
        }
    } else {
        slot->state &= ~SIO_SOCK_EVENTS;
        disarm(*slot);
    }
    return call.return_long(0);
}

constexpr builtin_entry kRows[] = {
    {"sock.connect", sock_connect, "long (const string host(), const string service(), long timeout)",
     "sock.connect(host, service, timeout) connects to a dotted address or host name on the port of a TCP service, "
     "a number, or -n for port n, waiting at most timeout seconds (-1: no limit); the handle of the connection, or -1 "
     "with the reason in e (11 when the stream table or the wait is full, 111 when refused, 110 after the time-out)."},
    {"sock.listen", sock_listen, "long (const string service(), [long options])",
     "sock.listen(service, options) listens on every interface, on the port that the service, number or -n names; "
     "option bit 1 keeps the log quiet meanwhile. The handle of the listening socket, or -1 with the reason in e."},
    {"sock.accept", sock_accept, "long (long handle)",
     "Takes the next connection of a listening socket, sleeping while other processes run until one comes; the new "
     "connection's handle, or -1 with the reason in e (22 for a handle that is not listening, or owned by another "
     "process, 11 when a table is full)."},
    {"sock.recv", sock_recv, "long (long handle, ref string buffer(), long n)",
     "sock.recv(handle, buffer, n) reads n bytes into the buffer, sleeping while other processes run until all have "
     "come or the connection ends; the number read, 0 at the end (later calls give -1 with e -1), -1 with e 22 for n "
     "outside 1 to the buffer's length."},
    {"sock.send", sock_send, "long (long handle, const string text(), long n)",
     "sock.send(handle, text, n) writes n bytes of the text (at most its length) into the connection's buffer, which "
     "goes out when full or at sock.flush; the bytes written, or -1."},
    {"sock.close", sock_close, "long (long handle, [long linger])",
     "Closes a socket or any other stream handle; with linger, a connection first waits that many seconds at most "
     "for its unsent data (-1: not at all). 0, or -1 with the reason in e."},
    {"sock.inherit", sock_inherit, "long (long handle)",
     "Makes the calling process the owner of a connection, which then reports to it; 0, or -1 with e 22 while the "
     "owner waits on it or when it is in error."},
};

}  // namespace

BuiltinFamily socket_builtins() {
    return {"sock", kRows};
}

}  // namespace tarv::builtins
