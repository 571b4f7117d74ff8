#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sql/wire/column_descriptor.h"
#include "sql/wire/temp_file.h"
#include "sql/wire/value_store.h"
#include "util/exact_divisor.h"

// The rows that an operator must hold at once (a sort, a grouping, a union's delivered rows), each a fixed number of
// values described by the buffer's columns. A bounded number of rows stays in memory (the resource
// tarv_sql_cacherows, or 71); beyond it the least recently used row goes to a temporary file and is read back when
// it is needed again. Rows can also be walked in the order in which they were added.
//
// A row id is the row's 64-bit byte offset in the (virtual) row file. A fixed-length row occupies the fixed row
// length; any other row a 16-byte record head {32-bit reserved length, 32-bit kind, 64-bit link} and its reserved
// room. A row that outgrows its room moves to the end of the file, and its old place links to the new one.
//
// File failures raise SQLExFileIOError ("QP020"); the buffer is then as it was before the failing call. The values
// that GetRow and NextRow answer stay valid until the next call that may read or add a row.

namespace tarv {

class SQLVSBuffer {
public:
    explicit SQLVSBuffer(std::span<const ColumnDescriptor* const> columns);
    explicit SQLVSBuffer(std::span<const ColumnDescriptor> columns);
    ~SQLVSBuffer();
    SQLVSBuffer(const SQLVSBuffer&) = delete;
    SQLVSBuffer& operator=(const SQLVSBuffer&) = delete;

    /// Appends a copy of one value per column as a new row, and returns its id. In fixed-length rows a text or raw
    /// value longer than its column is refused with SQLSTATE "22001", never cut.
    int64_t Add(std::span<const SQLValueStore* const> values);
    int64_t Add(std::span<const SQLValueStore> values);

    /// The row's values, one per column.
    const SQLValueStore* GetRow(int64_t id) {
        const Entry* const cached = CachedFixedEntry(id);
        return cached ? cached->values : Find(id).values;
    }
    /// The same, and changes to the values are kept.
    SQLValueStore* GetRowForUpdate(int64_t id) {
        Entry* const cached = CachedFixedEntry(id);
        Entry& entry = cached ? *cached : Find(id);
        entry.dirty = true;
        return entry.values;
    }
    /// While true, no row has left memory and none can before the next Add: the values that GetRowForUpdate gave
    /// stay where they are, and changes to them are kept.
    bool KeepsEveryRow() const { return !cache_full_; }
    /// The row at the read position, which then moves on; null after the last row.
    const SQLValueStore* NextRow();
    SQLValueStore* NextRowForUpdate();
    void Rewind() { read_position_ = 0; }

    /// Removes every row and the temporary file.
    void Reset();

    int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
    int32_t CacheSlots() const { return cache_slots_; }
    bool FixedRows() const { return fixed_rows_; }
    int64_t FixedRowLength() const { return fixed_length_; }
    /// The id that the next row gets.
    int64_t EndOffset() const { return end_offset_; }
    /// The temporary file, once rows have gone to it.
    const SQLTempFile* TempFile() const { return file_.get(); }

    /// Rows read back from temporary files by every buffer of the process.
    static int64_t TotalFileReads();

private:
    struct Entry {
        SQLValueStore* values = nullptr;  // one per column, in a block of the buffer
        int64_t id = 0;
        int64_t length = 0;    // variable rows: the room reserved in the file
        bool dirty = false;    // differs from the file, or was never written
        bool in_file = false;  // variable rows: written at least once
        int32_t older = -1;
        int32_t newer = -1;
    };
    struct RecordHead;

    template <class Values>
    int64_t AddRow(const Values& values, size_t count);
    Entry& Find(int64_t id);
    /// A fixed row while no row has left memory, as the comparisons of a sort or a grouping read it, found without a
    /// call; else null, and Find decides.
    Entry* CachedFixedEntry(int64_t id) {
        if (!fixed_rows_ || cache_full_ || id < 0 || id >= end_offset_) return nullptr;
        const std::optional<uint64_t> ordinal = fixed_ordinal_.quotient(static_cast<uint64_t>(id));
        if (!ordinal) return nullptr;
        const int32_t cached = entry_of_row_[*ordinal];
        return cached >= 0 ? &entries_[static_cast<size_t>(cached)] : nullptr;
    }
    /// The row's ordinal, or -1 for an id that no row has.
    int64_t OrdinalOf(int64_t id) const;
    /// The cache entry of the row, or -1.
    int32_t CachedEntry(int64_t id) const;
    /// The entry at the read position, which moves on; null at the end.
    Entry* NextEntry();
    /// An entry for a new row: a fresh one while there are fewer than the cache slots, else the least recent one,
    /// written first when it is dirty.
    int32_t TakeEntry();
    void LinkMostRecent(int32_t index);
    void Unlink(int32_t index);
    void WriteEntry(Entry& entry);
    void ReadEntry(Entry& entry, int64_t id);
    void StartSpilling();

    RecordHead ReadHead(int64_t offset);
    void WriteHead(int64_t offset, const RecordHead& head);
    /// The serialised row of `values` into the row image; returns its size.
    template <class Value>
    int64_t Serialise(const Value& value_of);
    void Deserialise(Entry& entry, const uint8_t* image, int64_t size);
    template <class Value>
    int64_t SerialisedSize(const Value& value_of) const;
    /// Fixed rows: raises SQLSTATE "22001" for a text or raw value longer than its column, which has no form there.
    template <class Value>
    void CheckFixedText(const Value& value_of) const;

    std::vector<ColumnDescriptor> columns_;
    std::vector<uint8_t> row_image_;
    int64_t fixed_length_ = 0;
    ExactDivisor fixed_ordinal_{1};  // fixed rows: a row's ordinal from its id, looked up at every read
    bool fixed_rows_ = true;
    std::vector<size_t> fixed_text_columns_;  // fixed rows: the string, multi-language and raw columns
    int64_t end_offset_ = 0;
    int64_t read_position_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<SQLValueStore[]>> value_blocks_;
    std::vector<int32_t> free_entries_;
    // Where each row is cached, by the row's ordinal (the order of addition): an entry, or -1.
    std::vector<int32_t> entry_of_row_;
    std::vector<int64_t> variable_row_ids_;  // variable rows: the id of each ordinal, ascending
    bool cache_full_ = false;                // from then on, the use order decides which row leaves
    int32_t most_recent_ = -1;
    int32_t least_recent_ = -1;
    int32_t cache_slots_ = 0;
    std::unique_ptr<SQLTempFile> file_;
};

}  // namespace tarv
