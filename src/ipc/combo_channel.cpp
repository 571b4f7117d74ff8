/*
 * Keeps the channel's bytes in order: written bytes first, then at most one deferred block, which
 * its reader supplies piece by piece as `read` asks for it. A later write pulls the rest of the
 * block in ahead of its own bytes. Storage is reset once everything has been read, or changes
 * hands through `lend`.
 */
#include "ipc/combo_channel.h"

#include <algorithm>

namespace tarv {

size_t ComboChannel::read(char* destination, size_t length) {
    // With 10 written bytes, position 4 and length 20, 6 come from here and up to 14 from the
    // block.
    size_t count = written_.copy(destination, length, read_position_);
    read_position_ += count;
    count += read_block(destination + count, length - count);
    if (read_position_ == written_.size() && !has_deferred_block()) clear();
    return count;
}

std::span<char> ComboChannel::lend(std::string& loan) {
    if (read_position_ == written_.size()) return {};
    loan.swap(written_);
    // The swapped storage still begins with bytes already read, so the span skips them.
    const size_t start = std::exchange(read_position_, 0);
    written_.clear();
    if (!has_deferred_block()) forget_block();
    return std::span(loan).subspan(start);
}

bool ComboChannel::write(std::string_view bytes) {
    const size_t deferred = block_size_ - block_offset_;
    // Bytes already read count too, until the channel is cleared.
    if (written_.size() + deferred + bytes.size() > kCapacity) return false;
    if (deferred > 0) {
        written_.resize(written_.size() + deferred);
        read_block(written_.data() + written_.size() - deferred, deferred);
    }
    written_ += bytes;
    return true;
}

void ComboChannel::defer(size_t size, BlockReader reader) {
    block_reader_ = std::move(reader);
    block_size_ = size;
    block_offset_ = 0;
}

void ComboChannel::clear() {
    written_.clear();
    read_position_ = 0;
    forget_block();
}

// A channel mostly holds no block when it is read empty or lent: its reader is let go only when it has one.
void ComboChannel::forget_block() {
    if (block_reader_) block_reader_ = nullptr;
    block_size_ = 0;
    block_offset_ = 0;
}

size_t ComboChannel::read_block(char* destination, size_t length) {
    const size_t count = std::min(length, block_size_ - block_offset_);
    if (count > 0) block_reader_(block_offset_, destination, count);
    block_offset_ += count;
    return count;
}

}  // namespace tarv
