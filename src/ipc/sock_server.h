// Listening sockets whose connections, and connected sockets whose readiness, are reported through the wait of
// wait.h, so that the program goes on serving everything else meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ipc/wait.h"
#include "platform/descriptor.h"

namespace tarv {

// Interests of a registration.
inline constexpr uint32_t kSockRead = 2;
inline constexpr uint32_t kSockWrite = 4;

/// A listening server or a connected socket object, with the callbacks of its registration.
struct ipc_socket {
    platform::Descriptor socket;
    IoCallback accept_callback;  // servers
    uint32_t flags = 0;          // the interests of the last registration
    IoCallback read_callback;    // objects
    IoCallback write_callback;
};

/// A non-blocking listening TCP socket on all interfaces, with a backlog of 10, TCP_NODELAY and SO_LINGER of
/// 5 seconds. The port is chosen as sock_choose_port does, and written back when a service gave it.
platform::Descriptor sock_server_listen(const char* service, int& port);
/// The same on one address of this machine (kAnyAddress: all of them), optionally without address reuse.
platform::Descriptor sock_server_listen_at(const char* service, int& port, uint32_t address, bool reuse_address = true);
platform::Descriptor sock_server_listen_port(const char* service, int port);

/// A listening socket in a new record; null on failure.
std::unique_ptr<ipc_socket> sock_server_create(const char* service, int port);

/// `on_accept` runs, once, when a connection can be accepted; register again for the next. False, after logging, when
/// the wait's table is full and `when_full` says to refuse.
bool sock_server_register(ipc_socket& server, IoCallback on_accept, WhenFull when_full = WhenFull::abort);
/// Takes the named interests (kSockRead, kSockWrite) out of the wait; a server's accept interest is kSockRead.
void sock_server_unregister(ipc_socket& record, uint32_t interests);
/// Unregisters and closes; 0 or -1.
int sock_server_close(std::unique_ptr<ipc_socket> server);

/// Whether a program that this one starts gets the record's socket.
int sock_set_inherit(ipc_socket& record, bool inherit);

/// Accepts the waiting connection; empty, after logging, on failure.
platform::Descriptor IpcSockAccept(ipc_socket& server);

std::unique_ptr<ipc_socket> sock_object_create(platform::Descriptor socket);
/// Reports readability to `on_read` and writability, or a finished connect, to `on_write`, for the interests named.
/// False, with none of them registered, when the wait's table refuses one.
bool sock_object_register(ipc_socket& object, uint32_t interests, IoCallback on_read, IoCallback on_write,
                          WhenFull when_full = WhenFull::abort);
void sock_object_free(std::unique_ptr<ipc_socket> object);

// What a SelectWait waits for: nothing, writing, and (any other mode) reading.
inline constexpr int kSelectNone = 0;
inline constexpr int kSelectWrite = 2;
inline constexpr int kSelectRead = 1;

/// A blocking wait for a transfer that reports its progress: the socket, what it waits for, the interval between
/// reports, and a report that gives false to give up.
struct SelectWait {
    int socket = -1;
    int mode = 0;
    int64_t interval_us = 0;
    std::function<bool(int32_t count)> progress;
    int32_t count = 0;
    std::string error_text;  // at most 512 characters
};
/// 1 when the socket is ready (at once without a mode or a report); 0 after a failed wait, with its error text, or
/// when the report gave up.
int sock_select_ready(SelectWait& wait);

}  // namespace tarv
