#include "ipc/socket_channel.h"

#include <algorithm>
#include <climits>
#include <list>
#include <utility>

#include "env/log/log.h"
#include "ipc/connection.h"
#include "ipc/wait.h"
#include "platform/descriptor.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace tarv {
namespace {

MappedRead mapped_read;
MappedWrite mapped_write;

int32_t as_mapped_length(size_t length) {
    return static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
}

/// A program that ends before it has taken its pipes leaves the offer unread, and that ends its socket with a reset:
/// the end as any other, after which the pipe tells that the program has gone.
bool socket_ended(const platform::Result<size_t>& count) {
    return count ? *count == 0 : count.error().number == ECONNRESET;
}

/// That the peer has gone is no news here: the connection deals with it.
int64_t failure(const char* call, platform::Error error) {
    errno = error.number;
    if (errno != EPIPE && errno != ECONNRESET) log_mesg("IPC", 0, "%s() failed, error %d\n", call, errno);
    return -1;
}

/// A server ends in its own time once its connection is closed; this collects those that have.
void collect_later(platform::ChildProcess server) {
    static auto& ending = *new std::list<platform::ChildProcess>;  // connections may close while the process exits
    ending.push_back(std::move(server));
    ending.remove_if([](platform::ChildProcess& process) { return process.wait_for({}).has_value(); });
}

}  // namespace

void IpcSetMappedReadWrite(MappedRead read, MappedWrite write) {
    if (!IpcSelectEnabled()) {
        log_mesg("ipc", kLogWarning, "Useless to use IpcSetMappedReadWrite() without calling EnableSelect()");
        return;
    }
    mapped_read = read;
    mapped_write = write;
}

SocketChannel::SocketChannel(uint32_t flags, platform::Descriptor socket, platform::Descriptor write_socket,
                             std::optional<platform::ChildProcess> server)
    : flags_(flags), socket_(std::move(socket)), write_socket_(std::move(write_socket)), server_(std::move(server)) {}

SocketChannel::~SocketChannel() {
    const int error = errno;  // a channel may go while its owner reports a failure
    close();
    errno = error;
    if (server_) collect_later(std::move(*server_));
}

int SocketChannel::close() {
    if (socket_ && (flags_ & kIpcSocket)) (void)platform::shut_down(socket_.number());
    socket_ = {};
    write_socket_ = {};
    // The read end that waited for the socket's end goes with it, so that the program sees nobody reads its answers.
    offered_input_ = {};
    handover_ = Handover::none;
    errno = 0;
    return 0;
}

int64_t SocketChannel::read(void* destination, size_t length) {
    const int64_t count = fd_read(destination, length);
    if (count < 0) report_failure("fd_read", socket_.number());
    return count;
}

int64_t SocketChannel::read_now(void* destination, size_t length) {
    if (mapped_read || kept_failure_) return 0;
    const platform::Result<size_t> count = receive_now({static_cast<char*>(destination), length});
    if (!count && count.error().number != EAGAIN) kept_failure_ = count.error();
    return count ? static_cast<int64_t>(*count) : 0;
}

int64_t SocketChannel::write(const void* source, size_t length) {
    const int64_t count = fd_write(source, length);
    if (count < 0) report_failure("fd_write", write_descriptor());
    return count;
}

int64_t SocketChannel::fd_read(void* destination, size_t length) {
    if (mapped_read) {
        return platform::uninterrupted(
            [&] { return mapped_read(descriptor(), destination, as_mapped_length(length)); });
    }
    const platform::Result<size_t> count = kept_failure_ ? *std::exchange(kept_failure_, std::nullopt)
                                                         : receive(std::span(static_cast<char*>(destination), length));
    // A wait for input that fails is the pending read's failure, named as the wait for its result.
    if (!count) return failure(std::exchange(wait_failed_, false) ? "GetOverlappedResult" : "ReadFile", count.error());
    // A pipe has no orderly end: the other side has gone.
    if (*count == 0 && (flags_ & kIpcPipe)) return failure("ReadFile", {EPIPE});
    return static_cast<int64_t>(*count);
}

