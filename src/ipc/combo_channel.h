#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ipc/combo.h"

namespace tarv {

/// The bytes on their way between a client and its in-process driver, in whichever direction.
class ComboChannel {
public:
    /// The most that can be written before the channel has been read empty.
    static constexpr size_t kCapacity = 4 * 1024 * 1024 - 1;

    /// Delivers what is there, at most `length` bytes.
    size_t read(char* destination, size_t length);
    /// Delivers the written bytes that are there without copying them: `loan` and the channel's storage change places,
    /// and the bytes lie at the end of `loan`, which stays as it is until the caller hands it in again. Empty when no
    /// written byte is there, and `loan` is left alone; a deferred block still waits for `read` then.
    std::span<char> lend(std::string& loan);
    /// False, with nothing written, when the capacity would be exceeded.
    bool write(std::string_view bytes);

    bool has_deferred_block() const { return block_offset_ < block_size_; }
    /// The block follows what has been written.
    void defer(size_t size, BlockReader reader);

    void clear();

private:
    size_t read_block(char* destination, size_t length);
    void forget_block();

    std::string written_;
    size_t read_position_ = 0;
    BlockReader block_reader_;
    size_t block_size_ = 0;
    size_t block_offset_ = 0;
};

}  // namespace tarv
