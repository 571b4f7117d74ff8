#include "ipc/sock_server.h"

#include <cerrno>
#include <cstring>

#include "env/log/log.h"
#include "ipc/sock_client.h"
#include "platform/host_address.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";
constexpr int kBacklog = 10;
constexpr size_t kErrorTextRoom = 512;

bool ready_for(int socket, platform::Interest interest) {
    platform::Watch watch{socket, interest};
    const platform::Result<int> ready = platform::wait_for_any({&watch, 1}, std::chrono::microseconds(0));
    return ready && *ready > 0 && (watch.ready || watch.hung_up);
}

IoCallback reading(ipc_socket& object) {
    return [&object] {
        const IoCallback callback = object.read_callback;  // it may unregister and free the object
        if (callback) callback();
    };
}

IoCallback writing(ipc_socket& object) {
    return [&object] {
        const IoCallback callback = object.write_callback;
        if (callback) callback();
    };
}

/// Wait mode: the one entry of an object, for the interests that its flags still name. It replaces an earlier one.
bool add_object(ipc_socket& object, WhenFull when_full) {
    const int socket = object.socket.number();
    if (object.flags == kSockWrite)
        return IpcAddObject(socket, writing(object), {}, platform::Interest::write, when_full);
    if (object.flags == kSockRead)
        return IpcAddObject(socket, reading(object), {}, platform::Interest::read, when_full);
    // Both: one entry that is ready for either, and tells them apart when it is served. A callback may take an
    // interest away, and the other is then not served.
    auto either = [&object, socket] {
        const bool readable = ready_for(socket, platform::Interest::read);
        const bool writable = ready_for(socket, platform::Interest::write);
        if (writable && (object.flags & kSockWrite) && object.write_callback) {
            const IoCallback callback = object.write_callback;
            callback();
        }
        if (readable && (object.flags & kSockRead) && object.read_callback) {
            const IoCallback callback = object.read_callback;
            callback();
        }
    };
    return IpcAddObject(
        socket, either, [socket] { return ready_for(socket, platform::Interest::write); }, platform::Interest::read,
        when_full);
}

}  // namespace

platform::Descriptor sock_server_listen(const char* service, int& port) {
    return sock_server_listen_at(service, port, platform::kAnyAddress);
}

platform::Descriptor sock_server_listen_at(const char* service, int& port, uint32_t address, bool reuse_address) {
    const std::optional<uint16_t> chosen = sock_choose_port(service, port);
    if (!chosen) return {};
    if (port >= 0 && *chosen != port) port = *chosen;
    platform::Result<platform::Descriptor> listener = platform::new_tcp_socket();
    if (!listener) {
        errno = listener.error().number;
        log_mesg(kArea, 0, "Create Tcp socket( ) failed: error %d", errno);
        return {};
    }
    if (platform::Status bound = reuse_address ? platform::set_reuse_address(listener->number()) : platform::Status();
        !bound || !(bound = platform::bind_tcp(listener->number(), {address, *chosen}))) {
        errno = bound.error().number;
        log_mesg(kArea, 0, "TCP bind() to port %d failed, error %d", *chosen, errno);
        return {};
    }
    if (const platform::Status listening = platform::listen_on(listener->number(), kBacklog); !listening) {
        errno = listening.error().number;
        log_mesg(kArea, 0, "TCP listen() failed, error %d", errno);
        return {};
    }
    // Accepting never waits: a connection that was reset after it was reported is an error, not a hang.
    if (sock_set_options(listener->number(), kSockNoDelay | kSockLinger | kSockNonBlocking) != 0) return {};
    return std::move(*listener);
}

platform::Descriptor sock_server_listen_port(const char* service, int port) {
    return sock_server_listen(service, port);
}

std::unique_ptr<ipc_socket> sock_server_create(const char* service, int port) {
    platform::Descriptor listener = sock_server_listen(service, port);
    if (!listener) return nullptr;
    auto server = std::make_unique<ipc_socket>();
    server->socket = std::move(listener);
    return server;
}

bool sock_server_register(ipc_socket& server, IoCallback on_accept, WhenFull when_full) {
    server.accept_callback = std::move(on_accept);
    server.flags = kSockRead;
    auto call = [&server] {
        const IoCallback callback = server.accept_callback;  // it may unregister and close the server
        if (callback) callback();
    };
    const int socket = server.socket.number();
    return IpcSelectEnabled() ? IpcAddInputFd(socket, call, when_full)
                              : IpcAddObject(socket, call, {}, platform::Interest::read, when_full);
}

void sock_server_unregister(ipc_socket& record, uint32_t interests) {
    const int socket = record.socket.number();
    if (IpcSelectEnabled()) {
        if (interests & kSockRead) ipc_remove_fd(socket);
        if (interests & kSockWrite) ipc_remove_write_fd(socket);
        record.flags &= ~interests;
        return;
    }
    const uint32_t before = record.flags;
    record.flags &= ~interests;
    if ((record.flags & (kSockRead | kSockWrite)) == 0) {
        ipc_remove_object(socket);
    } else if (record.flags != before) {
        // The interest that is left keeps being reported, and the one taken away no longer is. Replacing the entry
        // needs no room of its own.
        add_object(record, WhenFull::abort);
    }
}

int sock_server_close(std::unique_ptr<ipc_socket> server) {
    if (!server) return -1;
    sock_server_unregister(*server, kSockRead | kSockWrite);
    return server->socket.close() ? 0 : -1;
}

int sock_set_inherit(ipc_socket& record, bool inherit) {
    return set_handle_inherit(record.socket.number(), inherit);
}

platform::Descriptor IpcSockAccept(ipc_socket& server) {
    return sock_accept(server.socket.number());
}

std::unique_ptr<ipc_socket> sock_object_create(platform::Descriptor socket) {
    auto object = std::make_unique<ipc_socket>();
    object->socket = std::move(socket);
    return object;
}

bool sock_object_register(ipc_socket& object, uint32_t interests, IoCallback on_read, IoCallback on_write,
                          WhenFull when_full) {
    object.read_callback = std::move(on_read);
    object.write_callback = std::move(on_write);
    object.flags = interests & (kSockRead | kSockWrite);
    if (IpcSelectEnabled()) {
        const int socket = object.socket.number();
        if ((interests & kSockRead) && !IpcAddInputFd(socket, reading(object), when_full)) return false;
        if ((interests & kSockWrite) && !IpcAddInputHandle(socket, writing(object), when_full)) {
            // Both or neither: a read interest alone would be served for an object that was refused.
            if (interests & kSockRead) ipc_remove_fd(socket);
            return false;
        }
        return true;
    }
    return add_object(object, when_full);
}

void sock_object_free(std::unique_ptr<ipc_socket> object) {
    if (object) sock_server_unregister(*object, kSockRead | kSockWrite);
}

int sock_select_ready(SelectWait& wait) {
    if (wait.mode == kSelectNone || !wait.progress) return 1;
    const platform::Interest interest =
        wait.mode == kSelectWrite ? platform::Interest::write : platform::Interest::read;
    while (true) {
        platform::Watch watch{wait.socket, interest};
        const platform::Result<int> ready =
            platform::wait_for_any({&watch, 1}, std::chrono::microseconds(wait.interval_us));
        if (!ready) {
            if (ready.error().number == EINTR) continue;
            wait.error_text = std::string(std::strerror(ready.error().number)).substr(0, kErrorTextRoom);
            return 0;
        }
        if (*ready > 0) return 1;
        if (!wait.progress(wait.count)) return 0;
    }
}

}  // namespace tarv
