#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "memory/pool.h"
#include "platform/threads.h"

namespace tarv {

/// All pools of the process, and the memory that they share. Reach it through a LockedHeap.
class Heap {
public:
    constexpr Heap()
        : permanent_(space_, mal_block_header::kPermanentId, kBaseAreaSize, kBaseCoalesceThreshold,
                     "base (without free)", permanent_color_name),
          default_(space_, 0, kBaseAreaSize, kBaseCoalesceThreshold, "base (with free)", default_color_name) {
        permanent_.next = &default_;
    }

    AddressSpace& space() { return space_; }
    /// The head of the list of pools: the default pool follows, and then the reserved ones, newest first.
    mal_pool& permanent_pool() { return permanent_; }
    mal_pool& default_pool() { return default_; }

    /// Id 0 is the default pool. Null for an unknown id.
    mal_pool* find(int id) {
        if (id == 0) return &default_;
        mal_pool* pool = bucket(id);
        while (pool && pool->header_id != static_cast<uint32_t>(id)) pool = pool->next_with_hash;
        return pool;
    }

    /// Null unless `block` is in use.
    mal_pool* owner_of(const mal_block_header* block) {
        mal_pool* pool = block->id == mal_block_header::kPermanentId ? &permanent_ : find(block->id);
        return pool && pool->holds(block) ? pool : nullptr;
    }

    /// Takes any free id for 0. Null when the id cannot be had.
    mal_pool* reserve(int id, size_t area_size, const char* name, MalColorNamer color_name);
    void release(mal_pool& pool);

    MalHook error_hook = nullptr;
    MalHook xml_error_hook = nullptr;
    int64_t allocations_allowed = -1;  // before they fail; negative: no limit

private:
    friend class LockedHeap;

    static constexpr size_t kBaseAreaSize = 32768;
    static constexpr size_t kBaseCoalesceThreshold = 5;

    static const char* permanent_color_name(int color);
    static const char* default_color_name(int color);

    mal_pool*& bucket(int id) { return by_id_[static_cast<uint32_t>(id) % by_id_.size()]; }
    int next_free_id();
    void warn_of_low_memory();

    std::recursive_mutex mutex_;
    AddressSpace space_;
    mal_pool permanent_;
    mal_pool default_;
    std::array<mal_pool*, 1024> by_id_{};
    mal_pool* spare_records_ = nullptr;
    int last_id_ = 0;
};

class LockedHeap {
public:
    LockedHeap() : lock_(heap_.mutex_) {}

    // The hooks may use the allocator, so they wait until the operation is complete.
    ~LockedHeap() {
        if (heap_.space_.take_low_memory_alarm()) [[unlikely]]
            heap_.warn_of_low_memory();
    }

    Heap* operator->() const { return &heap_; }
    Heap& operator*() const { return heap_; }

private:
    static Heap heap_;
    platform::LockIfThreaded lock_;
};

}  // namespace tarv
