/*
 * Reserves and releases pools and issues the low memory warning. A pool's record comes from the
 * permanent pool and its name from the default pool, so neither lies in the pool's own areas. Each
 * reserved pool is in two chains, the hash bucket that find searches and the list of all pools,
 * and release must take it out of both before its record is reused.
 */
#include "memory/heap.h"

#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "memory/internal.h"
#include "memory/report.h"

namespace tarv {

namespace {

constexpr int kColorOfNames = 2;
constexpr int kColorOfRecords = 3;
// The two ids above this mark free and permanent blocks in the headers.
constexpr int kLargestId = mal_block_header::kPermanentId - 1;

constexpr const char* kPermanentColors[] = {"general",       "client dictionary", "init proc symbols",
                                            "memory groups", "datecurr info",     "compnr mapping"};
constexpr const char* kDefaultColors[] = {
    "general", "dbc cursors", "memory coloring", "new/delete checking", "ipc_dir combo buffer", "compnr mapping"};

const char* name_among(std::span<const char* const> names, int color) {
    return color < std::ssize(names) ? names[color] : mal_color_name(color);
}

}  // namespace

// Initialized at compile time, so constructors of other static objects can already allocate.
constinit Heap LockedHeap::heap_;

const char* Heap::permanent_color_name(int color) {
    return name_among(kPermanentColors, color);
}

const char* Heap::default_color_name(int color) {
    return name_among(kDefaultColors, color);
}

int Heap::next_free_id() {
    do {
        // Runs from 1 to kLargestId and then starts at 1 again, so it never yields 0, the default
        // pool's id.
        last_id_ = last_id_ % kLargestId + 1;
    } while (find(last_id_));
    return last_id_;
}

mal_pool* Heap::reserve(int id, size_t area_size, const char* name, MalColorNamer color_name) {
    if (id == 0) id = next_free_id();
    // Checked before anything is allocated, so a refusal leaves nothing to undo.
    if (id < 0 || id > kLargestId || find(id)) return nullptr;

    const size_t name_size = std::strlen(name) + 1;
    auto* own_name = static_cast<char*>(default_.allocate_block(name_size, kColorOfNames, false));
    std::memcpy(own_name, name, name_size);

    // Permanent blocks can't be freed, so released records wait in a chain through next and are
    // used first.
    void* record = spare_records_ ? std::exchange(spare_records_, spare_records_->next)
                                  : permanent_.allocate_block(sizeof(mal_pool), kColorOfRecords, false);
    auto* pool = new (record) mal_pool(space_, id, area_size, 0, own_name, color_name);
    pool->next_with_hash = std::exchange(bucket(id), pool);
    pool->previous = &default_;
    pool->next = std::exchange(default_.next, pool);
    if (pool->next) pool->next->previous = pool;
    return pool;
}

void Heap::release(mal_pool& pool) {
    default_.coalesce_if_cheap();

    // The walk has no end check: the pool must be in its bucket.
    mal_pool** link = &bucket(pool.id());
    while (*link != &pool) link = &(*link)->next_with_hash;
    *link = pool.next_with_hash;
    pool.previous->next = pool.next;
    if (pool.next) pool.next->previous = pool.previous;

    default_.free_block(mal_block_header::of(const_cast<char*>(pool.name)));
    pool.release_areas();
    // Overwrites next, so the pool must have left the list of pools by now.
    pool.next = std::exchange(spare_records_, &pool);
}

void Heap::warn_of_low_memory() {
    // The XML hook is cleared before it runs, so the next alarm goes to error_hook. The hook is
    // called while LockedHeap still holds the recursive mutex, so it can use the allocator on this
    // thread.
    const MalHook hook = xml_error_hook ? std::exchange(xml_error_hook, nullptr) : error_hook;
    if (hook == error_hook) space_.stop_low_memory_alarms();
    memory_host().warn("WARNING: Running low on memory\n");
    if (hook) hook();
}

}  // namespace tarv
