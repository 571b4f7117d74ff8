// console/property_change.h
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "console/host.h"

/// What a worker thread or a page hands to the console's main thread: it is posted through the host's notification
/// handle, and the snap-in applies it there when the host delivers `Notification::property_change`. The post carries
/// only a number, under which the change waits in its snap-in's post office: a change whose poster is gone by then,
/// or whose snap-in has closed, is never reached through a stale address.
namespace tarv::console {

class TarvManSnapIn;

class PropertyChange {
public:
    virtual ~PropertyChange() = default;
    /// On the main thread.
    virtual void apply(TarvManSnapIn& snap_in) = 0;
    /// After `apply`: a waiting poster is released here.
    virtual void complete() {}
};

class PostOffice {
public:
    /// Any thread. False when the host refused the post; the change is then dropped.
    bool post(Notifier& notifier, std::shared_ptr<PropertyChange> change);
    /// The change posted under this number, once; nothing for a number that is unknown or taken.
    std::shared_ptr<PropertyChange> take(intptr_t number);

private:
    std::mutex mutex_;
    std::unordered_map<intptr_t, std::shared_ptr<PropertyChange>> waiting_;
    intptr_t last_ = 0;
};

}  // namespace tarv::console
