#pragma once

#include <optional>
#include <span>

#include "env/streams/stream.h"
#include "platform/brief_spin.h"
#include "platform/process.h"

namespace tarv {

/// The channel of a pipe or socket connection. It owns the sockets, and the server's process when that is our child.
///
/// A small message over a pipe takes about half the kernel's work of one over a local socket, so a client that started
/// its server offers two pipes, one each way, over the socket that joined them (`offer_pipes`), and a started program
/// takes them when its first input is that offer (`take_pipes_when_offered`); any other first input, as a display
/// server that starts the runtime sends it, keeps the conversation on the socket. Each end moves its writes to its
/// pipe when it has sent or taken the offer, and its reads when the socket has ended: what the other end wrote before
/// it moved is read first. A pipe's read end then takes the socket's descriptor number, which waits keep.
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

    /// Client side, before anything is written: sends the started program its ends of two new pipes. Where the pipes
    /// cannot be made or sent the conversation stays on the socket.
    void offer_pipes();
    /// Server side: the first input may be the client's offer.
    void take_pipes_when_offered() { handover_ = Handover::awaited; }
    /// Whether a socket that has ended, as a wait sees it, was only the old road of a conversation that has moved to
    /// its pipes; it has moved when this returns true.
    bool moved_on_at_end();

private:
    enum class Handover { none, offered, awaited };

    int64_t fd_read(void* destination, size_t length);
    /// Over a pipe the peer is a program on this machine, which often answers before a sleep would have begun.
    platform::Result<size_t> receive(std::span<char> buffer);
    /// Never waits: EAGAIN when nothing has arrived.
    platform::Result<size_t> receive_now(std::span<char> buffer);
    platform::Result<size_t> receive_when_readable(std::span<char> buffer);
    /// The pipe's read end takes the socket's place.
    platform::Status move_input();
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
    Handover handover_ = Handover::none;
    platform::Descriptor offered_input_;  // the read end that takes the socket's place once it has ended
    bool input_piped_ = false;
    bool output_piped_ = false;
};

}  // namespace tarv
