#pragma once

#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "sql/base/hash_table.h"

// A bounded cache of values under keys, used for the prepared statements (keyed by their text) and for each
// prepared statement's execution trees (keyed by the values they were built for). It holds at most `capacity`
// entries; putting one more reuses the entry that was put longest ago, destroying its value. A key may be cached
// more than once; Take hands back the newest entry whose key matches, which leaves the cache.
//
// The key traits give `Hash(key)` and `Match(stored, wanted)`; keys that match must hash alike, but matching need
// not be an equivalence.

namespace tarv {

class RecyclerException : public std::exception {
public:
    const char* what() const noexcept override { return "SQL statement cache"; }
};
class RecyclerExNotExists : public RecyclerException {
public:
    const char* what() const noexcept override { return "statement not in SQL statement cache"; }
};

/// Texts, compared byte by byte and hashed by their CRC-32.
struct SQLRecyclerTextKey {
    static uint32_t Hash(std::string_view key) { return sql_hash_string_crc32(key); }
    static bool Match(std::string_view stored, std::string_view wanted) { return stored == wanted; }
};

template <class Value, class Key = std::string, class Traits = SQLRecyclerTextKey>
class Recycler {
public:
    /// The buckets are the first of the engine's primes not below twice the capacity.
    explicit Recycler(int32_t capacity)
        : capacity_(capacity), buckets_(static_cast<size_t>(sql_prime_bucket_count(2 * int64_t{capacity}))) {}
    Recycler(const Recycler&) = delete;
    Recycler& operator=(const Recycler&) = delete;
    /// Destroys the values newest first.
    ~Recycler() {
        for (Entry& entry : age_) entry.value.reset();
    }

    /// The hash that Insert and Take compute; a caller that keeps it with its key may give it to both.
    template <class Wanted>
    static uint32_t Hash(const Wanted& key) {
        return Traits::Hash(key);
    }

    /// Takes ownership of both. A cache of no capacity destroys the value at once, and so does one that runs out
    /// of memory while it makes the entry. An entry that Take handed back is made again without an allocation.
    void Insert(Key key, std::unique_ptr<Value> value) {
        const uint32_t hash = Traits::Hash(key);
        Insert(std::move(key), std::move(value), hash);
    }
    /// As Insert, `hash` being Hash(key).
    void Insert(Key key, std::unique_ptr<Value> value, uint32_t hash) {
        if (capacity_ <= 0) return;
        const size_t bucket = hash % buckets_.size();
        try {
            if (static_cast<int32_t>(age_.size()) >= capacity_) {
                ReuseOldest(bucket);
            } else if (!spare_.empty()) {
                age_.splice(age_.begin(), spare_, spare_.begin());
                buckets_[bucket].splice(buckets_[bucket].begin(), spare_links_, spare_links_.begin());
            } else {
                age_.emplace_front();
                try {
                    buckets_[bucket].push_front(age_.begin());
                } catch (...) {
                    age_.pop_front();
                    throw;
                }
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        Entry& entry = age_.front();
        entry.key = std::move(key);
        entry.value = std::move(value);
        entry.hash = hash;
        entry.bucket = bucket;
        entry.chain = buckets_[bucket].begin();
        *entry.chain = age_.begin();
    }

    /// The newest value whose key matches, its own key into `stored` when asked; throws RecyclerExNotExists.
    template <class Wanted>
    std::unique_ptr<Value> Take(const Wanted& key, Key* stored = nullptr) {
        uint32_t hash = 0;
        return Take(key, stored, hash);
    }
    /// As Take, `hash` receiving Hash(key), also when nothing matches. The newest entry of all is tried first, as a
    /// caller that puts a key back and takes it again finds it there without hashing the key.
    template <class Wanted>
    std::unique_ptr<Value> Take(const Wanted& key, Key* stored, uint32_t& hash) {
        ++lookups_;
        if (!age_.empty() && Traits::Match(age_.front().key, key)) {
            hash = age_.front().hash;
            return Found(age_.begin(), stored);
        }
        hash = Traits::Hash(key);
        auto& chain = buckets_[hash % buckets_.size()];
        for (Position entry : chain) {
            if (Traits::Match(entry->key, key)) return Found(entry, stored);
        }
        throw RecyclerExNotExists();
    }

    int32_t Count() const { return static_cast<int32_t>(age_.size()); }
    int32_t Capacity() const { return capacity_; }
    int32_t BucketCount() const { return static_cast<int32_t>(buckets_.size()); }
    int32_t Lookups() const { return lookups_; }
    int32_t Hits() const { return hits_; }
    /// Hits over lookups; 0 without lookups.
    double Efficiency() const { return lookups_ == 0 ? 0.0 : static_cast<double>(hits_) / lookups_; }

private:
    struct Entry;
    using Position = typename std::list<Entry>::iterator;
    struct Entry {
        Key key{};
        std::unique_ptr<Value> value;
        uint32_t hash = 0;
        size_t bucket = 0;
        typename std::list<Position>::iterator chain;
    };

    std::unique_ptr<Value> Found(Position entry, Key* stored) {
        std::unique_ptr<Value> value = std::move(entry->value);
        if (stored != nullptr) *stored = std::move(entry->key);
        Unlink(entry);
        ++hits_;
        return value;
    }

    /// Keeps the entry's nodes for the next Insert: a cache never holds more of them than its capacity.
    void Unlink(Position entry) {
        entry->key = Key{};
        entry->value.reset();
        spare_links_.splice(spare_links_.begin(), buckets_[entry->bucket], entry->chain);
        spare_.splice(spare_.begin(), age_, entry);
    }

    /// Moves the oldest entry to the head of the age list and of `bucket`, destroying its value; nothing is
    /// allocated.
    void ReuseOldest(size_t bucket) {
        Position oldest = std::prev(age_.end());
        oldest->value.reset();
        auto& from = buckets_[oldest->bucket];
        buckets_[bucket].splice(buckets_[bucket].begin(), from, oldest->chain);
        age_.splice(age_.begin(), age_, oldest);
    }

    int32_t capacity_;
    std::list<Entry> age_;                      // newest first
    std::vector<std::list<Position>> buckets_;  // each newest first
    std::list<Entry> spare_;                    // the nodes of entries taken, for the next Insert
    std::list<Position> spare_links_;
    int32_t lookups_ = 0;
    int32_t hits_ = 0;
};

}  // namespace tarv
