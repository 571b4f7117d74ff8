#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/wait.h"

namespace tarv::platform {

/// A machine-wide, named queue of messages that its creator reads. It takes messages from the creator's user and from
/// the superuser, and goes, with what it still holds, when it is dropped or its process ends.
class Mailslot {
public:
    /// EEXIST when the name is taken.
    static Result<Mailslot> create(std::string_view name, size_t max_message_size);

    /// The oldest message, cut to the maximum size; ETIMEDOUT when none arrives in time.
    Result<std::string> receive(Timeout timeout);

private:
    Mailslot(Descriptor listener, size_t max_message_size)
        : listener_(std::move(listener)), max_message_size_(max_message_size) {}

    std::optional<std::string> take_message();
    Status accept_sender();
    Status wait_for_senders(Timeout timeout) const;

    Descriptor listener_;
    size_t max_message_size_;
    std::deque<Descriptor> senders_;  // connected, and not yet read; each brings one message
};

/// The right to send one message to a mailslot. Fails with ENOENT when there is no such mailslot, with EACCES when it
/// would not take ours, and with EAGAIN when it is full.
Result<Descriptor> open_mailslot(std::string_view name);

/// EPIPE when the mailslot has gone since it was opened.
Status post_message(Descriptor mailslot, std::string_view message);

}  // namespace tarv::platform
