// What the two stores of the object cache have in common.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"

namespace tarv {

inline constexpr uint32_t kShmStoreVersion = 0x08060103;

/// The first member of either store's root.
struct ShmStoreHeader {
    uint32_t version;
    uint32_t type;  // kShmNodes or kShmSds
};

/// The root that the directory points to, when it is of this type and version.
template <class Root>
Root* find_store(uint32_t type) {
    void* root = shm_slot(ShmSlot::objects);
    const auto* header = static_cast<const ShmStoreHeader*>(root);
    return header && header->version == kShmStoreVersion && header->type == type ? static_cast<Root*>(root) : nullptr;
}

/// `count` empty records, or null.
template <class Record>
Record* shm_new(ShmAllocator allocate, size_t count = 1) {
    auto* records = static_cast<Record*>(allocate(count * sizeof(Record)));
    if (records) std::uninitialized_value_construct_n(records, count);
    return records;
}

inline const char* shm_node_strsave(ShmAllocator allocate, std::string_view text) {
    char* copy = shm_new<char>(allocate, text.size() + 1);
    if (copy) text.copy(copy, text.size());
    return copy;
}

/// Makes a complete record the first of its chain. Readers see the old chain or the new one.
template <class Record>
void push_front(std::atomic<Record*>& chain, Record* record) {
    record->next = chain.load();
    chain = record;
}

/// In nanoseconds, so that a file which is rewritten at once still counts as changed.
inline int64_t modification_time(const FileStatus& status) {
    return status.modified * 1'000'000'000 + status.modified_ns;
}

}  // namespace tarv
