#pragma once

#include <memory>
#include <unordered_map>

#include "vm/process/process.h"

namespace tarv {

/// Objects that a process knows by pointer handles of one kind, and that go with it. For use in a ProcessExtension.
template <class Object, HandleKind kKind>
class OwnedHandles {
public:
    explicit OwnedHandles(mir_process& process) : handles_(process.handles) {}

    int32_t add(std::unique_ptr<Object> object) {
        const int32_t handle = handles_.mir_pointer_handle(kKind, object.get());
        objects_[handle] = std::move(object);
        return handle;
    }

    /// Null for a number that is not a handle at present.
    Object* find(int32_t handle) const { return static_cast<Object*>(handles_.find(kKind, handle)); }

    /// An unknown handle is ignored.
    void remove(int32_t handle) {
        if (objects_.erase(handle) > 0) handles_.pointer_handle_release(kKind, handle);
    }

private:
    PointerHandles& handles_;
    std::unordered_map<int32_t, std::unique_ptr<Object>> objects_;
};

}  // namespace tarv
