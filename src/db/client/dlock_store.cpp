/*
 * Keeps copies of rows in fixed-size entries and finds them by id arithmetic or through the key
 * index. A header is allocated once, then reset for a transaction, filled through dlock_block_get
 * and closed while the transaction's pool still exists; the next reset opens it again. Only the
 * start of the ids and the one remembered row carry over, the latter in memory of its own, from
 * which dlock_header_reput brings it back.
 */
#include "db/client/dlock_store.h"

#include <cstring>
#include <new>

#include "db/client/client.h"
#include "db/dictionary/keys.h"
#include "memory/allocator.h"

namespace tarv {
namespace {

/// Ids are positive. They begin again here, between two transactions, when the old ones are long forgotten.
constexpr uint32_t kLastStart = 1U << 30;

constexpr int kPoolBlock = kMalById | kMalHeader | kMalZero;

// The 17 bytes before the image plus row_len, rounded up to a multiple of 8, so that the pointer
// member of the next entry in the block is aligned too. A row of 100 bytes needs 117 and gets 120:
// (100 + 24) & ~7.
int32_t entry_size_of(int32_t row_len) {
    return (row_len + 24) & ~7;
}

bool key_may_have_entries(const dlock_header& header) {
    return header.index && header.has_entries();
}

dlock_index_node** chain_of(const dlock_header& header, uint32_t hash) {
    return &header.index->buckets[hash % header.index->bucket_count()];
}

/// The link that points at the entry's node in its chain, or null.
dlock_index_node** link_to(dlock_index_node** link, const dlock_entry& entry) {
    for (; *link; link = &(*link)->next) {
        if ((*link)->entry == &entry) return link;
    }
    return nullptr;
}

}  // namespace

dlock_entry* dlock_header::entry_at(uint32_t index) const {
    const uint32_t block = index / kDlockBlockEntries;
    if (block >= static_cast<uint32_t>(nr_block) || !blocks[block]) return nullptr;
    return reinterpret_cast<dlock_entry*>(blocks[block] + static_cast<size_t>(index % kDlockBlockEntries) *
                                                              static_cast<size_t>(entry_size));
}

dlock_entry* dlock_header::find(int32_t id) const {
    if (id <= 0) return nullptr;
    // The saved row has an id from an earlier transaction, which the arithmetic below does not
    // cover, so it is looked at first.
    if (saved_in_index && saved_row->id == static_cast<uint32_t>(id)) return saved_row;
    // With start 40 and count 3 the valid ids are 41 to 43, and 42 gives d = 2 and so index 1. Id
    // 40 would give d = 0 and make d - 1 wrap, hence the test against start as well.
    const uint32_t d = static_cast<uint32_t>(id) - start;
    if (static_cast<uint32_t>(id) <= start || d > count) return nullptr;
    return entry_at(d - 1);
}

dlock_header* dlock_header_allocate(const qpd_table& table) {
    void* const bytes = mal_allocater(sizeof(dlock_header), kMalDefault | kMalHeader | kMalZero, 0);
    if (!bytes) {
        qdm_fail(E_QDM_DELAYED_LOCK, "dlock", "Allocating Dlock_hdr failed (%d)",
                 static_cast<int>(sizeof(dlock_header)));
        return nullptr;
    }
    auto* const header = new (bytes) dlock_header{};
    header->row_len = static_cast<int32_t>(table.real_len);
    header->entry_size = entry_size_of(header->row_len);
    header->blocks = header->builtin_blocks.data();
    header->nr_block = kDlockBuiltinBlocks;
    return header;
}

void dlock_header_free(dlock_header* header) {
    if (!header) return;
    if (!header->closed) header->for_each_entry(dlock_entry_forget_log);
    if (header->saved_row) dlock_entry_forget_log(*header->saved_row);
    mal_free(header->saved_row);
    mal_free(header);
}

bool dlock_header_reset(dlock_header& header, int32_t pool, const qpd_table& table) {
    header.builtin_blocks = {};
    header.count = 0;
    header.closed = 0;
    header.saved_in_index = false;
    header.nr_block = kDlockBuiltinBlocks;
    header.blocks = header.builtin_blocks.data();
    header.index = nullptr;
    if (const int made = dlock_index_create(header.index, pool, qpd_index_parts(table, kPrimaryIndex),
                                            static_cast<size_t>(header.row_len));
        made != 0) {
        qdm_errno = E_QDM_DELAYED_LOCK;
        return false;
    }
    return true;
}

// Sets neither id nor hash and does not raise count; `find` reaches the entry only once count
// covers its index.
dlock_entry* dlock_block_get(dlock_header& header, int32_t pool, uint32_t index, ConstRow row) {
    const auto b = static_cast<int32_t>(index / kDlockBlockEntries);
    if (b >= header.nr_block) {
        // The doubled array has no room for block 2 * nr_block either.
        if (b >= 2 * header.nr_block) {
            qdm_fail(E_QDM_DELAYED_LOCK, "dlock", "Illegal blocknr %d, nr_block %d.", b, header.nr_block);
            return nullptr;
        }
        const auto bytes = static_cast<int64_t>(2 * static_cast<size_t>(header.nr_block) * sizeof(std::byte*));
        auto* const grown = static_cast<std::byte**>(mal_allocater(bytes, kPoolBlock, pool));
        if (!grown) {
            qdm_fail(E_QDM_DELAYED_LOCK, "dlock", "Allocating Dlock array failed (%d)", static_cast<int>(bytes));
            return nullptr;
        }
        // Only the block pointers are copied, so entries keep their addresses. The built-in array
        // serves 8 blocks, or 80 entries; index 80 needs block 8 and doubles the array to 16. The
        // new half is zeroed, which marks its blocks as not yet allocated.
        std::memcpy(grown, header.blocks, static_cast<size_t>(header.nr_block) * sizeof(std::byte*));
        if (header.blocks != header.builtin_blocks.data()) mal_free(header.blocks);
        header.blocks = grown;
        header.nr_block *= 2;
    }
    if (!header.blocks[b]) {
        const int64_t bytes = int64_t{kDlockBlockEntries} * header.entry_size;
        header.blocks[b] = static_cast<std::byte*>(mal_allocater(bytes, kPoolBlock, pool));
        if (!header.blocks[b]) {
            qdm_fail(E_QDM_DELAYED_LOCK, "dlock", "Allocating Dlock block failed (%d)", static_cast<int>(bytes));
            return nullptr;
        }
    }
    dlock_entry* const entry = header.entry_at(index);
    entry->log = nullptr;
    entry->flags = 0;
    // A shorter row leaves the rest of the image as it was; a longer one is cut to row_len.
    std::memcpy(entry->image(), row.data(), std::min(row.size(), static_cast<size_t>(header.row_len)));
    return entry;
}

bool dlock_store_replace(dlock_header& header, dlock_entry& entry, ConstRow row) {
    // Worked out first, since dlock_index_slot overwrites the stored hash.
    const uint32_t old_bucket = entry.hash % header.index->bucket_count();
    std::memcpy(entry.image(), row.data(), std::min(row.size(), static_cast<size_t>(header.row_len)));
    const uint32_t new_bucket = dlock_index_slot(entry, *header.index);
    // A new key can land in the old bucket: with 13 buckets, hashes 27 and 40 both give 1. The
    // node then stays where it is.
    if (new_bucket == old_bucket) return true;
    dlock_index_node** const link = link_to(&header.index->buckets[old_bucket], entry);
    if (!link) {
        qdm_fail(E_QDM_ILLEGAL_STATE, "dlock", "Failed to update dlock_row");
        return false;
    }
    dlock_index_node* const node = *link;
    *link = node->next;
    dlock_index_link(header.index->buckets[new_bucket], *node);
    return true;
}

dlock_entry* dlock_store_find_by_key(const dlock_header& header, ConstRow row) {
    if (!key_may_have_entries(header)) return nullptr;
    const uint32_t hash = dlock_key_hash(0, row, header.index->key_columns);
    const size_t compared = std::min(row.size(), static_cast<size_t>(header.row_len));
    for (const dlock_index_node* node = *chain_of(header, hash); node; node = node->next) {
        // Other keys may share the bucket; the stored hash rules most of them out without
        // comparing columns.
        if (node->entry->hash != hash) continue;
        const ConstRow image = header.row_of(*node->entry);
        bool equal = true;
        for (const qpd_column* column : header.index->key_columns) {
            equal = equal && compare_column(image, row.first(compared), *column) == 0;
        }
        if (equal) return node->entry;
    }
    return nullptr;
}

void dlock_header_close(dlock_header& header) {
    if (header.closed) return;
    if (header.current_id != 0) {
        // This copy has to be made before the pool goes, as `remembered` points into one of its
        // blocks. When it is the saved row itself, there is nothing to copy.
        if (const dlock_entry* const remembered = header.find(static_cast<int32_t>(header.current_id));
            remembered && remembered != header.saved_row) {
            if (!header.saved_row) {
                header.saved_row =
                    static_cast<dlock_entry*>(mal_allocater(header.entry_size, kMalDefault | kMalHeader | kMalZero, 0));
            }
            if (header.saved_row) {
                // Hash, log and flags are not copied: dlock_header_reput clears the last two, and
                // the insert computes the hash.
                header.saved_row->id = remembered->id;
                std::memcpy(header.saved_row->image(), remembered->image(), static_cast<size_t>(header.row_len));
            }
        }
        // A remembered id that names no row of the store is forgotten.
        if (!header.saved_row || !header.find(static_cast<int32_t>(header.current_id))) header.current_id = 0;
    }
    // The walk needs count and saved_in_index, so it comes before both are cleared.
    header.for_each_entry(dlock_entry_forget_log);
    // With start 40 and count 3, start becomes 43 and the next id is 44.
    header.start += header.count;
    if (header.start > kLastStart) header.start = 0;
    header.closed = 1;
    header.count = 0;
    header.saved_in_index = false;
    header.index = nullptr;
}

bool dlock_header_reput(dlock_header& header) {
    // The saved row stays allocated after its id is forgotten, so it counts only while that id is
    // still the remembered one.
    if (header.current_id == 0 || !header.saved_row || header.saved_row->id != header.current_id) return false;
    dlock_entry& saved = *header.saved_row;
    saved.log = nullptr;
    saved.flags = 0;
    dlock_entry* existing = nullptr;
    if (dlock_index_insert(*header.index, saved, existing) != kDlockInserted) return false;
    header.saved_in_index = true;
    return true;
}

void dlock_entry_forget_log(dlock_entry& entry) {
    for (lock_log_record* record = entry.log; record;) {
        // The destructor ends the record, so its link is read before. The memory itself is not
        // freed here.
        lock_log_record* const next = record->next;
        record->~lock_log_record();
        record = next;
    }
    entry.log = nullptr;
}

}  // namespace tarv
