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
        while (!age_.empty()) Unlink(age_.begin());
    }

    /// Takes ownership of both. A cache of no capacity destroys the value at once, and so does one that runs out
    /// of memory while it makes the entry.
    void Insert(Key key, std::unique_ptr<Value> value) {
        if (capacity_ <= 0) return;
        const size_t bucket = Traits::Hash(key) % buckets_.size();
        try {
            if (static_cast<int32_t>(age_.size()) >= capacity_) {
                ReuseOldest(bucket);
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
        entry.bucket = bucket;
        entry.chain = buckets_[bucket].begin();
    }

    /// The newest value whose key matches, its own key into `stored` when asked; throws RecyclerExNotExists.
    std::unique_ptr<Value> Take(const Key& key, Key* stored = nullptr) {
        ++lookups_;
        auto& chain = buckets_[Traits::Hash(key) % buckets_.size()];
        for (Position entry : chain) {
            if (!Traits::Match(entry->key, key)) continue;
            std::unique_ptr<Value> value = std::move(entry->value);
            if (stored != nullptr) *stored = std::move(entry->key);
            Unlink(entry);
            ++hits_;
            return value;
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
        size_t bucket = 0;
        typename std::list<Position>::iterator chain;
    };

    void Unlink(Position entry) {
        buckets_[entry->bucket].erase(entry->chain);
        age_.erase(entry);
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
    int32_t lookups_ = 0;
    int32_t hits_ = 0;
};

}  // namespace tarv
