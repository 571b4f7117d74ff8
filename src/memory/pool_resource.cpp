#include "memory/pool_resource.h"

#include <algorithm>
#include <cstdint>

#include "memory/address_space.h"

namespace tarv {

namespace {

/// An over-aligned object has the address of its block just in front of it.
void*& block_of(void* object) {
    return static_cast<void**>(object)[-1];
}

}  // namespace

std::string_view PoolResource::save(std::string_view text) {
    auto* copy = static_cast<char*>(mal_allocater_c(color_, static_cast<int64_t>(text.size() + 1), kMalById, id_));
    if (!copy) throw std::bad_alloc();
    *std::ranges::copy(text, copy).out = '\0';
    return {copy, text.size()};
}

void* PoolResource::do_allocate(size_t size, size_t alignment) {
    const size_t padding = alignment > kMalAlignment ? alignment : 0;
    const int flags = kind_ == Kind::kBlocks ? kMalById | kMalHeader : kMalById;
    if (size > INT64_MAX - padding) throw std::bad_alloc();
    if (color_ != 0) MAL_SET_COLOR(color_);
    void* block = mal_allocater(static_cast<int64_t>(std::max<size_t>(size, 1) + padding), flags, id_);
    if (!block) throw std::bad_alloc();
    if (padding == 0) return block;

    const auto address = reinterpret_cast<uintptr_t>(block);
    void* object = static_cast<std::byte*>(block) + (round_up(address + 1, alignment) - address);
    block_of(object) = block;
    return object;
}

void PoolResource::do_deallocate(void* object, size_t, size_t alignment) {
    if (kind_ == Kind::kBlocks) mal_free(alignment > kMalAlignment ? block_of(object) : object);
}

Pool::Pool(std::string_view name, size_t area_size, Kind kind, MalColorNamer color_name)
    : PoolResource(mal_reserve_id(0, static_cast<int64_t>(area_size), color_name, "%.*s", static_cast<int>(name.size()),
                                  name.empty() ? "" : name.data()),
                   kind) {}

Pool::~Pool() {
    mal_free_id(id());
}

}  // namespace tarv
