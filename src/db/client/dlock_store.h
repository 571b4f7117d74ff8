// The row images of one session table, by id and by primary key. The header lives in the general pool and outlives
// transactions; its entries, in blocks of ten, the block-pointer array once it has grown and the key index come from
// the transaction's delayed-lock pool, which goes as a whole when the transaction ends. Ids map to entries by
// arithmetic, entries never move, and an id once handed out never names another row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "db/client/dlock_index.h"
#include "db/client/lock_log_records.h"
#include "db/common/row.h"
#include "db/dictionary/table.h"

namespace tarv {

inline constexpr uint8_t kDlockUpdated = 0x01;  // the image is the transaction's own update, not read since
inline constexpr uint8_t kDlockLocked = 0x02;   // put in locked mode, or replaced
// Only the cursor that put it knows its id, and may put its next row here.
inline constexpr uint8_t kDlockReusable = 0x80;

/// Lives in raw memory of entry_size bytes, the image right behind `flags`.
struct dlock_entry {
    static constexpr size_t kRowOffset = 17;

    uint32_t id;
    uint32_t hash;         // of the image's primary key
    lock_log_record* log;  // newest first
    uint8_t flags;

    bool updated() const { return (flags & kDlockUpdated) != 0; }
    bool locked() const { return (flags & kDlockLocked) != 0; }
    char* image() { return reinterpret_cast<char*>(this) + kRowOffset; }
    const char* image() const { return reinterpret_cast<const char*>(this) + kRowOffset; }
};

static_assert(offsetof(dlock_entry, flags) + 1 == dlock_entry::kRowOffset);

inline constexpr int32_t kDlockBlockEntries = 10;
inline constexpr int32_t kDlockBuiltinBlocks = 8;

/// One for each session table that has had a row put.
struct dlock_header {
    uint32_t start;    // the entry of index i has the id start + i + 1
    uint32_t count;    // entries in use
    int32_t nr_block;  // of the block-pointer array
    int32_t row_len;   // of the table's record
    int32_t entry_size;
    uint32_t closed;      // the transaction that filled it has ended; the next put opens it again
    uint32_t current_id;  // the remembered id, 0 for none
    // The remembered row, taken when the header is closed, in an entry of its own of the general pool that keeps its
    // id; it is in the index again after the commit, beside the entries of the blocks.
    dlock_entry* saved_row;
    bool saved_in_index;
    dlock_index* index;
    std::byte** blocks;
    std::array<std::byte*, kDlockBuiltinBlocks> builtin_blocks;

    ConstRow row_of(const dlock_entry& entry) const { return {entry.image(), static_cast<size_t>(row_len)}; }
    Row row_of(dlock_entry& entry) const { return {entry.image(), static_cast<size_t>(row_len)}; }
    /// Null when its block is missing.
    dlock_entry* entry_at(uint32_t index) const;
    /// The entry of the id, or null.
    dlock_entry* find(int32_t id) const;
    /// The remembered row first, and then by ascending id.
    template <typename Visit>
    void for_each_entry(Visit&& visit) const {
        if (saved_in_index) visit(*saved_row);
        for (uint32_t i = 0; i < count; ++i) {
            if (dlock_entry* const entry = entry_at(i)) visit(*entry);
        }
    }
    bool has_entries() const { return count > 0 || saved_in_index; }
};

/// A new header in the general pool, or null with error 517 after a message.
dlock_header* dlock_header_allocate(const qpd_table& table);
/// Frees the header and its saved row; the blocks go with their pool.
void dlock_header_free(dlock_header* header);

/// Empties the header for a new transaction whose pool is `pool`: the built-in block slots, a new index. Ids go on
/// from start. False with error 517.
bool dlock_header_reset(dlock_header& header, int32_t pool, const qpd_table& table);

/// The entry slot of index `index` with the row copied into it, the block and the block array grown as needed from
/// `pool`. Null with error 517 after a message.
dlock_entry* dlock_block_get(dlock_header& header, int32_t pool, uint32_t index, ConstRow row);

/// Puts a new row over the image and moves the entry to the chain of its new key. False with error 215 after a
/// message when the entry is not where its old key says.
bool dlock_store_replace(dlock_header& header, dlock_entry& entry, ConstRow row);

/// The entry with the row's primary key, or null.
dlock_entry* dlock_store_find_by_key(const dlock_header& header, ConstRow row);

/// Takes the remembered row aside, when there is one among the entries, and closes the header: start goes past every
/// id handed out. Lock-log records of the entries are let go.
void dlock_header_close(dlock_header& header);

/// Puts the saved row into the opened header again under its remembered id. False when there is none to put, or the
/// index cannot take it.
bool dlock_header_reput(dlock_header& header);

/// Lets go of the lock-log records of an entry, which live in the pool.
void dlock_entry_forget_log(dlock_entry& entry);

}  // namespace tarv
