/*
 * Keeps rows of SQL values in the order they were added, in a limited number of cache slots, and
 * writes the least recently used ones to a temporary file when the slots run out. A row's id is
 * its byte offset in that file, reserved when the row is added even if it is written much later.
 * Rows of fixed-size columns lie back to back; other rows follow a small head, so that one that
 * outgrows its place can move to the end. Lookups and scans go from id to ordinal to slot, and
 * load the row if no slot holds it.
 */
#include "sql/wire/value_store_buffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "util/bytes.h"

namespace tarv {

namespace {

// The number of slots when the setting is 1 or less; a setting of 2 or more is taken as it is.
constexpr int32_t kDefaultCacheSlots = 71;
constexpr int32_t kEntriesPerBlock = 256;
// Two 32-bit fields and one 64-bit field, stored one by one, so the size does not depend on any
// padding in RecordHead.
constexpr int64_t kHeadSize = 16;
// A BLOB value takes this many bytes in both layouts and carries no count: shorter bytes are
// filled up with zeros, longer ones are refused.
constexpr int32_t kBlobReferenceSize = 49;
constexpr int32_t kLanguageCodeSize = 5;
constexpr char kUndeterminedLanguage[] = "und  ";

/// The kinds of a variable row's record.
enum RecordKind : int32_t {
    // The record sits at the row's own id, and its image still fits the room there.
    kRowHere = 1,
    kMovedHere = 2,  // reached only through a link
    kMovedAway = 3,  // the link is the row's new place
};

// Shared by all buffers; ReadEntry adds one per row loaded, however many heads it had to read.
int64_t total_file_reads = 0;

[[noreturn]] void unexpected_type(int32_t type) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected type: %d", type);
}

// A multibyte column, or one of negative length, counts as variable, and one such column makes all
// rows of the buffer variable.
bool has_fixed_text(const ColumnDescriptor& column) {
    return column.length_kind == kLengthFixed && !column.multibyte && column.length >= 0;
}

/// The serialised size of one value of the column when every row has it, or -1.
int64_t fixed_value_size(const ColumnDescriptor& column) {
    // An INTEGER gives 4, a fixed STRING of 10 gives 10, and an ML string of 10 gives 15 with its
    // language code. This must match what write_value puts out for fixed rows, because their ids
    // are multiples of the summed sizes.
    switch (column.type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return 4;
        case QUARL_REAL:
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return 8;
        case QUARL_STRING: return has_fixed_text(column) ? column.length : -1;
        case QUARL_ML_STRING: return has_fixed_text(column) ? column.length + kLanguageCodeSize : -1;
        case QUARL_RAW: return column.length >= 0 ? column.length : -1;
        case QUARL_BLOB: return kBlobReferenceSize;
        default: unexpected_type(column.type);
    }
}

// One bit per column or element, rounded up to whole bytes: 8 need one byte, 9 need two, 0 need
// none.
int64_t bitmap_size(size_t columns) {
    return static_cast<int64_t>((columns + 7) / 8);
}

/// Element `index` of a column's value; a scalar stands for every element.
const SQLValueStore& element_of(const SQLValueStore& value, int32_t index) {
    // Static, so that a reference to it can be returned.
    static const SQLValueStore kNull = [] {
        SQLValueStore null;
        null.SetNull();
        return null;
    }();
    if (value.GetType() != QUARL_ARRAY) return value;
    // In a column of depth 3, an array of two elements yields NULL for the third, whereas the
    // scalar 7 yields 7 for all three.
    return index < value.GetCount() ? value.GetElement(index) : kNull;
}

int32_t elements_of(const ColumnDescriptor& column) {
    return std::max(column.depth, 1);
}

/// An array column's value carries a bitmap of its NULL elements, so that a NULL element other than the first keeps
/// being NULL, and a value after a NULL first element is kept.
int64_t element_bitmap_size(const ColumnDescriptor& column) {
    return column.depth > 1 ? bitmap_size(static_cast<size_t>(column.depth)) : 0;
}

/// The room of a column in a fixed row.
int64_t fixed_column_size(const ColumnDescriptor& column) {
    // Call it for fixed rows alone: a variable column's size is -1 and would make the product
    // negative. INTEGER with depth 10 takes 10 * 4 + 2 = 42 bytes.
    return fixed_value_size(column) * elements_of(column) + element_bitmap_size(column);
}

/// NULL in every element: the column's bit of the row's bitmap is set and nothing else is written.
bool column_is_null(const ColumnDescriptor& column, const SQLValueStore& value) {
    for (int32_t e = 0; e < elements_of(column); ++e)
        if (!element_of(value, e).IsNull()) return false;
    return true;
}

/// Appends to the row image.
class ImageWriter {
public:
    explicit ImageWriter(std::vector<uint8_t>& image) : image_(image) {}

