#pragma once

#include <optional>
#include <span>

#include "env/streams/stream.h"
#include "platform/brief_spin.h"
#include "platform/process.h"

namespace tarv {

/// The channel of a pipe or socket connection. It owns the sockets, and the server's process when that is our child.
class SocketChannel : public StreamTransport {
public:
    /// `flags` are the connection's. Without a `write_socket`, `socket` serves both directions.
    SocketChannel(uint32_t flags, platform::Descriptor socket, platform::Descriptor write_socket = {},
                  std::optional<platform::ChildProcess> server = {});
    ~SocketChannel() override;

    int64_t read(void* destination, size_t length) override;
    /// A failure is kept for the next `read`.
    int64_t read_now(void* destination, size_t length) override;
    /// All of it, or -1.
    int64_t write(const void* source, size_t length) override;
    /// Shuts a socket down in both directions and closes the descriptors; the server's process is still collected at
    /// destruction.
    int close() override;
    int descriptor() const override { return socket_.number(); }

private:
    int64_t fd_read(void* destination, size_t length);
    /// Over a pipe the peer is a program on this machine, which often answers before a sleep would have begun.
    platform::Result<size_t> receive(std::span<char> buffer);
    /// Never waits: EAGAIN when nothing has arrived.
    platform::Result<size_t> receive_now(std::span<char> buffer) const;
    platform::Result<size_t> receive_when_readable(std::span<char> buffer);
    int64_t fd_write(const void* source, size_t length);
    int write_descriptor() const { return (write_socket_ ? write_socket_ : socket_).number(); }
    void report_failure(const char* operation, int socket) const;

    uint32_t flags_;
    platform::Descriptor socket_;
    platform::Descriptor write_socket_;
    std::optional<platform::ChildProcess> server_;
    platform::BriefSpin spin_;
    std::optional<platform::Error> kept_failure_;  // what a read_now found
    bool wait_failed_ = false;                     // the last receive failed in its wait for input, not in its read
};

}  // namespace tarv
