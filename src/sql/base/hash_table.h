#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A hash table from a key to values in which a key may be inserted more than once: Find and Remove reach the newest
// entry of a key. An absent key is the exception HashExNotExists, which callers catch as their "not found".

namespace tarv {

class HashException : public std::exception {
public:
    const char* what() const noexcept override { return "SQL hash table"; }
};
class HashExNotExists : public HashException {
public:
    const char* what() const noexcept override { return "key not in SQL hash table"; }
};

/// The CRC-32 of the bytes (IEEE 802.3, reflected, start value all ones, result complemented): the hash of the
/// engine's text keys.
uint32_t sql_hash_string_crc32(std::string_view bytes);

/// Hashes text keys by their CRC-32.
struct SQLStringCrc32Hash {
    size_t operator()(const std::string& key) const { return sql_hash_string_crc32(key); }
};

/// The first of the engine's prime bucket counts that is not below `wanted`, or the last of them.
int32_t sql_prime_bucket_count(int64_t wanted);

template <class Key, class Value, class Hash = std::hash<Key>>
class SQLHashTable {
public:
    /// Room for about `size` keys without rehashing.
    explicit SQLHashTable(int32_t size = 10) {
        entries_.rehash(static_cast<size_t>(sql_prime_bucket_count(2 * int64_t{size})));
    }

    /// Room for about `size` keys without rehashing, as the constructor gives; never less room than the table has.
    void Reserve(int32_t size) {
        const auto buckets = static_cast<size_t>(sql_prime_bucket_count(2 * int64_t{size}));
        if (buckets > entries_.bucket_count()) entries_.rehash(buckets);
    }

    /// A failure to store the value leaves the table as it was. The entry of the key removed last serves a new key,
    /// so that a table whose keys come and go allocates nothing for them.
    void Insert(const Key& key, Value value) {
        auto entry = entries_.find(key);
        if (entry == entries_.end()) entry = Emplace(key);
        try {
            entry->second.push_back(std::move(value));
        } catch (...) {
            if (entry->second.empty()) Forget(entry);
            throw;
        }
    }

    /// The newest value of the key; throws HashExNotExists.
    Value& Find(const Key& key) {
        ++lookups_;
        auto found = entries_.find(key);
        if (found == entries_.end()) throw HashExNotExists();
        ++hits_;
        return found->second.back();
    }

    /// Removes the newest value of the key; throws HashExNotExists.
    void Remove(const Key& key) {
        ++lookups_;
        auto found = entries_.find(key);
        if (found == entries_.end()) throw HashExNotExists();
        ++hits_;
        found->second.pop_back();
        if (found->second.empty()) Forget(found);
    }

    bool Contains(const Key& key) const { return entries_.contains(key); }
    size_t Count() const {
        size_t count = 0;
        for (const auto& [key, values] : entries_) count += values.size();
        return count;
    }

    /// Calls `visit(key, value)` for every entry, the newest of a key first.
    template <class Visit>
    void ForEach(Visit&& visit) {
        for (auto& [key, values] : entries_)
            for (auto value = values.rbegin(); value != values.rend(); ++value) visit(key, *value);
    }

    /// Hits over lookups; 0 without lookups.
    double HitRatio() const { return lookups_ == 0 ? 0.0 : static_cast<double>(hits_) / lookups_; }
    // The counters wrap after 2^32 calls, as 32-bit counters of a long-lived server must, without overflowing.
    int32_t GetLookups() const { return static_cast<int32_t>(lookups_); }
    int32_t GetHits() const { return static_cast<int32_t>(hits_); }

private:
    using Entries = std::unordered_map<Key, std::vector<Value>, Hash>;

    typename Entries::iterator Emplace(const Key& key) {
        if (spare_.empty()) return entries_.try_emplace(key).first;
        spare_.key() = key;
        // A failed insert leaves the entry in the spare.
        return entries_.insert(std::move(spare_)).position;
    }
    /// Keeps one empty entry, with the room of its values, for the next new key.
    void Forget(typename Entries::iterator entry) {
        if (spare_.empty()) {
            spare_ = entries_.extract(entry);
        } else {
            entries_.erase(entry);
        }
    }

    Entries entries_;
    typename Entries::node_type spare_;
    uint32_t lookups_ = 0;
    uint32_t hits_ = 0;
};

}  // namespace tarv