    void bytes(const void* data, size_t length) {
        const auto* first = static_cast<const uint8_t*>(data);
        // The vector may reallocate here, so `data` must not point into the image itself.
        image_.insert(image_.end(), first, first + length);
    }
    void fill(uint8_t byte, size_t count) { image_.insert(image_.end(), count, byte); }
    template <class T>
    void big_endian(T value) {
        uint8_t field[sizeof(T)];
        store_big_endian(field, value);
        bytes(field, sizeof field);
    }
    template <class T>
    void little_endian(T value) {
        uint8_t field[sizeof(T)];
        store_little_endian(field, value);
        bytes(field, sizeof field);
    }
    template <class T>
    void native(T value) {
        bytes(&value, sizeof value);
    }

    /// Variable rows carry the length; fixed ones fill the column, and a longer value has no place there.
    void counted_or_filled(std::string_view value, int64_t fixed, uint8_t filler) {
        // A negative `fixed` asks for a four-byte count before the bytes. With `fixed` 5 and a
        // blank as filler, "ab" is stored with three blanks and is read back with them, since its
        // own length is not kept.
        if (fixed < 0) {
            big_endian(static_cast<int32_t>(value.size()));
            bytes(value.data(), value.size());
            return;
        }
        // Must come before the fill, where the unsigned subtraction would wrap for a longer value.
        if (static_cast<int64_t>(value.size()) > fixed) throw SQLExDEStringDataRightTruncation();
        bytes(value.data(), value.size());
        fill(filler, static_cast<size_t>(fixed) - value.size());
    }

private:
    std::vector<uint8_t>& image_;
};

/// Reads the row image; an image that does not hold what it should is a file error.
class ImageReader {
public:
    ImageReader(const uint8_t* image, int64_t size) : next_(image), end_(image + size) {}

