#include "ipc/descriptor_sets.h"

#include <algorithm>

#include "env/log/log.h"
#include "platform/wait.h"

namespace tarv {

void DescriptorSet::add(int socket) {
    if (std::ranges::count(registered_, socket) == 0) registered_.push_back(socket);
}

void DescriptorSet::remove(int socket) {
    std::erase(registered_, socket);
}

bool DescriptorSet::is_ready(int socket) const {
    return std::ranges::count(ready_, socket) > 0;
}

void DescriptorSet::drop_ready(int socket) {
    std::erase(ready_, socket);
}

int al_select(DescriptorSets& sets, int64_t timeout_us) {
    using platform::Interest;
    const auto set_for = [&](Interest interest) -> DescriptorSet& {
        return interest == Interest::read ? sets.read : interest == Interest::write ? sets.write : sets.except;
    };

    std::vector<platform::Watch> watches;
    for (const Interest interest : {Interest::read, Interest::write, Interest::exception}) {
        set_for(interest).empty_ready();
        for (const int socket : set_for(interest).registered()) watches.push_back({socket, interest});
    }

    const platform::Result<int> ready = platform::wait_for_any(watches, platform::timeout_of(timeout_us));
    if (!ready) {
        errno = ready.error().number;
        if (errno != EINTR) {
            log_mesg("al_select", 0, "The select() call returned with error. The error number is: %d", errno);
        }
        return -1;
    }
    for (const platform::Watch& watch : watches) {
        if (watch.ready) set_for(watch.interest).put_ready(watch.descriptor);
    }
    return *ready;
}

}  // namespace tarv
