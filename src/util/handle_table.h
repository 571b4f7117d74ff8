#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarv {

/// Maps the integers that 4GL code holds to objects of the runtime. Each has an owner, so that all that a process
/// held can be released at once. Handles count down from 0x7FFFFFFE, and the one released last is used again first.
class HandleTable {
public:
    /// Nothing when the table is full.
    std::optional<int32_t> add(void* object, int32_t owner);
    /// Null for an unknown handle; released_object() for one that was invalidated.
    void* find(int32_t handle) const;

    /// Both are false for an unknown handle. An invalidated one stays taken until its owner is released.
    bool invalidate(int32_t handle);
    bool remove(int32_t handle);
    /// Does nothing for owner 0.
    void release(int32_t owner);

    /// Stands for an object that is gone.
    static void* released_object();

private:
    struct Entry {
        void* object = nullptr;  // null while free
        int32_t owner = 0;
    };

    void free_entry(uint32_t index);

    std::vector<Entry> entries_{1};  // index 0 is never handed out
    std::vector<uint32_t> free_;
};

/// The process's table.
HandleTable& al_id_table();

inline std::optional<int32_t> al_handle_alloc(void* object, int32_t owner) {
    return al_id_table().add(object, owner);
}
inline void* al_handle_get(int32_t handle) {
    return al_id_table().find(handle);
}
inline bool al_handle_invalidate(int32_t handle) {
    return al_id_table().invalidate(handle);
}
inline bool al_handle_free(int32_t handle) {
    return al_id_table().remove(handle);
}
inline void al_handle_release(int32_t owner) {
    al_id_table().release(owner);
}

}  // namespace tarv
