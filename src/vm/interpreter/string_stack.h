#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tarv {

struct StringMark {
    uint32_t buffer = 0;
    uint32_t used = 0;

    auto operator<=>(const StringMark&) const = default;
};

/// The text of a process's temporary strings, dropped all at once when a statement ends.
///
/// A buffer stays allocated for as long as the stack lives. Symbols may go on pointing into dropped text, as the
/// reference argument of a function that has returned does, and must not be left dangling.
class StringStack {
public:
    /// Where `size` bytes can be written. They are not in use until they are committed.
    char* reserve(size_t size) {
        if (size > static_cast<size_t>(end_ - next_)) move_to_next_buffer(size);
        return next_;
    }
    void commit(size_t size) { next_ += size; }

    /// Takes `size` bytes, and a NUL behind them.
    std::span<char> allocate(size_t size) {
        char* const bytes = reserve(size + 1);
        bytes[size] = '\0';
        commit(size + 1);
        return {bytes, size};
    }

    /// A copy of the text, and a NUL behind it.
    std::span<char> push(std::string_view text) {
        char* const bytes = reserve(text.size() + 1);
        std::char_traits<char>::move(bytes, text.data(), text.size());
        return allocate(text.size());
    }

    /// Gives these bytes and their NUL back, if nothing was taken after them and they lie above `floor`.
    bool release_if_last(const char* bytes, size_t size, StringMark floor) {
        if (bytes + size + 1 != next_ || bytes < start_) return false;
        if (StringMark{current_, static_cast<uint32_t>(bytes - start_)} < floor) return false;
        next_ -= size + 1;
        return true;
    }

    /// Whether all of these bytes are in use here.
    bool holds(std::string_view bytes) const;

    StringMark mark() const { return {current_, static_cast<uint32_t>(next_ - start_)}; }
    void set_mark(StringMark mark) {
        if (mark.buffer != current_) select(mark.buffer);
        next_ = start_ + mark.used;
    }

    size_t total_size() const;
    size_t used_size() const;

private:
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;  // only kept for those below the current one
    };

    void move_to_next_buffer(size_t size);
    void select(uint32_t buffer);

    char* start_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    uint32_t current_ = 0;
    std::vector<Buffer> buffers_;
    std::vector<Buffer> outgrown_;
};

}  // namespace tarv
