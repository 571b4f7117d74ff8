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

/// A selector of 0 selects every message, a positive one those of that type, and -t those of type t or less.
constexpr bool selects_type(int64_t selector, int32_t type) {
    return selector == 0 || (selector > 0 ? type == selector : type <= -selector);
}

/// The messages that other processes have sent to one, in the order of their arrival. A selector picks the first that
/// it selects.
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
