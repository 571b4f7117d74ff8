#pragma once

#include "platform/mapping.h"

namespace tarv::platform {

/// A named mutex for the threads of several processes. Its holder may take it again, and it passes on when the holder
/// dies. One process provides it to the others.
class SharedMutex {
public:
    /// Creates it, or takes over the one that its users have kept alive. EBUSY while another process provides it.
    static Result<SharedMutex> provide(const SharedName& name);
    /// ENOENT when no process provides it.
    static Result<SharedMutex> open(const SharedName& name);

    Status lock();
    /// EPERM for a thread that does not hold it.
    Status unlock();

    /// Whether its provider is still there. The mutex works on without one.
    bool is_provided() const { return object_.has_owner(); }
    /// See SharedObject::leave.
    void leave() { object_.leave(); }
    int descriptor() const { return object_.descriptor(); }

private:
    SharedMutex(SharedObject object, MappedView view) : object_(std::move(object)), view_(std::move(view)) {}

    SharedObject object_;
    MappedView view_;
};

}  // namespace tarv::platform
