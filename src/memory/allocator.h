#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The pool allocator. A subsystem reserves an id, allocates from it, and releases all of it at once. Only blocks
// with a header can also be freed and resized one by one. Everything is aligned to 8 bytes. Running out of memory
// ends the process, so null means only a bad size or an unknown pool. All functions may be called from any thread.

namespace tarv {

struct mal_pool;

// Where to allocate: of these four, the first that is set decides.
inline constexpr int kMalPermanent = 0x01;  // "base (without free)"
inline constexpr int kMalDefault = 0x02;    // "base (with free)", the pool of id 0
inline constexpr int kMalById = 0x04;
inline constexpr int kMalByPool = 0x08;  // a mal_pool* follows the id

inline constexpr int kMalHeader = 0x10;
inline constexpr int kMalZero = 0x20;

/// Colors only divide a pool's statistics.
inline constexpr int kMalColorCount = 16;
inline constexpr size_t kMalAlignment = 8;

using MalColorNamer = const char* (*)(int color);
using MalHook = void (*)();

#pragma GCC visibility push(default)
extern "C" {

/// Null for an unknown pool, a negative size, size 0 without a header, or a block with header of 4 GiB or more.
void* mal_allocater(int64_t size, int flags, int id, ...);
void* mal_allocater_c(int color, int64_t size, int flags, int id, ...);

/// Frees a block with header; null is ignored. Any other pointer ends the process after a memory report.
void mal_free(void* block);

/// Resizes a block with header, in its own pool and color; added bytes are zero. Null allocates in the default pool.
/// A size that no block can have gives null and leaves the block as it is.
void* mal_realloc(void* block, int64_t size);

/// Copies a text. Here kMalById wins over kMalDefault, and that over kMalPermanent. An unknown pool, and an empty
/// text without a header, give a shared empty text that must be neither changed nor freed.
char* mal_strsave(const char* text, int flags, int id);
char* mal_strsave_c(int color, const char* text, int flags, int id);
char* new_char_string(const char* text);
unsigned char* new_uchar_string(const unsigned char* text);

/// Copies bytes; null for a length of 0 or less.
void* mal_memsave(const void* source, int64_t length, int flags, int id);
void* mal_memsave_c(int color, const void* source, int64_t length, int flags, int id);

/// Reserves the pool `id`, or any free id for 0. Returns the id, or 0 when it is taken.
[[gnu::format(printf, 4, 5)]] int mal_reserve_id(int id, int64_t area_size, MalColorNamer color_name,
                                                 const char* name_format, ...);
[[gnu::format(printf, 4, 0)]] int mal_reserve_id_v(int id, int64_t area_size, MalColorNamer color_name,
                                                   const char* name_format, va_list arguments);

/// These three return 0, or -1 for an unknown id. The default pool can be neither freed nor reset.
int mal_change_block_size_of_id(int id, int64_t area_size);
int mal_free_id(int id);
int mal_reset_id(int id);

/// The record to pass with kMalByPool, valid until the id is freed; null for an unknown id.
mal_pool* mal_find_pool(int id);

/// Whether the pool holds a block with header.
bool mal_id_is_in_use(int id);

/// The bytes in use in a pool, or -1 for an unknown id.
int64_t malloc_totals(int id);
/// The same for the record that mal_find_pool gave, which is not sought again.
int64_t mal_pool_in_use(const mal_pool& pool);

/// Merges neighbouring free blocks of the default pool. Returns 0 when too few were freed to make that worthwhile.
int mal_collect_garbage();

/// Colors this thread's next allocation.
void MAL_SET_COLOR(int color);

/// For trying what callers do when memory runs out: after `allowed` more allocations, every one gives null, as when
/// the system has no more to give, until this is called again. A negative `allowed` lets all allocations through.
void mal_fail_after(int64_t allowed);

/// Hooks for when memory runs low; each setter returns the previous hook. The XML hook goes first, and only once.
MalHook set_alloc_error_hook(MalHook hook);
MalHook set_alloc_error_hook_xmlhand(MalHook hook);

// Shorthands for blocks with header in the pool of an id.
int mem_alloc_id(const char* name, int64_t area_size);
void* mem_alloc(int64_t size, int id, int color);
void mem_free(void* block);
int mem_free_id(int id);
int mem_reset_id(int id);

}  // extern "C"
#pragma GCC visibility pop

}  // namespace tarv
