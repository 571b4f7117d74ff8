/*
 * Moves bytes between callers and blocks when the inline paths of the class cannot: when the bytes
 * cross a block, need a new block or lie in the overflow file. Reads and writes turn an offset
 * into a block number and ask block(), which comes to further_block() for a number that blocks_
 * does not hold. Storage that may spill passes the later numbers on to Overflow, which loads and
 * writes back its cache slots as needed. size_ alone tells which bytes count, whatever else the
 * blocks hold. Blocks that are given up go to one list, from which all storages draw.
 */
#include "db/query/rds_storage.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "db/common/errors.h"
#include "db/query/diagnostics.h"
#include "env/files/directories.h"
#include "env/files/file_operations.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// The most blocks of one overflow file that are held in memory: 16 MB.
constexpr size_t kCachedBlocks = 2048;

// The counter is shared by the whole process, so a caller that finds a name taken just asks again.
// In process 1234 the third name ends in qp001234.2.
std::string next_overflow_name() {
    static unsigned counter = 0;
    return formatted("%s/qp%06d.%x", al_get_qrv_tmp().value_or(".").c_str(), platform::process_id(), counter++);
}

}  // namespace

/// The blocks beyond the memory blocks. The file is read and written in whole blocks, through a cache in
/// which each block has one possible place. A new block goes to the file when the next one is begun, a changed
/// one when it is displaced.
class RdsStorage::Overflow {
public:
    static std::unique_ptr<Overflow> open_overflow_file() {
        for (;;) {
            std::string name = next_overflow_name();
            if (StreamPtr stream = sopen(name, "x+", 0)) {
                return std::make_unique<Overflow>(std::move(name), std::move(stream));
            }
            const int error = errno;
            // Mode x+ refuses a file that exists, so another file of that name is not overwritten
            // and the next counter value is tried. Any other error ends the loop.
            if (error == EEXIST) continue;
            log_mesg("open_overflow_file", 0, "Can't create overflow-file <%s>, errno %d", name.c_str(), error);
            qp_set_errno(E_QDM_SQL);
            qp_error("Can't open %s (error %d)", name.c_str(), error);
            return nullptr;
        }
    }

    Overflow(std::string name, StreamPtr stream) : name_(std::move(name)), stream_(std::move(stream)) {}

    ~Overflow() {
        sclose(stream_);
        stream_unlink(name_);
    }

    char* block(size_t number, bool for_writing) {
        // Blocks 2 and 2050 share place 2, so asking for one displaces the other. The pointer
        // returned is therefore good only until the next call.
        const size_t place = number % kCachedBlocks;
        if (place >= cache_.size()) cache_.resize(place + 1);
        Cached& cached = cache_[place];
        if (cached.number != number) {
            // The file grows without gaps. With 5 blocks in the file, block 5 is new and still
            // only in the cache; a request for block 6 writes it out first.
            const bool follows_new_block = number > blocks_in_file_;
            if (follows_new_block && !write_back(cache_[blocks_in_file_ % kCachedBlocks])) return nullptr;
            if (!write_back(cached) || !load(number, cached)) return nullptr;
        }
        cached.changed = cached.changed || for_writing;
        return cached.block->data();
    }

private:
    struct Cached {
        std::optional<size_t> number;
        BlockPtr block;
        bool changed = false;
    };

    bool seek(size_t number) { return sseek(*stream_, static_cast<int64_t>(number * kBlockSize), SEEK_SET) >= 0; }

    bool load(size_t number, Cached& cached) {
        // Cleared before the read, so that a block left half filled by a failure is not taken for
        // a loaded one.
        cached.number.reset();
        if (!cached.block) cached.block = take_block();
        // A block that is not in the file yet has nothing to read. Its buffer may still hold bytes
        // of an earlier use, which do not count until they are overwritten and size_ covers them.
        if (number < blocks_in_file_ &&
            (!seek(number) || sread(cached.block->data(), kBlockSize, *stream_) != int64_t{kBlockSize})) {
            qp_set_errno(E_QDM_SQL);
            qp_error("sread error %d", errno);
            return false;
        }
        cached.number = number;
        return true;
    }

    bool write_back(Cached& cached) {
        if (!cached.changed) return true;
        if (!seek(*cached.number) || swrite(cached.block->data(), kBlockSize, *stream_) != int64_t{kBlockSize}) {
            // Only the error is reported: the statement's number is that of its failure.
            qp_error("swrite error %d", errno);
            return false;
        }
        if (sflush(*stream_) != 0) {
            const int error = errno;
            qp_set_errno(error);
            qp_add_errtext("sflush error %d", error);
            return false;
        }
        // Reached only after a successful flush: on a failure the block stays marked as changed
        // and keeps its place. The maximum keeps the count right when an earlier block is
        // rewritten.
        blocks_in_file_ = std::max(blocks_in_file_, *cached.number + 1);
        cached.changed = false;
        return true;
    }

    std::string name_;
    StreamPtr stream_;
    std::vector<Cached> cache_;
    size_t blocks_in_file_ = 0;
};

std::vector<std::unique_ptr<RdsStorage::Block>>& RdsStorage::free_blocks() {
    // Never destroyed: sets with static lifetime give their blocks back as the program ends.
    static auto& blocks = *new std::vector<std::unique_ptr<Block>>;
    return blocks;
}

