#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarv {

/// Where the dictionary's records are built: the process's own memory, or shared memory. Nothing is ever freed.
class RecordMemory {
public:
    /// Returns memory aligned for a pointer, or null when there is none.
    using Allocator = std::function<void*(size_t size)>;

    explicit RecordMemory(Allocator allocator) : allocator_(std::move(allocator)) {}

    /// Throws std::bad_alloc.
    void* allocate(size_t size);

    template <typename T>
    std::span<T> copy(std::span<const T> items) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        if (items.empty()) return {};
        T* const block = static_cast<T*>(allocate(items.size_bytes()));
        std::uninitialized_copy(items.begin(), items.end(), block);
        return {block, items.size()};
    }

    template <typename T>
    std::span<T> copy(const std::vector<T>& items) {
        return copy(std::span<const T>(items));
    }

    template <typename T>
    T& make(const T& value) {
        return copy(std::span<const T>(&value, 1)).front();
    }

    /// A copy that is followed by a NUL. Texts are packed into chunks, and all empty ones share a byte.
    std::string_view save(std::string_view text);

    /// The bytes handed out since the last call.
    size_t take_count() { return std::exchange(count_, 0); }

private:
    Allocator allocator_;
    size_t count_ = 0;
    std::span<char> chunk_;  // what is left of it
    std::string_view empty_;
};

}  // namespace tarv
