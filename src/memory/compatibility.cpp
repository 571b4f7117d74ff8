/*
 * Lets modules that expect other entry points work with the one allocator. The ridovuvo_ functions
 * drop the place of the call, where they get one, and pass the rest to the plain function, so a
 * block from one family can be freed by the other. The functions at the end do no work and return
 * a constant, their own argument or nothing. A new entry point must be added to
 * list_of_alloc_symbols by hand to be found there.
 */
#include "memory/compatibility.h"

#include <array>

#include "memory/internal.h"
#include "memory/report.h"

namespace tarv {

namespace {

// Nothing here reads these two, so without the attribute the compiler could drop them and a
// debugger would find nothing. Each thread has its own pair, so threads don't overwrite each
// other's place.
[[gnu::used]] thread_local const char* caller_text = nullptr;
[[gnu::used]] thread_local int caller_number = 0;

// The array takes its length from the number of functions passed, so the list below needs no
// count.
template <class... Functions>
auto addresses_of(Functions*... functions) {
    return std::array{reinterpret_cast<const void*>(functions)...};
}

}  // namespace

std::span<const void* const> list_of_alloc_symbols() {
    // Built on the first call and kept until the process ends, so the returned span stays valid.
    static const auto symbols = addresses_of(
        mal_allocater, mal_allocater_c, mal_free, mal_realloc, mal_strsave, mal_strsave_c, new_char_string,
        new_uchar_string, mal_memsave, mal_memsave_c, mal_reserve_id, mem_alloc_id, mal_change_block_size_of_id,
        mal_free_id, mal_reset_id, mem_free_id, mem_reset_id, mal_id_is_in_use, malloc_totals, mal_collect_garbage,
        MAL_SET_COLOR, set_alloc_error_hook, set_alloc_error_hook_xmlhand, g_al_alloc_setloc, mem_alloc, mem_free,
        ridovuvo_mal_allocater, ridovuvo_mal_allocater_c, ridovuvo_mal_free, ridovuvo_mal_realloc, ridovuvo_mal_strsave,
        ridovuvo_mal_strsave_c, ridovuvo_mal_memsave, ridovuvo_mal_memsave_c, ridovuvo_mal_reserve_id,
        ridovuvo_mal_free_id, ridovuvo_mal_reset_id, ridovuvo_mem_alloc, ridovuvo_mem_alloc_id, ridovuvo_mem_free,
        ridovuvo_mem_free_id, ridovuvo_mem_reset_id, put_cntr_ridovuvo_on, put_cntr_ridovuvo_off, cntr_ridovuvo,
        mem_all_ids_freed, mem_p_valid, mem_p_in_block, mem_size_allocated, mem_size_allocated_on_id,
        mem_for_all_blocks, mem_all_blocks_ok, SQLNewGetMemoryFunctions, SQLNewSetMemoryFunctions, m_help_ex,
        ridovuvo_m_help, m_help_hook, m_help_hook_std, mal_set_m_help_callbacks);
    return symbols;
}

void* ridovuvo_mal_allocater(const char*, int, int64_t size, int flags, int id, ...) {
    // The arguments behind an ellipsis can't be handed to another variadic function, so the pool
    // that follows the id for kMalByPool travels as a va_list.
    va_list arguments;
    va_start(arguments, id);
    void* block = mal_allocate_v(size, flags, id, arguments);
    va_end(arguments);
    return block;
}

void* ridovuvo_mal_allocater_c(const char*, int, int color, int64_t size, int flags, int id, ...) {
    // mal_allocate_v takes no color. The color is set for this thread's next allocation, so no
    // other allocation may come between.
    MAL_SET_COLOR(color);
    va_list arguments;
    va_start(arguments, id);
    void* block = mal_allocate_v(size, flags, id, arguments);
    va_end(arguments);
    return block;
}

void ridovuvo_mal_free(const char*, int, void* block) {
    mal_free(block);
}

void* ridovuvo_mal_realloc(const char*, int, void* block, int64_t size) {
    return mal_realloc(block, size);
}

char* ridovuvo_mal_strsave(const char*, int, const char* text, int flags, int id) {
    return mal_strsave(text, flags, id);
}

char* ridovuvo_mal_strsave_c(const char*, int, int color, const char* text, int flags, int id) {
    return mal_strsave_c(color, text, flags, id);
}

void* ridovuvo_mal_memsave(const char*, int, const void* source, int64_t length, int flags, int id) {
    return mal_memsave(source, length, flags, id);
}

void* ridovuvo_mal_memsave_c(const char*, int, int color, const void* source, int64_t length, int flags, int id) {
    return mal_memsave_c(color, source, length, flags, id);
}

int ridovuvo_mal_reserve_id(const char*, int, int id, int64_t area_size, MalColorNamer color_name,
                            const char* name_format, ...) {
    va_list arguments;
    va_start(arguments, name_format);
    // From here on id holds the result, which is 0 if the requested id was taken.
    id = mal_reserve_id_v(id, area_size, color_name, name_format, arguments);
    va_end(arguments);
    return id;
}

int ridovuvo_mal_free_id(const char*, int, int id) {
    return mal_free_id(id);
}

int ridovuvo_mal_reset_id(const char*, int, int id) {
    return mal_reset_id(id);
}

int ridovuvo_mem_alloc_id(const char*, int, const char* name, int64_t area_size) {
    return mem_alloc_id(name, area_size);
}

void* ridovuvo_mem_alloc(int64_t size, int id, int color) {
    return mem_alloc(size, id, color);
}

void ridovuvo_mem_free(void* block) {
    mem_free(block);
}

int ridovuvo_mem_free_id(int id) {
    return mem_free_id(id);
}

int ridovuvo_mem_reset_id(int id) {
    return mem_reset_id(id);
}

int g_al_alloc_setloc(const char* text, int number) {
    // Only the pointer is kept, so the text can be read just as long as the caller's string
    // exists.
    caller_text = text;
    caller_number = number;
    return 0;
}

void put_cntr_ridovuvo_on() {}
void put_cntr_ridovuvo_off() {}
void cntr_ridovuvo() {}
void mem_for_all_blocks() {}
void mem_all_blocks_ok() {}
void SQLNewGetMemoryFunctions() {}
void SQLNewSetMemoryFunctions() {}

int mem_all_ids_freed() {
    return 1;
}

int mem_p_valid() {
    return 1;
}

// The pointer comes back unexamined, so null stays null.
void* mem_p_in_block(void* pointer) {
    return pointer;
}

int64_t mem_size_allocated() {
    return 0;
}

int64_t mem_size_allocated_on_id() {
    return 0;
}

}  // namespace tarv
