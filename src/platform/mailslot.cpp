#include "platform/mailslot.h"

#include <algorithm>
#include <vector>

#include "platform/account.h"
#include "platform/clock.h"
#include "platform/local_socket.h"

// Each message comes on a connection of its own, so the listener's backlog is the queue and keeps the order.

namespace tarv::platform {

using namespace std::chrono;

namespace {

// Accepted in one go before those accepted are read, so that a crowd at the door does not keep the messages waiting.
constexpr size_t kAcceptsAtOnce = 4 * Mailslot::kMostSenders;

bool is_shortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

Result<Mailslot> Mailslot::create(std::string_view name, size_t max_message_size) {
    Result<Descriptor> listener = listen_locally(name, SocketKind::messages);
    if (!listener) return listener.error().number == EADDRINUSE ? Error{EEXIST} : listener.error();
    return Mailslot(std::move(*listener), max_message_size);
}

Result<std::string> Mailslot::receive(Timeout timeout) {
    const nanoseconds start = monotonic_time();
    while (true) {
        if (!messages_.empty()) {
            std::string message = std::move(messages_.front());
            messages_.pop_front();
            return message;
        }
        if (const Status accepted = accept_senders(); !accepted) return accepted.error();
        read_senders();
        if (!messages_.empty()) continue;
        drop_idle_senders();

        const nanoseconds now = monotonic_time();
        std::optional<nanoseconds> left;
        if (timeout) {
            left = *timeout - (now - start);
            if (*left <= 0ns) return Error{ETIMEDOUT};
        }
        // Woken for the first sender to be let go, and for the end of a pause in accepting.
        if (!senders_.empty()) {
            const nanoseconds until = senders_.front().since + kSenderTime - now;
            left = std::min(left.value_or(until), std::max(until, nanoseconds(0)));
        }
        if (accepting_paused_until_ > now)
            left = std::min(left.value_or(kShortagePause), accepting_paused_until_ - now);
        Timeout wait;
        if (left) wait = duration_cast<microseconds>(*left) + 1us;
        if (const Status waited = wait_for_senders(wait); !waited) return waited.error();
    }
}

Status Mailslot::accept_senders() {
    if (accepting_paused_until_ > monotonic_time()) return {};
    accepting_paused_until_ = {};
    for (size_t accepts = 0; accepts < kAcceptsAtOnce; ++accepts) {
        Result<Descriptor> sender = accept_connection(listener_.number());
        if (!sender) {
            const int error = sender.error().number;
            if (error == EAGAIN || error == EWOULDBLOCK) return {};
            // A sender that gave up before it was accepted.
            if (error == ECONNABORTED || error == EPROTO) continue;
            if (!is_shortage(error)) return sender.error();
            // Out of descriptors: one waiting sender makes room; with nobody to give way, accepting pauses.
            if (drop_oldest_sender()) continue;
            accepting_paused_until_ = monotonic_time() + kShortagePause;
            return {};
        }
        if (!peer_is_trusted(sender->number())) continue;
        if (senders_.size() >= kMostSenders) drop_oldest_sender();
        senders_.push_back({std::move(*sender), monotonic_time()});
    }
    return {};
}

void Mailslot::read_senders() {
    if (senders_.empty()) return;
    std::vector<Watch> watches;
    watches.reserve(senders_.size());
    for (const Sender& sender : senders_) watches.push_back({sender.socket.number()});
    const Result<int> ready = wait_for_any(watches, 0us);
    if (!ready || *ready == 0) return;
    std::deque<Sender> waiting;
    for (size_t index = 0; index < senders_.size(); ++index) {
        if (watches[index].ready || watches[index].hung_up) {
            take_message_of(senders_[index]);
        } else {
            waiting.push_back(std::move(senders_[index]));
        }
    }
    senders_ = std::move(waiting);
}

void Mailslot::take_message_of(const Sender& sender) {
    std::string message(max_message_size_, '\0');
    const size_t length = receive_message(sender.socket.number(), message).value_or(0);
    if (length > 0) messages_.push_back(message.substr(0, std::min(length, max_message_size_)));
}

bool Mailslot::drop_oldest_sender() {
    if (senders_.empty()) return false;
    if (has_input(senders_.front().socket.number())) take_message_of(senders_.front());
    senders_.pop_front();
    return true;
}

void Mailslot::drop_idle_senders() {
    const nanoseconds now = monotonic_time();
    while (!senders_.empty() && now - senders_.front().since >= kSenderTime) drop_oldest_sender();
}

Status Mailslot::wait_for_senders(Timeout timeout) const {
    std::vector<Watch> watches;
    watches.reserve(senders_.size() + 1);
    if (accepting_paused_until_ <= monotonic_time()) watches.push_back({listener_.number()});
    for (const Sender& sender : senders_) watches.push_back({sender.socket.number()});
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
