/*
 * Turns the allocation calls into work on the pools of one shared heap, which is reached through a
 * LockedHeap. Flags choose the pool and whether a block carries a header, which freeing and
 * resizing rely on to find its owner. A colour travels beside the arguments: it is stored for the
 * thread, and the next allocation takes and clears it. The mem_ functions at the end are thin
 * forms of the mal_ ones.
 */
#include "memory/allocator.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "memory/heap.h"
#include "memory/internal.h"
#include "memory/report.h"

namespace tarv {

namespace {

constexpr size_t kMaxNameLength = 1022;

// Each thread has its own, so a colour never reaches another thread's allocation. The initial-exec
// model reads it at a fixed offset from the thread pointer, without a call to the run-time
// resolver.
[[gnu::tls_model("initial-exec")]] constinit thread_local int next_color = 0;

// Stands for empty texts that need no block of their own. It belongs to no pool, so it must be
// neither written to nor freed.
char shared_empty_text[1] = "";

// Zero and negative sizes give one unit: 0 becomes 1024, and 1025 becomes 2048.
size_t rounded_area_size(int64_t size) {
    return round_up(std::max<int64_t>(size, 1), mal_area::kUnit);
}

[[gnu::always_inline]] inline void* allocate(int64_t size, int flags, int id, mal_pool* given) {
    // Taken before anything can fail, so that a refused request does not leave its colour to a
    // later one.
    const int color = std::exchange(next_color, 0);
    const LockedHeap heap;
    // The first flag that matches wins, so `given` counts only when none of the other three is
    // set.
    mal_pool* pool = flags & kMalPermanent ? &heap->permanent_pool()
                     : flags & kMalDefault ? &heap->default_pool()
                     : flags & kMalById    ? heap->find(id)
                                           : given;
    if (!pool || size < 0) return nullptr;
    // A negative count means no limit. With 2, two requests pass and the third finds 0; the
    // decrement would then leave -1, which lifts the limit, so the count is put back to 0 and
    // later requests fail too.
    if (heap->allocations_allowed >= 0 && heap->allocations_allowed-- == 0) [[unlikely]] {
        heap->allocations_allowed = 0;
        return nullptr;
    }

    const auto bytes = static_cast<size_t>(size);
    // With a header, a size of 0 still goes to the pool; without one it gives null.
    if (flags & kMalHeader) {
        return bytes > mal_pool::kMaxPayload ? nullptr : pool->allocate_block(bytes, color, flags & kMalZero);
    }
    if (bytes == 0) return nullptr;
    void* start = pool->allocate_headerless(bytes, color);
    return flags & kMalZero ? std::memset(start, 0, bytes) : start;
}

// Follows the order of choice in allocate. Reading a pool argument that the caller did not pass
// would be undefined, so any other pool flag rules it out.
bool takes_pool_argument(int flags) {
    return (flags & (kMalPermanent | kMalDefault | kMalById | kMalByPool)) == kMalByPool;
}

/// Does not return for anything but a block in use.
mal_pool& checked_owner(Heap& heap, void* payload) {
    // The header is read only for an aligned payload; otherwise the message gives id 0.
    const bool aligned = reinterpret_cast<uintptr_t>(payload) % kMalAlignment == 0;
    const mal_block_header* block = mal_block_header::of(payload);
    mal_pool* pool = aligned ? heap.owner_of(block) : nullptr;
    if (!pool) [[unlikely]] {
        mal_error(__FILE__, __LINE__, kMalErrorExit | kMalErrorReport, "bad memory %p id %u in free.\n", payload,
                  aligned ? unsigned{block->id} : 0);
    }
    return *pool;
}

}  // namespace

void* mal_allocate_v(int64_t size, int flags, int id, va_list pool_argument) {
    return allocate(size, flags, id, takes_pool_argument(flags) ? va_arg(pool_argument, mal_pool*) : nullptr);
}

void* mal_allocater(int64_t size, int flags, int id, ...) {
    if (!takes_pool_argument(flags)) return allocate(size, flags, id, nullptr);
    va_list arguments;
    va_start(arguments, id);
    void* block = mal_allocate_v(size, flags, id, arguments);
    va_end(arguments);
    return block;
}

void* mal_allocater_c(int color, int64_t size, int flags, int id, ...) {
    MAL_SET_COLOR(color);
    va_list arguments;
    va_start(arguments, id);
    void* block = mal_allocate_v(size, flags, id, arguments);
    va_end(arguments);
    return block;
}

void mal_free(void* block) {
    if (!block) return;
    const LockedHeap heap;
    checked_owner(*heap, block).free_block(mal_block_header::of(block));
}

// Null gives a new zeroed block from the default pool, through a call that takes the lock itself.
// A size out of range returns null and leaves the old block as it was.
void* mal_realloc(void* block, int64_t size) {
    if (!block) return mal_allocater(size, kMalDefault | kMalHeader | kMalZero, 0);
    const LockedHeap heap;
    mal_pool& pool = checked_owner(*heap, block);
    if (size < 0 || static_cast<size_t>(size) > mal_pool::kMaxPayload) return nullptr;
    return pool.resize_block(mal_block_header::of(block), size);
}

// Unlike allocate, this looks at kMalById first, and its copies do not count towards the limit of
// mal_fail_after.
char* mal_strsave(const char* text, int flags, int id) {
    const int color = std::exchange(next_color, 0);
    const size_t size = std::strlen(text) + 1;
    // Size 1 is the terminator alone. Only an empty text with a header and outside the permanent
    // pool gets a block, so that it can be freed like any other.
    if (size == 1 && (flags & (kMalHeader | kMalPermanent)) != kMalHeader) return shared_empty_text;

    const LockedHeap heap;
    mal_pool* pool = flags & kMalById        ? heap->find(id)
                     : flags & kMalDefault   ? &heap->default_pool()
                     : flags & kMalPermanent ? &heap->permanent_pool()
                                             : nullptr;
    if (!pool || size > mal_pool::kMaxPayload) return shared_empty_text;
    void* copy = flags & kMalHeader ? pool->allocate_block(size, color, false) : pool->allocate_text(size, color);
    return static_cast<char*>(std::memcpy(copy, text, size));
}

char* mal_strsave_c(int color, const char* text, int flags, int id) {
    MAL_SET_COLOR(color);
    return mal_strsave(text, flags, id);
}

char* new_char_string(const char* text) {
    return mal_strsave(text, kMalDefault | kMalHeader, 0);
}

unsigned char* new_uchar_string(const unsigned char* text) {
    return reinterpret_cast<unsigned char*>(new_char_string(reinterpret_cast<const char*>(text)));
}

void* mal_memsave(const void* source, int64_t length, int flags, int id) {
    if (length <= 0) return nullptr;
    // kMalByPool is dropped because no pool argument follows. If it was the only pool flag, no
    // pool is found and the result is null.
    void* copy = mal_allocater(length, flags & ~kMalByPool, id);
    return copy ? std::memcpy(copy, source, length) : nullptr;
}

void* mal_memsave_c(int color, const void* source, int64_t length, int flags, int id) {
    MAL_SET_COLOR(color);
    return mal_memsave(source, length, flags, id);
}

int mal_reserve_id_v(int id, int64_t area_size, MalColorNamer color_name, const char* name_format, va_list arguments) {
    char name[kMaxNameLength + 1] = "";
    if (name_format) std::vsnprintf(name, sizeof name, name_format, arguments);
    if (std::strcmp(name, "xml:") == 0) describe_xml_pool(name);

    const LockedHeap heap;
    const mal_pool* pool = heap->reserve(id, rounded_area_size(area_size), *name ? name : "<none>", color_name);
    return pool ? pool->id() : 0;
}

int mal_reserve_id(int id, int64_t area_size, MalColorNamer color_name, const char* name_format, ...) {
    va_list arguments;
    va_start(arguments, name_format);
    id = mal_reserve_id_v(id, area_size, color_name, name_format, arguments);
    va_end(arguments);
    return id;
}

int mal_change_block_size_of_id(int id, int64_t area_size) {
    const LockedHeap heap;
    mal_pool* pool = heap->find(id);
    if (!pool) return -1;
    pool->area_size = rounded_area_size(area_size);
    return 0;
}

// Id 0 is refused, which also covers the result of a failed reservation.
int mal_free_id(int id) {
    const LockedHeap heap;
    mal_pool* pool = heap->find(id);
    if (id == 0 || !pool) return -1;
    heap->release(*pool);
    return 0;
}

// Empties the pool but keeps its id valid, unlike mal_free_id. The report is made under the same
// lock, before another thread can allocate from the pool.
int mal_reset_id(int id) {
    const LockedHeap heap;
    mal_pool* pool = heap->find(id);
    if (id == 0 || !pool) return -1;
    pool->reset();
    if (memory_host().reports_after_reset()) {
        m_help_ex(kReportTotals | kReportRanges, __FILE__, __LINE__, "mal_reset_id: After resetting id %d\n", id);
    }
    return 0;
}

// The lock ends with this statement, so the caller must see to it that the pool is not freed while
// the pointer is in use.
mal_pool* mal_find_pool(int id) {
    return LockedHeap()->find(id);
}

bool mal_id_is_in_use(int id) {
    const LockedHeap heap;
    const mal_pool* pool = heap->find(id);
    return pool && pool->used_blocks();
}

// An unknown id gives -1, which sets it apart from a pool with nothing in use.
int64_t malloc_totals(int id) {
    const LockedHeap heap;
    const mal_pool* pool = heap->find(id);
    return pool ? static_cast<int64_t>(pool->totals().in_use) : -1;
}

int64_t mal_pool_in_use(const mal_pool& pool) {
    // A profiled call reads it twice. Without a second thread nothing can change it meanwhile, and a reading raises no
    // low-memory alarm for the lock's end to give.
    if (platform::is_single_threaded()) return static_cast<int64_t>(pool.totals().in_use);
    const LockedHeap heap;
    return static_cast<int64_t>(pool.totals().in_use);
}

int mal_collect_garbage() {
    return LockedHeap()->default_pool().coalesce();
}

// 0 makes the very next request fail; a negative number lifts the limit.
void mal_fail_after(int64_t allowed) {
    LockedHeap()->allocations_allowed = allowed;
}

void MAL_SET_COLOR(int color) {
    // The mask works as a remainder only while kMalColorCount is a power of two; with 8 colours, 9
    // would become 1.
    next_color = color & (kMalColorCount - 1);
}

// Returns the hook it replaces, so that the caller can put it back later.
MalHook set_alloc_error_hook(MalHook hook) {
    return std::exchange(LockedHeap()->error_hook, hook);
}

MalHook set_alloc_error_hook_xmlhand(MalHook hook) {
    return std::exchange(LockedHeap()->xml_error_hook, hook);
}

int mem_alloc_id(const char* name, int64_t area_size) {
    // The name is passed as an argument and not as the format, so a percent sign in it stays plain
    // text.
    return mal_reserve_id(0, area_size, nullptr, "%s", name ? name : "");
}

void* mem_alloc(int64_t size, int id, int color) {
    return mal_allocater_c(color, size, kMalById | kMalHeader, id);
}

void mem_free(void* block) {
    mal_free(block);
}

int mem_free_id(int id) {
    return mal_free_id(id);
}

int mem_reset_id(int id) {
    return mal_reset_id(id);
}

}  // namespace tarv
