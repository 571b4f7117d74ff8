#include "console/property_change.h"

namespace tarv::console {

bool PostOffice::post(Notifier& notifier, std::shared_ptr<PropertyChange> change) {
    intptr_t number;
    {
        const std::lock_guard lock(mutex_);
        number = ++last_;
        waiting_.emplace(number, std::move(change));
    }
    if (succeeded(notifier.post(number))) return true;
    take(number);
    return false;
}

std::shared_ptr<PropertyChange> PostOffice::take(intptr_t number) {
    const std::lock_guard lock(mutex_);
    const auto found = waiting_.find(number);
    if (found == waiting_.end()) return nullptr;
    std::shared_ptr<PropertyChange> change = std::move(found->second);
    waiting_.erase(found);
    return change;
}

}  // namespace tarv::console
