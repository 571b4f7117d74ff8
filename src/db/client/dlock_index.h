// The delayed-lock entries of a session table by primary key: a chained hash table whose hash is the CRC-32 of the
// key's bytes, with prime bucket counts and growth at load factor 1. Everything it holds comes from one allocator pool,
// which is freed as a whole; it frees nothing else.
#pragma once

#include <cstdint>

#include "db/common/row.h"
#include "db/dictionary/table.h"

namespace tarv {

struct dlock_entry;

struct dlock_index_node {
    dlock_entry* entry;
    dlock_index_node* next;
};

/// Within a chain, entries stand by ascending id; no two entries have equal keys.
struct dlock_index {
    int32_t pool;
    ColumnList key_columns;  // the parts of index 1
    size_t row_len;          // of the entries' images
    int32_t size_class;      // of the bucket count in the prime list
    int32_t count;
    dlock_index_node** buckets;

    uint32_t bucket_count() const;
};

/// What an insert did.
enum DlockIndexResult : int {
    kDlockInserted = 1,
    kDlockKeyExists = 2,  // the entry with the equal key is handed out; nothing is inserted
    kDlockNoMemory = 3,
};

/// 0, or 3 when memory runs out.
int dlock_index_create(dlock_index*& index, int32_t pool, ColumnList key_columns, size_t row_len);
/// Stores the entry's key hash first.
int dlock_index_insert(dlock_index& index, dlock_entry& entry, dlock_entry*& existing);
/// 0, also when there is no larger size, or 3.
int dlock_index_grow(dlock_index& index);

/// The CRC-32 of IEEE 802.3, continued from `running` over the bytes.
uint32_t dlock_key_crc(uint32_t running, const char* bytes, size_t length);
/// The same over the key columns of the row in their order, a combined column as its components.
uint32_t dlock_key_hash(uint32_t running, ConstRow row, ColumnList columns);
/// Stores the entry's key hash; its bucket among `buckets`.
uint32_t dlock_index_slot(dlock_entry& entry, const dlock_index& index);
/// Equal hashes, and every key column compares equal.
bool dlock_index_equal(const dlock_entry& entry, const dlock_entry& other, const dlock_index& index);

/// Places the node in the chain before the first whose entry's id is not lower than its own.
void dlock_index_link(dlock_index_node*& chain, dlock_index_node& node);

}  // namespace tarv
