#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>

namespace tarv {

struct KelmMessage {
    std::string data;
    std::string mask;  // empty for none
    int32_t sender = 0;
    int32_t type = 0;
};

/// The messages that other processes have sent to one, in the order of their arrival.
///
/// A selector of 0 picks the first message, a positive one the first of that type, and -t the first of type t or less.
class MessageQueue {
public:
    static constexpr size_t kMaxData = 16384;

    /// Data beyond kMaxData is dropped.
    void kelm_queue_append(KelmMessage message);
    std::optional<KelmMessage> kelm_queue_take(int32_t selector);
    /// Valid until that message is taken.
    const KelmMessage* peek(int32_t selector) const;

    bool empty() const { return messages_.empty(); }

private:
    std::list<KelmMessage> messages_;
};

}  // namespace tarv
