#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <vector>

// The ordered in-memory index of the row operators: entries of a key and a value, kept in the order of a comparison
// that the owner supplies. Keys and values are small row handles; the rows themselves live elsewhere (in an
// SQLVSBuffer, say), and only the comparison knows how to reach them.
//
// Without duplicates (DISTINCT, grouping, union) the entries stand in a balanced tree: one search per lookup or
// insertion. With duplicates (the sort) insertions are kept in arrival order and put in order once, when the entries
// are first read; equal keys then stand exactly as a binary insertion into a sorted array would have put them, each
// new one in front of the equal entry that the search meets first (three equal rows r1, r2, r3 read as r2, r3, r1).
// Entries that the owner has put in order itself are taken as they are, and searched in place.

namespace tarv {

class SLException : public std::exception {
public:
    const char* what() const noexcept override { return "SLException"; }
};
class SLExDuplicate : public SLException {
public:
    const char* what() const noexcept override { return "SLExDuplicate"; }
};
class SLExNotExists : public SLException {
public:
    const char* what() const noexcept override { return "SLExNotExists"; }
};

/// A key or a value: a kind and a datum that the owner interprets.
struct SQLBufferHandle {
    int32_t kind = 1;
    int64_t datum = 0;
};

struct SQLSortedEntry {
    SQLBufferHandle key;
    SQLBufferHandle value;
};

/// Negative, 0 or positive as `key` sorts before, with or after the key of `entry`. It may throw; the buffer is
/// then as it was before the call that compared.
using SQLSortedCompare = int (*)(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* user_data);

/// Asks the owner to bring the row of `key` towards the processor, as it is compared soon: `stage` 0 a while ahead
/// (what the handle leads to first), 1 shortly ahead (what that leads to).
using SQLSortedPrefetch = void (*)(const SQLBufferHandle& key, int stage, void* user_data);

class SQLSortedBuffer {
    struct Less {
        SQLSortedCompare compare;
        void* user_data;
        bool operator()(const SQLSortedEntry& a, const SQLSortedEntry& b) const {
            return compare(a.key, b, user_data) < 0;
        }
    };
    using Tree = std::multiset<SQLSortedEntry, Less>;

public:
    /// Where a key that a search did not find goes, so that inserting it there needs no second search. It stays good
    /// until the buffer next changes.
    class Place {
    private:
        friend class SQLSortedBuffer;
        std::optional<Tree::const_iterator> at_;
    };

    SQLSortedBuffer(SQLSortedCompare compare, void* user_data, SQLSortedPrefetch prefetch = nullptr);
    SQLSortedBuffer(const SQLSortedBuffer&) = delete;
    SQLSortedBuffer& operator=(const SQLSortedBuffer&) = delete;

    /// Equal keys may be inserted from now on.
    void AllowDuplicates();
    bool DuplicatesAllowed() const { return duplicates_; }

    /// Throws SLExDuplicate for a key equal to a present one, unless duplicates are allowed.
    void Insert(const SQLBufferHandle& key, const SQLBufferHandle& value);
    /// The value of an entry whose key compares equal; with duplicates, the first that a binary search meets.
    /// Throws SLExNotExists. The address stays valid until the next Insert or Clear.
    SQLBufferHandle* Find(const SQLBufferHandle& key);
    /// As Find, but null where no key compares equal: for a caller to whom a missing key is the common case.
    SQLBufferHandle* Search(const SQLBufferHandle& key);
    /// The same; where no key compares equal, `place` learns where `key` goes.
    SQLBufferHandle* Search(const SQLBufferHandle& key, Place& place);
    /// Inserts an entry whose key compares equal to the one that the search of `place` missed, at that place.
    void InsertAt(const Place& place, const SQLBufferHandle& key, const SQLBufferHandle& value);
    /// Takes `entries`, which stand in the buffer's order with no two keys equal, as the entries of an empty buffer,
    /// comparing none of them.
    void Adopt(std::vector<SQLSortedEntry> entries);
    /// Removes every entry.
    void Clear();
    int32_t Count() const;

private:
    friend class SQLSortedBufferIterator;

    /// Whether the entries stand in `ordered_` and `arrived_` rather than in the tree.
    bool Listed() const { return duplicates_ || adopted_; }
    /// Moves adopted entries into the tree, where keys can be inserted.
    void Unlist();
    /// Puts the entries inserted since the last time into their places among the ordered ones.
    void Order();
    /// Sorts positions into `entries` by their keys, keeping equal ones in their order, and tells for each place
    /// whether its entry compares equal to the one before it.
    void MergeSort(const std::vector<SQLSortedEntry>& entries, std::vector<size_t>& positions,
                   std::vector<uint8_t>& equal_before) const;

    SQLSortedCompare compare_;
    void* user_data_;
    SQLSortedPrefetch prefetch_;
    bool duplicates_ = false;
    bool adopted_ = false;                 // without duplicates, entries taken in order, in `ordered_`
    Tree tree_;                            // without duplicates
    std::vector<SQLSortedEntry> ordered_;  // with duplicates: in order
    std::vector<SQLSortedEntry> arrived_;  // with duplicates: inserted since, in arrival order
};

/// Walks the entries in order. The position is -1 before the first entry and after the last.
class SQLSortedBufferIterator {
public:
    explicit SQLSortedBufferIterator(SQLSortedBuffer& buffer) : buffer_(buffer) {}

    /// The first entry, when there is one.
    bool First();
    bool Next();
    int32_t Position() const { return position_; }
    const SQLBufferHandle& Key() const { return Current().key; }
    const SQLBufferHandle& Value() const { return Current().value; }

private:
    const SQLSortedEntry& Current() const;

    SQLSortedBuffer& buffer_;
    int32_t position_ = -1;
    SQLSortedBuffer::Tree::const_iterator node_;
};

}  // namespace tarv
