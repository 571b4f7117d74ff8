/*
 * Hands out value-initialized arrays and objects from a memory resource that it only borrows, and
 * gives nothing back itself, so the results live as long as the resource keeps its memory.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <ranges>
#include <span>
#include <type_traits>

namespace tarv::driver {

/// Makes the plain data of table layouts in memory that is only ever released as a whole.
class Arena {
public:
    explicit Arena(std::pmr::memory_resource& memory) : memory_(memory) {}

    template <typename T>
    std::span<T> array(size_t count) {
        // No destructor is ever run on the items, so a type that needs one is refused.
        static_assert(std::is_trivially_destructible_v<T>);
        // An empty request allocates nothing, and copy() of an empty range relies on that.
        if (count == 0) {
            return {};
        }
        T* items = static_cast<T*>(memory_.allocate(count * sizeof(T), alignof(T)));
        std::uninitialized_value_construct_n(items, count);
        return {items, count};
    }

    template <typename T>
    T& make() {
        return array<T>(1).front();
    }

    template <std::ranges::sized_range Range>
    auto copy(const Range& items) {
        const auto copied = array<std::ranges::range_value_t<Range>>(std::ranges::size(items));
        std::ranges::copy(items, copied.begin());
        return copied;
    }

private:
    std::pmr::memory_resource& memory_;
};

}  // namespace tarv::driver
