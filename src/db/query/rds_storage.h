#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "db/common/row.h"
#include "util/function_ref.h"

namespace tarv {

/// The bytes of a result data set: the first 128 KB in memory blocks, the rest in an overflow file in
/// the temporary directory. Failures are reported to the current query.
class RdsStorage {
public:
    static constexpr size_t kBlockSize = 8192;
    static constexpr size_t kMemoryBlocks = 16;

    /// Storage that may not spill takes as many blocks as it needs.
    explicit RdsStorage(bool may_spill = true);
    RdsStorage(RdsStorage&&) noexcept;
    RdsStorage& operator=(RdsStorage&&) noexcept;
    ~RdsStorage();

    size_t size() const { return size_; }
    bool has_spilled() const { return overflow_ != nullptr; }

    /// Overwrites or appends some bytes: none, or an offset beyond the end, is refused. Inline for bytes that go into
    /// one block in memory, as nearly every row of a set does, each of which is written once.
    [[nodiscard]] bool write(size_t offset, ConstRow bytes) {
        char* const place = offset <= size_ ? in_memory(offset, bytes.size()) : nullptr;
        if (!place) return write_through_blocks(offset, bytes);
        std::memcpy(place, bytes.data(), bytes.size());
        if (offset + bytes.size() > size_) size_ = offset + bytes.size();
        return true;
    }

    /// Appends `size` bytes that `fill` writes straight into the storage, a part at a time, so that the storage grows
    /// only with what `fill` has given. False when a block cannot be had or `fill` fails; what it gave stays.
    [[nodiscard]] bool append(size_t size, FunctionRef<bool(Row part)> fill);

    /// Fills `bytes`, all of which must have been written; an empty `bytes` is refused.
    [[nodiscard]] bool read(size_t offset, Row bytes);

    /// The bytes from `offset` on, as many as `buffer` holds and no further than the end, since a packed row is
    /// read before its length is known: without a copy when they lie in one block, else copied into `buffer`.
    /// They are valid until the next call. An offset beyond the end, or no bytes to give, is refused. Inline for
    /// bytes in a block in memory, as each row that a set hands out is.
    std::optional<ConstRow> view(size_t offset, Row buffer) {
        const size_t size = offset < size_ ? std::min(buffer.size(), size_ - offset) : 0;
        const char* const place = in_memory(offset, size);
        if (!place) return view_through_blocks(offset, buffer.first(size));
        return ConstRow(place, size);
    }

    /// Forgets the bytes from `size` on.
    void truncate(size_t size);

    /// Forgets all bytes, recycles the blocks and removes the overflow file.
    void release();

private:
    using Block = std::array<char, kBlockSize>;
    struct Recycle {
        void operator()(Block* block) const;
    };
    using BlockPtr = std::unique_ptr<Block, Recycle>;
    class Overflow;

    static std::vector<std::unique_ptr<Block>>& free_blocks();
    static BlockPtr take_block();
    /// A block in memory without a call; one that is not there yet is made, or found in the overflow file.
    char* block(size_t number, bool for_writing) {
        return number < blocks_.size() ? blocks_[number]->data() : further_block(number, for_writing);
    }
    char* further_block(size_t number, bool for_writing);
    /// Where `size` bytes from `offset` lie when they are some bytes of one block that is in memory already;
    /// null otherwise.
    char* in_memory(size_t offset, size_t size) const {
        const size_t number = offset / kBlockSize, at = offset % kBlockSize;
        if (size == 0 || at + size > kBlockSize || number >= blocks_.size()) return nullptr;
        return blocks_[number]->data() + at;
    }
    /// Reports a read of nothing, or from beyond the end.
    void refuse_read(size_t offset) const;
    bool write_through_blocks(size_t offset, ConstRow bytes);
    /// `bytes` has been cut at the end already: none means that there is nothing to give.
    std::optional<ConstRow> view_through_blocks(size_t offset, Row bytes);

    std::vector<BlockPtr> blocks_;
    std::unique_ptr<Overflow> overflow_;
    size_t size_ = 0;
    bool may_spill_;
};

}  // namespace tarv
