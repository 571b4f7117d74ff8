#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "platform/wait.h"

namespace tarv::platform {

/// A machine-wide, named queue of messages that its creator reads. It takes messages from the creator's user and from
/// the superuser, and goes, with what it still holds, when it is dropped or its process ends.
///
/// Each sender connects and brings one message. Those who connect and say nothing are bounded: at most kMostSenders
/// are kept, the oldest giving way to a newcomer, and none longer than kSenderTime; when the process runs out of
/// descriptors the oldest gives way too, and accepting pauses a moment when there is nobody to give way.
class Mailslot {
public:
    static constexpr size_t kMostSenders = 128;
    static constexpr std::chrono::seconds kSenderTime{10};
    static constexpr std::chrono::milliseconds kShortagePause{50};

    /// EEXIST when the name is taken.
    static Result<Mailslot> create(std::string_view name, size_t max_message_size);

    /// The oldest message, cut to the maximum size; ETIMEDOUT when none arrives in time.
    Result<std::string> receive(Timeout timeout);

    /// How many connected senders have not yet brought their messages.
    size_t waiting_senders() const { return senders_.size(); }

private:
    struct Sender {
        Descriptor socket;
        std::chrono::nanoseconds since;  // monotonic
    };

    Mailslot(Descriptor listener, size_t max_message_size)
        : listener_(std::move(listener)), max_message_size_(max_message_size) {}

    Status accept_senders();
    void read_senders();
    /// Makes room for one descriptor: the oldest sender goes, after its message when it brought one.
    bool drop_oldest_sender();
    void drop_idle_senders();
    /// Reads the message of a sender that has input, when it brought one.
    void take_message_of(const Sender& sender);
    Status wait_for_senders(Timeout timeout) const;

    Descriptor listener_;
    size_t max_message_size_;
    std::deque<Sender> senders_;        // connected, in the order of their connections, and not yet read
    std::deque<std::string> messages_;  // read and not yet delivered, in the same order
    std::chrono::nanoseconds accepting_paused_until_{};
};

/// The right to send one message to a mailslot. Fails with ENOENT when there is no such mailslot, with EACCES when it
/// would not take ours, and with EAGAIN when it is full.
Result<Descriptor> open_mailslot(std::string_view name);

/// EPIPE when the mailslot has gone since it was opened.
Status post_message(Descriptor mailslot, std::string_view message);

}  // namespace tarv::platform
