#include "platform/mailslot.h"

#include <vector>

#include "platform/account.h"
#include "platform/local_socket.h"

// Each message comes on a connection of its own, so the listener's backlog is the queue and keeps the order.

namespace tarv::platform {

using namespace std::chrono;

Result<Mailslot> Mailslot::create(std::string_view name, size_t max_message_size) {
    Result<Descriptor> listener = listen_locally(name, SocketKind::messages);
    if (!listener) return listener.error().number == EADDRINUSE ? Error{EEXIST} : listener.error();
    return Mailslot(std::move(*listener), max_message_size);
}

Result<std::string> Mailslot::receive(Timeout timeout) {
    const auto start = steady_clock::now();
    while (true) {
        if (std::optional<std::string> message = take_message()) return std::move(*message);

        const Status accepted = accept_sender();
        if (accepted) continue;
        if (accepted.error().number != EAGAIN) return accepted.error();

        Timeout left;
        if (timeout) left = *timeout - duration_cast<microseconds>(steady_clock::now() - start);
        if (left && *left <= 0us) return Error{ETIMEDOUT};
        if (const Status waited = wait_for_senders(left); !waited) return waited.error();
    }
}

std::optional<std::string> Mailslot::take_message() {
    for (auto sender = senders_.begin(); sender != senders_.end();) {
        if (!wait_readable(sender->number(), 0us)) {
            ++sender;
            continue;
        }
        std::string message(max_message_size_, '\0');
        const size_t length = receive_message(sender->number(), message).value_or(0);
        sender = senders_.erase(sender);
        if (length > 0) return message.substr(0, length);
    }
    return std::nullopt;
}

Status Mailslot::accept_sender() {
    Result<Descriptor> sender = accept_connection(listener_.number());
    if (!sender) return sender.error();
    if (peer_is_trusted(sender->number())) senders_.push_back(std::move(*sender));
    return {};
}

Status Mailslot::wait_for_senders(Timeout timeout) const {
    std::vector<Watch> watches{{listener_.number()}};
    for (const Descriptor& sender : senders_) watches.push_back({sender.number()});
    const Result<int> ready = wait_for_any(watches, timeout);
    if (!ready && ready.error().number != EINTR) return ready.error();
    return {};
}

Result<Descriptor> open_mailslot(std::string_view name) {
    Result<Descriptor> socket = connect_locally(name, SocketKind::messages);
    if (!socket) return socket.error().number == ECONNREFUSED ? Error{ENOENT} : socket.error();
    const Result<Peer> reader = peer_of(socket->number());
    if (!reader) return reader.error();
    if (!is_superuser() && reader->user_id != current_user_id()) return Error{EACCES};
    return socket;
}

Status post_message(Descriptor mailslot, std::string_view message) {
    const Status sent = send_all(mailslot.number(), message);
    return !sent && sent.error().number == ECONNRESET ? Error{EPIPE} : sent;
}

}  // namespace tarv::platform
