/*
 * Leads from a row's primary key to its delayed-lock entry through a hash table with chains. An
 * insert first grows the table when it is full, then hashes the key columns out of the entry's
 * image, stores that hash in the entry and walks one chain for an equal key. Growing and comparing
 * rely on the stored hash, so an entry must have passed through dlock_index_slot before its hash
 * is read, and again after its image has changed.
 */
#include "db/client/dlock_index.h"

#include <array>

#include "db/client/dlock_store.h"
#include "db/dictionary/keys.h"
#include "memory/allocator.h"

namespace tarv {
namespace {

constexpr std::array<uint32_t, 27> kDlockPrimes = {
    13,      23,      47,       97,       193,      383,       769,       1531,      3067,
    6143,    12289,   24571,    49157,    98299,    196613,    393209,    786433,    1572869,
    3145721, 6291449, 12582917, 25165813, 50331653, 100663291, 201326611, 402653189, 805306357,
};

constexpr std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) value = value & 1 ? 0xEDB88320U ^ (value >> 1) : value >> 1;
        table[byte] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = crc_table();

template <typename T>
T* allocate(int32_t pool, size_t count) {
    return static_cast<T*>(
        mal_allocater(static_cast<int64_t>(count * sizeof(T)), kMalById | kMalHeader | kMalZero, pool));
}

dlock_index_node** new_buckets(int32_t pool, uint32_t count) {
    return allocate<dlock_index_node*>(pool, count);
}

ConstRow image(const dlock_entry& entry, const dlock_index& index) {
    return {entry.image(), index.row_len};
}

}  // namespace

uint32_t dlock_index::bucket_count() const {
    return kDlockPrimes[static_cast<size_t>(size_class)];
}

// The complement on entry undoes the one on exit, so a key can be fed in pieces: the result for
// "a", passed as `running` for "b", gives the result for "ab". A new hash starts from 0.
uint32_t dlock_key_crc(uint32_t running, const char* bytes, size_t length) {
    uint32_t value = ~running;
    for (size_t i = 0; i < length; ++i) {
        value = kCrcTable[(value ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (value >> 8);
    }
    return ~value;
}

uint32_t dlock_key_hash(uint32_t running, ConstRow row, ColumnList columns) {
    for (const qpd_column* column : columns) {
        if (column->combined()) {
            running = dlock_key_hash(running, row, column->children);
        } else if (size_t{column->offset} + column->size <= row.size()) {
            // A column that does not fit wholly into the row is left out, so a short row gets the
            // hash of the columns it does hold.
            running = dlock_key_crc(running, row.data() + column->offset, column->size);
        }
    }
    return running;
}

uint32_t dlock_index_slot(dlock_entry& entry, const dlock_index& index) {
    entry.hash = dlock_key_hash(0, image(entry, index), index.key_columns);
    return entry.hash % index.bucket_count();
}

bool dlock_index_equal(const dlock_entry& entry, const dlock_entry& other, const dlock_index& index) {
    // Entries of one bucket can still differ in their full hash: with 13 buckets, 1 and 14 share
    // bucket 1.
    if (entry.hash != other.hash) return false;
    for (const qpd_column* column : index.key_columns) {
        if (compare_column(image(entry, index), image(other, index), *column) != 0) return false;
    }
    return true;
}

void dlock_index_link(dlock_index_node*& chain, dlock_index_node& node) {
    dlock_index_node** link = &chain;
    while (*link && (*link)->entry->id < node.entry->id) link = &(*link)->next;
    node.next = *link;
    *link = &node;
}

int dlock_index_create(dlock_index*& index, int32_t pool, ColumnList key_columns, size_t row_len) {
    auto* const made = allocate<dlock_index>(pool, 1);
    if (!made) return kDlockNoMemory;
    dlock_index_node** const buckets = new_buckets(pool, kDlockPrimes[0]);
    if (!buckets) {
        mal_free(made);
        return kDlockNoMemory;
    }
    *made = {pool, key_columns, row_len, 0, 0, buckets};
    index = made;
    return 0;
}

int dlock_index_grow(dlock_index& index) {
    const auto next_class = static_cast<size_t>(index.size_class) + 1;
    if (next_class >= kDlockPrimes.size()) return 0;
    const uint32_t old_count = index.bucket_count();
    const uint32_t new_count = kDlockPrimes[next_class];
    dlock_index_node** const buckets = new_buckets(index.pool, new_count);
    // Nothing has been changed yet, so a failure leaves the old index whole.
    if (!buckets) return kDlockNoMemory;
    for (uint32_t b = 0; b < old_count; ++b) {
        for (dlock_index_node* node = index.buckets[b]; node;) {
            // Linking overwrites node->next, so the way to the rest of the old chain is read
            // first.
            dlock_index_node* const next = node->next;
            dlock_index_link(buckets[node->entry->hash % new_count], *node);
            node = next;
        }
    }
    mal_free(index.buckets);
    index.buckets = buckets;
    index.size_class = static_cast<int32_t>(next_class);
    return 0;
}

int dlock_index_insert(dlock_index& index, dlock_entry& entry, dlock_entry*& existing) {
    // Growth comes before the slot is worked out, because the slot depends on the bucket count.
    // With 13 buckets the 13th entry still fits, as 13 / 13 is not above 1.0, and the 14th brings
    // 23 buckets. An insert that then meets an equal key may have grown the index too.
    if (static_cast<double>(index.count + 1) / index.bucket_count() > 1.0) {
        if (const int grown = dlock_index_grow(index); grown != 0) return grown;
    }
    dlock_index_node** link = &index.buckets[dlock_index_slot(entry, index)];
    for (; *link; link = &(*link)->next) {
        if (dlock_index_equal(*(*link)->entry, entry, index)) {
            existing = (*link)->entry;
            return kDlockKeyExists;
        }
    }
    // `link` now points at the null end of the chain, so the new node goes last. That keeps the
    // ids ascending as long as entries are inserted by ascending id.
    auto* const node = allocate<dlock_index_node>(index.pool, 1);
    if (!node) return kDlockNoMemory;
    *node = {&entry, nullptr};
    *link = node;
    ++index.count;
    return kDlockInserted;
}

}  // namespace tarv