int64_t SocketChannel::fd_write(const void* source, size_t length) {
    if (mapped_write) {
        const int count =
            platform::uninterrupted([&] { return mapped_write(write_descriptor(), source, as_mapped_length(length)); });
        return count >= 0 && static_cast<size_t>(count) == length ? count : -1;
    }
    const std::string_view bytes(static_cast<const char*>(source), length);
    const platform::Status sent =
        output_piped_ ? platform::write_all(write_descriptor(), bytes) : platform::send_all(write_descriptor(), bytes);
    return sent ? static_cast<int64_t>(length) : failure("WriteFile", sent.error());
}

platform::Result<size_t> SocketChannel::receive(std::span<char> buffer) {
    if (!(flags_ & kIpcPipe)) return platform::receive_some(descriptor(), buffer);
    // A connection that never got its pipe fails at its first transfer: poll would pass over the missing descriptor
    // and wait for ever.
    if (!socket_) return platform::Error{EBADF};
    std::optional<platform::Result<size_t>> early;
    const bool arrived = spin_.try_for_a_spell([&] {
        early = receive_now(buffer);
        return *early || early->error().number != EAGAIN;
    });
    if (arrived) return *early;
    platform::Result<size_t> count = receive_when_readable(buffer);
    spin_.waited();
    return count;
}

platform::Result<size_t> SocketChannel::receive_now(std::span<char> buffer) {
    if (input_piped_) return platform::read_some(descriptor(), buffer);
    if (handover_ == Handover::awaited) {
        platform::Result<platform::Received> received = platform::receive_now_with_descriptors(descriptor(), buffer);
        if (!received) return received.error();
        if (received->descriptors.empty()) {
            if (received->count > 0) handover_ = Handover::none;  // a peer that speaks on the socket
            return received->count;
        }
        handover_ = Handover::none;
        if (received->descriptors.size() != 2) return platform::Error{EPROTO};
        // Writes move at once; the client wrote nothing on the socket after its offer.
        platform::ignore_broken_pipes();
        write_socket_ = std::move(received->descriptors[1]);
        output_piped_ = true;
        offered_input_ = std::move(received->descriptors[0]);
        if (platform::Status moved = move_input(); !moved) return moved.error();
        return platform::read_some(descriptor(), buffer);
    }
    platform::Result<size_t> count = platform::receive_now(descriptor(), buffer);
    if (handover_ != Handover::offered || !socket_ended(count)) return count;
    if (platform::Status moved = move_input(); !moved) return moved.error();
    return platform::read_some(descriptor(), buffer);
}

platform::Status SocketChannel::move_input() {
    handover_ = Handover::none;
    if (platform::Status made = platform::make_nonblocking(offered_input_.number()); !made) return made;
    if (platform::Status placed = platform::take_place(socket_, std::move(offered_input_)); !placed) return placed;
    input_piped_ = true;
    return {};
}

void SocketChannel::offer_pipes() {
    platform::Result<platform::Pipe> requests = platform::make_pipe();
    platform::Result<platform::Pipe> answers = requests ? platform::make_pipe() : requests.error();
    if (!answers) return;
    const int theirs[] = {requests->read_end.number(), answers->write_end.number()};
    if (!platform::send_descriptors(socket_.number(), theirs)) return;
    platform::ignore_broken_pipes();
    (void)platform::end_writes(socket_.number());
    write_socket_ = std::move(requests->write_end);
    output_piped_ = true;
    offered_input_ = std::move(answers->read_end);
    handover_ = Handover::offered;
}

bool SocketChannel::moved_on_at_end() {
    if (handover_ != Handover::offered) return false;
    char first;
    return socket_ended(platform::peek_now(socket_.number(), {&first, 1})) && move_input();
}

/// A reader asleep in recv() on a local socket is woken again each time the peer takes what it sent, as that makes room
/// to write; one asleep in poll() for input is woken only by the input, so a request's answer costs one wake-up.
platform::Result<size_t> SocketChannel::receive_when_readable(std::span<char> buffer) {
    for (;;) {
        platform::Watch input{descriptor()};
        if (const platform::Result<int> ready = platform::wait_for_any({&input, 1}, {});
            !ready && ready.error().number != EINTR) {
            wait_failed_ = true;
            return ready.error();
        }
        platform::Result<size_t> count = receive_now(buffer);
        if (count || count.error().number != EAGAIN) return count;
    }
}

void SocketChannel::report_failure(const char* operation, int socket) const {
    if (!(flags_ & kIpcClient)) return;
    log_mesg("IPC", 0, "Connection to server lost: %s %d: num_bytes -1 errno %d\n", operation, socket, errno);
}

}  // namespace tarv
