#pragma once

#include <span>

#include "memory/allocator.h"

// Entry points that only modules built against other versions of the allocator call.

namespace tarv {

#pragma GCC visibility push(default)

/// The addresses of the entry points that such modules look up.
std::span<const void* const> list_of_alloc_symbols();

extern "C" {

// For callers built with allocation checking: each does what its plain twin does.
void* ridovuvo_mal_allocater(const char* file, int line, int64_t size, int flags, int id, ...);
void* ridovuvo_mal_allocater_c(const char* file, int line, int color, int64_t size, int flags, int id, ...);
void ridovuvo_mal_free(const char* file, int line, void* block);
void* ridovuvo_mal_realloc(const char* file, int line, void* block, int64_t size);
char* ridovuvo_mal_strsave(const char* file, int line, const char* text, int flags, int id);
char* ridovuvo_mal_strsave_c(const char* file, int line, int color, const char* text, int flags, int id);
void* ridovuvo_mal_memsave(const char* file, int line, const void* source, int64_t length, int flags, int id);
void* ridovuvo_mal_memsave_c(const char* file, int line, int color, const void* source, int64_t length, int flags,
                             int id);
[[gnu::format(printf, 6, 7)]] int ridovuvo_mal_reserve_id(const char* file, int line, int id, int64_t area_size,
                                                          MalColorNamer color_name, const char* name_format, ...);
int ridovuvo_mal_free_id(const char* file, int line, int id);
int ridovuvo_mal_reset_id(const char* file, int line, int id);
int ridovuvo_mem_alloc_id(const char* file, int line, const char* name, int64_t area_size);
void* ridovuvo_mem_alloc(int64_t size, int id, int color);
void ridovuvo_mem_free(void* block);
int ridovuvo_mem_free_id(int id);
int ridovuvo_mem_reset_id(int id);

/// Notes the caller's place, for a debugger to see.
int g_al_alloc_setloc(const char* text, int number);

// The checks behind these exist no more, so they always pass.
void put_cntr_ridovuvo_on();
void put_cntr_ridovuvo_off();
void cntr_ridovuvo();
int mem_all_ids_freed();
int mem_p_valid();
void* mem_p_in_block(void* pointer);
int64_t mem_size_allocated();
int64_t mem_size_allocated_on_id();
void mem_for_all_blocks();
void mem_all_blocks_ok();
void SQLNewGetMemoryFunctions();
void SQLNewSetMemoryFunctions();

}  // extern "C"
#pragma GCC visibility pop

}  // namespace tarv