    const uint8_t* take(int64_t length) {
        // Comparing with the bytes that remain avoids forming a pointer past the end. A negative
        // length can come from a count in the image, and it ends as a file error too.
        if (length < 0 || length > end_ - next_) throw SQLExFileIOError();
        const uint8_t* taken = next_;
        next_ += length;
        return taken;
    }
    template <class T>
    T big_endian() {
        return load_big_endian<T>(take(sizeof(T)));
    }
    template <class T>
    T little_endian() {
        return load_little_endian<T>(take(sizeof(T)));
    }
    template <class T>
    T native() {
        return load_native<T>(take(sizeof(T)));
    }
    std::string_view counted_or_fixed(int64_t fixed) {
        const int64_t length = fixed < 0 ? big_endian<int32_t>() : fixed;
        // The view points into the image, so its bytes have to be copied into a value store before
        // the image is reused.
        return {reinterpret_cast<const char*>(take(length)), static_cast<size_t>(length)};
    }

private:
    const uint8_t* next_;
    const uint8_t* end_;
};

// The column's type decides the form, after a check that the value's type is compatible with it. A
// value therefore comes back from the file with the column's type: an INTEGER in a REAL column
// returns as a REAL. The byte order differs by type, big-endian for 32-bit numbers, little-endian
// for REAL and native for 64-bit seconds, and read_value has to make the same choices.
void write_value(ImageWriter& out, const ColumnDescriptor& column, const SQLValueStore& value, bool fixed_rows) {
    const int64_t fixed = fixed_rows ? fixed_value_size(column) : -1;
    switch (column.type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS:
            if (value.GetType() != QUARL_INTEGER && value.GetType() != QUARL_DATE &&
                value.GetType() != QUARL_INTERVAL_DAYS)
                unexpected_type(value.GetType());
            // All three types keep their number in the same 32-bit field, so one getter serves
            // them.
            return out.big_endian(value.GetInteger());
        case QUARL_REAL:
            if (value.GetType() != QUARL_INTEGER && value.GetType() != QUARL_REAL) unexpected_type(value.GetType());
            return out.little_endian(value.GetNumber());
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS:
            if (value.GetType() != QUARL_TIMESTAMP && value.GetType() != QUARL_INTERVAL_SECONDS)
                unexpected_type(value.GetType());
            return out.native(value.GetTimestamp());
        case QUARL_STRING:
            if (value.GetType() != QUARL_STRING && value.GetType() != QUARL_ML_STRING) unexpected_type(value.GetType());
            return out.counted_or_filled(value.GetBytes(), fixed, ' ');
        case QUARL_ML_STRING:
            if (value.GetType() == QUARL_ML_STRING) {
                out.bytes(value.GetLanguage().data(), kLanguageCodeSize);
            } else if (value.GetType() == QUARL_STRING) {
                out.bytes(kUndeterminedLanguage, kLanguageCodeSize);
            } else {
                unexpected_type(value.GetType());
            }
            // The fixed size includes the language code already written: for a column length of 10
            // it is 15, and the text fills the remaining 10.
            return out.counted_or_filled(value.GetBytes(), fixed < 0 ? -1 : fixed - kLanguageCodeSize, ' ');
        case QUARL_RAW:
        case QUARL_BLOB:
            if (value.GetType() != QUARL_RAW && value.GetType() != QUARL_BLOB) unexpected_type(value.GetType());
            return out.counted_or_filled(value.GetBytes(), column.type == QUARL_BLOB ? kBlobReferenceSize : fixed, 0);
        default: unexpected_type(column.type);
    }
}

// The mirror of write_value. The setters set the type and clear the null flag, so it does not
// matter what an earlier row left in `value`.
void read_value(ImageReader& in, const ColumnDescriptor& column, SQLValueStore& value, bool fixed_rows) {
    const int64_t fixed = fixed_rows ? fixed_value_size(column) : -1;
    switch (column.type) {
        case QUARL_INTEGER: return value.SetInteger(in.big_endian<int32_t>());
        case QUARL_DATE: return value.SetDate(in.big_endian<int32_t>());
        case QUARL_INTERVAL_DAYS: return value.SetIntervalDays(in.big_endian<int32_t>());
        case QUARL_REAL: return value.SetReal(in.little_endian<double>());
        case QUARL_TIMESTAMP: return value.SetTimestamp(in.native<int64_t>());
        case QUARL_INTERVAL_SECONDS: return value.SetIntervalSeconds(in.native<int64_t>());
        case QUARL_STRING: {
            const std::string_view text = in.counted_or_fixed(fixed);
            return value.SetString(text.data(), static_cast<int32_t>(text.size()));
        }
        case QUARL_ML_STRING: {
            const auto* header = reinterpret_cast<const char*>(in.take(kLanguageCodeSize));
            const std::string_view text = in.counted_or_fixed(fixed < 0 ? -1 : fixed - kLanguageCodeSize);
            return value.SetMLString(header, text.data(), static_cast<int32_t>(text.size()));
        }
        case QUARL_RAW: {
            const std::string_view bytes = in.counted_or_fixed(fixed);
            return value.SetRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        case QUARL_BLOB: {
            const std::string_view bytes = in.counted_or_fixed(kBlobReferenceSize);
            return value.SetBlob(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        default: unexpected_type(column.type);
    }
}

// Matches what write_value puts out without a fixed size: a four-byte count before a STRING or
// RAW, and five bytes of language code plus the count before an ML string. "abc" takes 7 bytes as
// a STRING and 12 as an ML string.
int64_t variable_value_size(const ColumnDescriptor& column, const SQLValueStore& value) {
    switch (column.type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: return 4;
        case QUARL_REAL:
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return 8;
        case QUARL_STRING:
        case QUARL_RAW: return 4 + int64_t{value.GetLength()};
        case QUARL_ML_STRING: return 9 + int64_t{value.GetLength()};
        case QUARL_BLOB: return kBlobReferenceSize;
        default: unexpected_type(column.type);
    }
}

}  // namespace

// Stands before the image of a variable row in the file. The length is the room of the record,
// which can exceed the image in it; a scan adds it to the head size to reach the next record. The
// link has a meaning only for kMovedAway.
struct SQLVSBuffer::RecordHead {
    int32_t length = 0;
    int32_t kind = kRowHere;
    int64_t link = 0;
};

// Copies the descriptors and settles the layout once for all rows. An INTEGER and a fixed STRING
// of 10 give rows of 1 + 4 + 10 = 15 bytes, the first byte being the bitmap.
SQLVSBuffer::SQLVSBuffer(std::span<const ColumnDescriptor> columns) : columns_(columns.begin(), columns.end()) {
    const int32_t configured = sql_resource_cacherows();
    cache_slots_ = configured > 1 ? configured : kDefaultCacheSlots;
    fixed_length_ = bitmap_size(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        const ColumnDescriptor& column = columns_[c];
        const int64_t size = fixed_value_size(column);
        // The sum below then counts this column as 0, and SerialisedSize works out the length row
        // by row.
        if (size < 0) fixed_rows_ = false;
        if (column.type == QUARL_STRING || column.type == QUARL_ML_STRING || column.type == QUARL_RAW)
            fixed_text_columns_.push_back(c);
        fixed_length_ += std::max<int64_t>(size, 0) * elements_of(column) + element_bitmap_size(column);
    }
    // Rows of no bytes would all have one id.
    fixed_length_ = std::max<int64_t>(fixed_length_, 1);
    // Gives a quotient only when the row length divides an id exactly, which lets OrdinalOf refuse
    // an offset inside a row.
    fixed_ordinal_ = ExactDivisor(static_cast<uint64_t>(fixed_length_));
}

SQLVSBuffer::SQLVSBuffer(std::span<const ColumnDescriptor* const> columns)
    : SQLVSBuffer([&] {
          // The temporary vector lives until the constructor delegated to has finished, and that
          // one takes its own copy.
          std::vector<ColumnDescriptor> copies;
          for (const ColumnDescriptor* column : columns) copies.push_back(*column);
          return copies;
      }()) {}

SQLVSBuffer::~SQLVSBuffer() {
    Reset();
}

int64_t SQLVSBuffer::TotalFileReads() {
    return total_file_reads;
}

// `value_of` returns the value of a column by index, so that callers can pass pointers, an array
// or a cached entry. For an INTEGER and the variable STRING "abc" the result is 1 + 4 + 7 = 12;
// with the string NULL it is 5.
template <class Value>
int64_t SQLVSBuffer::SerialisedSize(const Value& value_of) const {
    if (fixed_rows_) return fixed_length_;
    int64_t size = bitmap_size(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        const SQLValueStore& value = value_of(c);
        if (column_is_null(columns_[c], value)) continue;
        size += element_bitmap_size(columns_[c]);
        for (int32_t e = 0; e < elements_of(columns_[c]); ++e)
            if (!element_of(value, e).IsNull()) size += variable_value_size(columns_[c], element_of(value, e));
    }
    return size;
}

// Builds the image in row_image_, replacing the previous one: the bitmap of NULL columns, then the
// columns in order, an array column starting with its own bitmap.
template <class Value>
int64_t SQLVSBuffer::Serialise(const Value& value_of) {
    row_image_.clear();
    row_image_.resize(static_cast<size_t>(bitmap_size(columns_.size())), 0);
    ImageWriter out(row_image_);
    for (size_t c = 0; c < columns_.size(); ++c) {
        const ColumnDescriptor& column = columns_[c];
        const SQLValueStore& value = value_of(c);
        if (column_is_null(column, value)) {
            // Column 10 is bit 2 of byte 1. The bitmap is reached through the vector because
            // appending may have moved its memory.
            row_image_[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
            // A NULL keeps its room in a fixed row, so that the columns behind it stay in place;
            // in a variable row it takes none.
            if (fixed_rows_) out.fill(0, static_cast<size_t>(fixed_column_size(column)));
            continue;
        }
        // An index rather than a pointer, since elements are appended before a later NULL element
        // sets its bit here.
        const size_t elements_at = row_image_.size();
        out.fill(0, static_cast<size_t>(element_bitmap_size(column)));
        for (int32_t e = 0; e < elements_of(column); ++e) {
            const SQLValueStore& element = element_of(value, e);
            if (!element.IsNull()) {
                write_value(out, column, element, fixed_rows_);
                continue;
            }
            row_image_[elements_at + static_cast<size_t>(e) / 8] |= static_cast<uint8_t>(1u << (e % 8));
            if (fixed_rows_) out.fill(0, static_cast<size_t>(fixed_value_size(column)));
        }
    }
    return static_cast<int64_t>(row_image_.size());
}

// Walks the image in the order in which Serialise wrote it. Bytes left at the end are ignored:
// they are the zeros with which WriteEntry pads a variable row to its room.
void SQLVSBuffer::Deserialise(Entry& entry, const uint8_t* image, int64_t size) {
    ImageReader in(image, size);
    const uint8_t* bitmap = in.take(bitmap_size(columns_.size()));
    for (size_t c = 0; c < columns_.size(); ++c) {
        const ColumnDescriptor& column = columns_[c];
        SQLValueStore& value = entry.values[c];
        const bool is_array = column.depth > 1;
        // The elements may still hold values of the row that had this slot before; each one is
        // read or set to NULL below.
        if (is_array) value.SetArray(column.depth);
        if ((bitmap[c / 8] >> (c % 8)) & 1) {
            if (fixed_rows_) in.take(fixed_column_size(column));
            if (!is_array) {
                value.SetNull();
                continue;
            }
            for (int32_t e = 0; e < column.depth; ++e) value.GetElement(e).SetNull();
            continue;
        }
        const uint8_t* null_elements = in.take(element_bitmap_size(column));
        for (int32_t e = 0; e < elements_of(column); ++e) {
            SQLValueStore& element = is_array ? value.GetElement(e) : value;
            // A scalar column has no element bitmap, so is_array must be tested before
            // null_elements is looked at.
            if (!is_array || ((null_elements[e / 8] >> (e % 8)) & 1) == 0) {
                read_value(in, column, element, fixed_rows_);
                continue;
            }
            if (fixed_rows_) in.take(fixed_value_size(column));
            element.SetNull();
        }
    }
}

// The order of use is a doubly linked list of indexes into entries_, with -1 at both ends. The
// entry must not be in the list already.
void SQLVSBuffer::LinkMostRecent(int32_t index) {
    Entry& entry = entries_[static_cast<size_t>(index)];
    entry.newer = -1;
    entry.older = most_recent_;
    if (most_recent_ >= 0) entries_[static_cast<size_t>(most_recent_)].newer = index;
    most_recent_ = index;
    if (least_recent_ < 0) least_recent_ = index;
}

void SQLVSBuffer::Unlink(int32_t index) {
    Entry& entry = entries_[static_cast<size_t>(index)];
    if (entry.older >= 0) {
        entries_[static_cast<size_t>(entry.older)].newer = entry.newer;
    } else {
        least_recent_ = entry.newer;
    }
    if (entry.newer >= 0) {
        entries_[static_cast<size_t>(entry.newer)].older = entry.older;
    } else {
        most_recent_ = entry.older;
    }
    entry.older = entry.newer = -1;
}

void SQLVSBuffer::StartSpilling() {
    if (!file_) file_ = SQLTempFile::Create();
}

// Hands out a slot that is in no list: a free one first, then a new one while the cache has room,
// then that of the least recently used row. The caller must link it or, on failure, put it into
// free_entries_, or the slot is lost to the cache.
int32_t SQLVSBuffer::TakeEntry() {
    if (!free_entries_.empty()) {
        const int32_t index = free_entries_.back();
        free_entries_.pop_back();
        return index;
    }
    if (entries_.size() < static_cast<size_t>(cache_slots_)) {
        // The values of neighbouring entries lie side by side, in blocks that never move.
        const size_t index = entries_.size();
        const size_t columns = columns_.size();
        const auto per_block = static_cast<size_t>(std::min(cache_slots_, kEntriesPerBlock));
        // A block that an earlier use of the buffer made before its Reset serves again: each row that takes its
        // values overwrites them.
        const size_t block = index / per_block;
        if (block == value_blocks_.size())
            value_blocks_.push_back(std::make_unique<SQLValueStore[]>(per_block * columns));
        // With 1000 slots a block serves 256 rows, and entry 300 uses block 1 from row 44 on. The
        // block is made before the entry, so a failed allocation leaves entries_ unchanged.
        entries_.emplace_back().values = value_blocks_[block].get() + (index % per_block) * columns;
        return static_cast<int32_t>(index);
    }
    const int32_t index = least_recent_;
    Entry& entry = entries_[static_cast<size_t>(index)];
    // Written while the row is still linked and mapped, so that it stays reachable in memory if
    // the write throws.
    if (entry.dirty) WriteEntry(entry);
    Unlink(index);
    entry_of_row_[static_cast<size_t>(OrdinalOf(entry.id))] = -1;
    return index;
}

// Leaves the file position at the first byte of the image, where ReadEntry goes on reading without
// a seek.
SQLVSBuffer::RecordHead SQLVSBuffer::ReadHead(int64_t offset) {
    uint8_t bytes[kHeadSize];
    file_->Seek(offset);
    file_->Read(bytes, sizeof bytes);
    return {load_native<int32_t>(bytes), load_native<int32_t>(bytes + 4), load_native<int64_t>(bytes + 8)};
}

// Leaves the file position right behind the head; WriteEntry relies on this and writes the image
// next.
void SQLVSBuffer::WriteHead(int64_t offset, const RecordHead& head) {
    uint8_t bytes[kHeadSize];
    store_native(bytes, head.length);
    store_native(bytes + 4, head.kind);
    store_native(bytes + 8, head.link);
    file_->Seek(offset);
    file_->Write(bytes, sizeof bytes);
}

void SQLVSBuffer::WriteEntry(Entry& entry) {
    StartSpilling();
    const auto value_of = [&](size_t c) -> const SQLValueStore& { return entry.values[c]; };
    const int64_t size = Serialise(value_of);
    if (fixed_rows_) {
        file_->Seek(entry.id);
        file_->Write(row_image_.data(), row_image_.size());
        entry.dirty = false;
        return;
    }
    if (size > INT32_MAX) throw SQLExFileIOError();
    int64_t place = entry.id;
    int32_t kind = kRowHere;
    // For a row not yet in the file, this is the room reserved when it was added. The next row's
    // id follows directly behind it, so a longer image cannot go there.
    int64_t room = entry.length;
    if (entry.in_file) {
        const RecordHead head = ReadHead(entry.id);
        if (head.kind == kMovedAway) {
            place = head.link;
            kind = kMovedHere;
            // The new place decides whether the image fits, while entry.length remains the room at
            // the row's id.
            room = ReadHead(place).length;
        }
    }
    if (room < size) {
        // The row outgrew its room: it moves to the end, and its own place links there.
        const int64_t moved_to = end_offset_;
        // A row at 0 with room for 12 bytes now needs 40, and the end is at 100: the new record
        // goes to 100, the head at 0 links to it, and the end becomes 100 + 40 + 16 = 156. The
        // link is written last, so that it does not point to a record that failed to be written.
        WriteHead(moved_to, {static_cast<int32_t>(size), kMovedHere, 0});
        file_->Write(row_image_.data(), row_image_.size());
        WriteHead(entry.id, {static_cast<int32_t>(entry.length), kMovedAway, moved_to});
        end_offset_ += size + kHeadSize;
    } else {
        // A shorter image is padded and the head keeps the full room as its length; otherwise a
        // scan would land inside this record.
        row_image_.resize(static_cast<size_t>(room), 0);
        WriteHead(place, {static_cast<int32_t>(room), kind, 0});
        file_->Write(row_image_.data(), row_image_.size());
    }
    entry.in_file = true;
    entry.dirty = false;
}

void SQLVSBuffer::ReadEntry(Entry& entry, int64_t id) {
    if (!file_) throw SQLExFileIOError();
    int64_t size = fixed_length_;
    if (fixed_rows_) {
        file_->Seek(id);
    } else {
        RecordHead head = ReadHead(id);
        // The room at the row's id, even when the row has moved, because NextEntry steps by it to
        // the next record.
        entry.length = head.length;
        // One step suffices: a second move rewrites the head at the id, so links form no chain.
        if (head.kind == kMovedAway) head = ReadHead(head.link);
        size = head.length;
    }
    row_image_.resize(static_cast<size_t>(size));
    file_->Read(row_image_.data(), row_image_.size());
    Deserialise(entry, row_image_.data(), size);
    entry.id = id;
    entry.in_file = true;
    entry.dirty = false;
    ++total_file_reads;
}

// Compares bytes, so six of them are refused for a length of 5 even if the last is a blank. The
// language header of an ML string is not part of GetBytes and does not count.
template <class Value>
void SQLVSBuffer::CheckFixedText(const Value& value_of) const {
    for (const size_t c : fixed_text_columns_) {
        const ColumnDescriptor& column = columns_[c];
        const SQLValueStore& value = value_of(c);
        for (int32_t e = 0; e < elements_of(column); ++e) {
            const SQLValueStore& element = element_of(value, e);
            if (!element.IsNull() && static_cast<int64_t>(element.GetBytes().size()) > column.length)
                throw SQLExDEStringDataRightTruncation();
        }
    }
}

template <class Values>
int64_t SQLVSBuffer::AddRow(const Values& value_of, size_t count) {
    if (count != columns_.size())
        sql_internal_error(__FILE__, __LINE__, "Unexpected number of values %zu for %zu columns", count,
                           columns_.size());
    // Refused when it is added, not only once it would go to the file, so that the answer does not depend on how
    // many rows the cache holds.
    if (fixed_rows_) CheckFixedText(value_of);
    const int64_t length = SerialisedSize(value_of);
    const int32_t index = TakeEntry();
    Entry& entry = entries_[static_cast<size_t>(index)];
    try {
        for (size_t c = 0; c < count; ++c) entry.values[c].Assign(value_of(c));
        // Read after TakeEntry, which may have moved an outgrown row to the end and so advanced
        // end_offset_.
        entry.id = end_offset_;
        entry.dirty = true;
        entry.in_file = false;
        entry.length = length;
        if (!fixed_rows_) variable_row_ids_.push_back(entry.id);
        entry_of_row_.push_back(index);
    } catch (...) {
        // A longer id list shows that the id was added and the slot index was not. Both lists are
        // indexed by the row's ordinal and must keep the same length.
        if (!fixed_rows_ && variable_row_ids_.size() > entry_of_row_.size()) variable_row_ids_.pop_back();
        free_entries_.push_back(index);
        throw;
    }
    LinkMostRecent(index);
    if (entries_.size() >= static_cast<size_t>(cache_slots_)) cache_full_ = true;
    // Reserves the row's place and sets the next id: fixed rows of 15 bytes get 0, 15, 30, and a
    // variable row of 12 bytes at 0 is followed by one at 28.
    end_offset_ += fixed_rows_ ? fixed_length_ : length + kHeadSize;
    return entry.id;
}

int64_t SQLVSBuffer::Add(std::span<const SQLValueStore* const> values) {
    return AddRow([&](size_t c) -> const SQLValueStore& { return *values[c]; }, values.size());
}

int64_t SQLVSBuffer::Add(std::span<const SQLValueStore> values) {
    return AddRow([&](size_t c) -> const SQLValueStore& { return values[c]; }, values.size());
}

// Turns an id into the row's position in the order of adding, or -1 where no row starts. With rows
// of 15 bytes, 30 gives 2 and 31 gives -1.
int64_t SQLVSBuffer::OrdinalOf(int64_t id) const {
    if (id < 0 || id >= end_offset_) return -1;
    if (fixed_rows_) {
        const std::optional<uint64_t> ordinal = fixed_ordinal_.quotient(static_cast<uint64_t>(id));
        return ordinal ? static_cast<int64_t>(*ordinal) : -1;
    }
    // Ids are appended in ascending order, as the binary search needs. The offset of a moved
    // record is not among them and gives -1.
    const auto found = std::ranges::lower_bound(variable_row_ids_, id);
    return found != variable_row_ids_.end() && *found == id ? found - variable_row_ids_.begin() : -1;
}

// Returns -1 both for an id without a row and for a row that no slot holds; Find tells them apart
// by the ordinal.
int32_t SQLVSBuffer::CachedEntry(int64_t id) const {
    const int64_t ordinal = OrdinalOf(id);
    return ordinal < 0 ? -1 : entry_of_row_[static_cast<size_t>(ordinal)];
}

SQLVSBuffer::Entry& SQLVSBuffer::Find(int64_t id) {
    if (const int32_t cached = CachedEntry(id); cached >= 0) {
        // Until the cache is full no row leaves it, and the use order need not be kept.
        if (cache_full_ && cached != most_recent_) {
            Unlink(cached);
            LinkMostRecent(cached);
        }
        return entries_[static_cast<size_t>(cached)];
    }
    const int64_t ordinal = OrdinalOf(id);
    if (ordinal < 0) sql_internal_error(__FILE__, __LINE__, "Unexpected row id %lld", static_cast<long long>(id));
    // Rows leave memory only when the cache is full.
    const int32_t index = TakeEntry();
    Entry& entry = entries_[static_cast<size_t>(index)];
    try {
        ReadEntry(entry, id);
        // Set after the read has succeeded; after a failure the row still counts as not in memory
        // and can be asked for again.
        entry_of_row_[static_cast<size_t>(ordinal)] = index;
    } catch (...) {
        free_entries_.push_back(index);
        throw;
    }
    LinkMostRecent(index);
    return entry;
}

// Advances the one read position that NextRow and NextRowForUpdate share. It moves on after Find
// has returned, so an exception leaves the scan at the same row.
SQLVSBuffer::Entry* SQLVSBuffer::NextEntry() {
    for (;;) {
        // Tested again on each pass, since loading a row can push another to the end and advance
        // end_offset_ during the scan.
        if (read_position_ >= end_offset_) return nullptr;
        const int64_t id = read_position_;
        if (fixed_rows_) {
            Entry& entry = Find(id);
            read_position_ += fixed_length_;
            return &entry;
        }
        // A cached row may not have been written yet, so its head must not be read; entry.length
        // gives the step instead.
        if (CachedEntry(id) < 0) {
            const RecordHead head = ReadHead(id);
            // The row of such a record is returned at its own id; returning it here as well would
            // deliver it twice.
            if (head.kind == kMovedHere) {
                read_position_ += head.length + kHeadSize;
                continue;
            }
        }
        Entry& entry = Find(id);
        read_position_ += entry.length + kHeadSize;
        return &entry;
    }
}

// Returns the values in the row's slot, one per column, or null at the end. They are overwritten
// once the slot is taken for another row.
const SQLValueStore* SQLVSBuffer::NextRow() {
    Entry* entry = NextEntry();
    return entry ? entry->values : nullptr;
}

SQLValueStore* SQLVSBuffer::NextRowForUpdate() {
    Entry* entry = NextEntry();
    if (!entry) return nullptr;
    // Set before the caller changes the values, which has to happen before a further call can take
    // the slot. The row may outgrow its room if rows are variable; a fixed one must still fit its
    // columns when it is written.
    entry->dirty = true;
    return entry->values;
}

// Ids and row pointers handed out earlier lose their meaning, as new rows start again at offset 0
// and in the first block.
void SQLVSBuffer::Reset() {
    // The blocks of values stay, at most those of the cache's rows: a statement executed again most often fills as
    // many, and need not make and destroy them anew.
    entries_.clear();
    free_entries_.clear();
    entry_of_row_.clear();
    variable_row_ids_.clear();
    cache_full_ = false;
    most_recent_ = least_recent_ = -1;
    end_offset_ = 0;
    read_position_ = 0;
    row_image_.clear();
    file_.reset();
}

}  // namespace tarv
