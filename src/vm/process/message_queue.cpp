#include "vm/process/message_queue.h"

#include <algorithm>

namespace tarv {
namespace {

auto picked_by(int32_t selector) {
    return [selector](const KelmMessage& message) { return selects_type(selector, message.type); };
}

}  // namespace

void MessageQueue::kelm_queue_append(KelmMessage message) {
    if (message.data.size() > kMaxData) message.data.resize(kMaxData);
    messages_.push_back(std::move(message));
}

std::optional<KelmMessage> MessageQueue::kelm_queue_take(int32_t selector) {
    const auto found = std::ranges::find_if(messages_, picked_by(selector));
    if (found == messages_.end()) return std::nullopt;
    KelmMessage message = std::move(*found);
    messages_.erase(found);
    return message;
}

const KelmMessage* MessageQueue::peek(int32_t selector) const {
    const auto found = std::ranges::find_if(messages_, picked_by(selector));
    return found == messages_.end() ? nullptr : &*found;
}

}  // namespace tarv
