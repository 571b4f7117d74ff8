#include "util/handle_table.h"

namespace tarv {

namespace {

constexpr uint32_t kFirstHandle = INT32_MAX;

constexpr uint32_t index_of(int32_t handle) {
    return kFirstHandle - static_cast<uint32_t>(handle);
}

}  // namespace

std::optional<int32_t> HandleTable::add(void* object, int32_t owner) {
    auto index = static_cast<uint32_t>(entries_.size());
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else if (index < kFirstHandle) {
        entries_.emplace_back();
    } else {
        return std::nullopt;
    }
    entries_[index] = {object ? object : released_object(), owner};
    return static_cast<int32_t>(kFirstHandle - index);
}

void* HandleTable::find(int32_t handle) const {
    const uint32_t index = index_of(handle);
    return index < entries_.size() ? entries_[index].object : nullptr;
}

bool HandleTable::invalidate(int32_t handle) {
    if (!find(handle)) return false;
    entries_[index_of(handle)].object = released_object();
    return true;
}

bool HandleTable::remove(int32_t handle) {
    if (!find(handle)) return false;
    free_entry(index_of(handle));
    return true;
}

void HandleTable::release(int32_t owner) {
    if (owner == 0) return;
    for (uint32_t index = 1; index < entries_.size(); ++index) {
        if (entries_[index].owner == owner) free_entry(index);
    }
}

void HandleTable::free_entry(uint32_t index) {
    entries_[index] = {};
    free_.push_back(index);
}

void* HandleTable::released_object() {
    static char marker;
    return &marker;
}

HandleTable& al_id_table() {
    static HandleTable& table = *new HandleTable;
    return table;
}

}  // namespace tarv
