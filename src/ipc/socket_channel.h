#pragma once

#include <optional>
#include <span>
#include <vector>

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

    /// Delivers what take_arrived took in first.
    int64_t read(void* destination, size_t length) override;
    /// All of it, or -1.
    int64_t write(const void* source, size_t length) override;
    int descriptor() const override { return socket_.number(); }

    /// Takes in what has come, without waiting, for the reads that follow: the count, 0 at the end, or -1 (EAGAIN when
    /// nothing has come, or when what came before is still held). Fails quietly: the read that follows, or a wait,
    /// reports what went wrong. For a wait that would otherwise ask the system whether input has come and then read it.
    int64_t take_arrived();
    bool holds_input() const { return held_next_ < held_end_; }

private:
    int64_t fd_read(void* destination, size_t length);
    /// Over a pipe the peer is a program on this machine, which often answers before a sleep would have begun.
    platform::Result<size_t> receive(std::span<char> buffer);
    int64_t fd_write(const void* source, size_t length);
    int write_descriptor() const { return (write_socket_ ? write_socket_ : socket_).number(); }
    void report_failure(const char* operation, int socket) const;

    uint32_t flags_;
    platform::Descriptor socket_;
    platform::Descriptor write_socket_;
    std::optional<platform::ChildProcess> server_;
    platform::BriefSpin spin_;
    std::vector<char> held_;  // what take_arrived took in, of which [held_next_, held_end_) is not read yet
    size_t held_next_ = 0;
    size_t held_end_ = 0;
};

}  // namespace tarv
