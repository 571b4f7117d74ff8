#pragma once

#include <cstddef>
#include <memory_resource>
#include <new>
#include <string_view>
#include <utility>

#include "memory/allocator.h"

namespace tarv {

/// Lets standard containers allocate in the pool of an id that somebody else owns. It must outlive the containers.
class [[gnu::visibility("default")]] PoolResource : public std::pmr::memory_resource {
public:
    enum class Kind {
        kBlocks,  // deallocation gives the block back to the pool
        kArena,   // no headers and no deallocation: everything goes with the pool
    };

    explicit PoolResource(int id, Kind kind = Kind::kBlocks, int color = 0) : id_(id), kind_(kind), color_(color) {}

    int id() const {
        return id_;
    }

    /// Builds an object that lives as long as the pool. Its destructor never runs.
    template <typename T, typename... Args>
    T* make(Args && ... args) {
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    /// A copy of `text`, followed by a NUL, that lives as long as the pool.
    std::string_view save(std::string_view text);

private:
    /// Throws std::bad_alloc when the pool is gone or the size is impossible.
    void* do_allocate(size_t size, size_t alignment) override;
    void do_deallocate(void* block, size_t size, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    int id_;
    Kind kind_;
    int color_;
};

/// A pool id for as long as this object lives.
class [[gnu::visibility("default")]] Pool final : public PoolResource {
public:
    /// `name` is what memory reports call the pool; `area_size` is how much it takes at a time.
    explicit Pool(std::string_view name, size_t area_size = 4096, Kind kind = Kind::kBlocks,
                  MalColorNamer color_name = nullptr);
    ~Pool() override;

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /// Ends the life of everything in the pool.
    void reset() {
        mal_reset_id(id());
    }
};

}  // namespace tarv