/// A block is never given back to the allocator: the next set takes it, so that repeated queries cost no allocations.
void RdsStorage::Recycle::operator()(Block* block) const {
    // Owned by a plain pointer while the list grows, so that the block is freed if push_back()
    // throws.
    std::unique_ptr<Block> owned(block);
    free_blocks().push_back(std::move(owned));
}

RdsStorage::BlockPtr RdsStorage::take_block() {
    if (free_blocks().empty()) return BlockPtr(new Block());
    // Ownership passes from the list's plain pointer to one that recycles, and pop_back() drops
    // the entry, which is null by then. The old contents are not cleared.
    BlockPtr block(free_blocks().back().release());
    free_blocks().pop_back();
    return block;
}

// The special members are defined here because destroying the pointer to Overflow needs the
// complete class, which the header only declares.
RdsStorage::RdsStorage(bool may_spill) : may_spill_(may_spill) {}
RdsStorage::RdsStorage(RdsStorage&&) noexcept = default;
RdsStorage& RdsStorage::operator=(RdsStorage&&) noexcept = default;
RdsStorage::~RdsStorage() = default;

char* RdsStorage::further_block(size_t number, bool for_writing) {
    // A new block is appended, so its number must equal blocks_.size(). That holds because no
    // write starts beyond size_, which makes blocks come into use in order. For storage that
    // spills, offset 139264 is block 17, which is block 1 of the overflow file.
    if (number < kMemoryBlocks || !may_spill_) return blocks_.emplace_back(take_block())->data();
    if (!overflow_) overflow_ = Overflow::open_overflow_file();
    return overflow_ ? overflow_->block(number - kMemoryBlocks, for_writing) : nullptr;
}

bool RdsStorage::write_through_blocks(size_t offset, ConstRow bytes) {
    if (offset > size_) {
        qp_illegal_condition("qp_rds");
        qp_error("W: Part of overflow skipped (tot %zu offset %zu)\n", size_, offset);
        return false;
    }
    if (bytes.empty()) {
        qp_illegal_condition("qp_rds");
        return false;
    }
    // Each round fills one block up to its end. 100 bytes at offset 8150 put 42 into block 0 and
    // 58 at the start of block 1.
    while (!bytes.empty()) {
        char* const data = block(offset / kBlockSize, true);
        if (!data) return false;
        const size_t count = std::min(bytes.size(), kBlockSize - offset % kBlockSize);
        std::copy_n(bytes.data(), count, data + offset % kBlockSize);
        bytes = bytes.subspan(count);
        offset += count;
    }
    // Set only when all bytes are in place, so a write that fails midway does not lengthen the
    // storage. Overwriting earlier bytes leaves the size alone.
    size_ = std::max(size_, offset);
    return true;
}

bool RdsStorage::append(size_t size, FunctionRef<bool(Row part)> fill) {
    while (size > 0) {
        char* const data = block(size_ / kBlockSize, true);
        if (!data) return false;
        const size_t count = std::min(size, kBlockSize - size_ % kBlockSize);
        if (!fill(Row(data + size_ % kBlockSize, count))) return false;
        size -= count;
        // Moved on after each part, since the next round derives its block and its place in it
        // from size_.
        size_ += count;
    }
    return true;
}

void RdsStorage::refuse_read(size_t offset) const {
    qp_illegal_condition("qp_rds");
    if (offset > size_) qp_error("R: Part of overflow skipped (tot %zu offset %zu)\n", size_, offset);
}

bool RdsStorage::read(size_t offset, Row bytes) {
    // From the end on there is nothing to give, as for no bytes at all.
    if (offset >= size_ || bytes.empty()) {
        refuse_read(offset);
        return false;
    }
    // As a difference, which cannot wrap as the end could.
    if (bytes.size() > size_ - offset) {
        qp_illegal_condition("qp_rds");
        qp_error("R: Part of overflow skipped (tot %zu offset %zu)\n", size_, offset);
        return false;
    }
    while (!bytes.empty()) {
        const char* const data = block(offset / kBlockSize, false);
        if (!data) return false;
        const size_t count = std::min(bytes.size(), kBlockSize - offset % kBlockSize);
        std::copy_n(data + offset % kBlockSize, count, bytes.data());
        bytes = bytes.subspan(count);
        offset += count;
    }
    return true;
}

std::optional<ConstRow> RdsStorage::view_through_blocks(size_t offset, Row bytes) {
    if (bytes.empty()) {
        refuse_read(offset);
        return std::nullopt;
    }
    // Bytes 8190 to 8199 lie in two blocks and have no single address, so they are gathered in the
    // caller's buffer.
    if (offset % kBlockSize + bytes.size() > kBlockSize) {
        if (!read(offset, bytes)) return std::nullopt;
        return bytes;
    }
    const char* const data = block(offset / kBlockSize, false);
    if (!data) return std::nullopt;
    return ConstRow(data + offset % kBlockSize, bytes.size());
}

// Only the size shrinks, and a larger value changes nothing. The blocks and the overflow file stay
// and are reused by later writes.
void RdsStorage::truncate(size_t size) {
    size_ = std::min(size_, size);
}

// Clearing the pointers hands the memory blocks to the free list, and dropping the overflow closes
// and removes its file. The storage can then be filled again from offset 0.
void RdsStorage::release() {
    blocks_.clear();
    overflow_.reset();
    size_ = 0;
}

}  // namespace tarv
