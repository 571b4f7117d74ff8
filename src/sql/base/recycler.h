#pragma once

#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The cache of prepared statements, keyed by their text. It holds at most `capacity` entries; inserting beyond that
// destroys the entry that was inserted longest ago. A text may be cached more than once; Take hands back the newest
// of them, which leaves the cache.

namespace tarv {

class RecyclerException : public std::exception {
public:
    const char* what() const noexcept override { return "SQL statement cache"; }
};
class RecyclerExNotExists : public RecyclerException {
public:
    const char* what() const noexcept override { return "statement not in SQL statement cache"; }
};

template <class Value>
class Recycler {
public:
    explicit Recycler(int32_t capacity) : capacity_(capacity) {}

    /// Takes ownership; a cache of no capacity destroys the value at once, and so does one that runs out of memory
    /// while it makes the entry.
    void Insert(std::string key, std::unique_ptr<Value> value) {
        if (capacity_ <= 0) return;
        if (static_cast<int32_t>(age_.size()) >= capacity_) DropOldest();
        try {
            age_.push_front(Entry{std::move(key), std::move(value)});
        } catch (const std::bad_alloc&) {
            return;
        }
        try {
            index_[age_.front().key].push_back(age_.begin());
        } catch (const std::bad_alloc&) {
            // Every entry of the age list stays findable through the index, which DropOldest relies on.
            if (auto found = index_.find(age_.front().key); found != index_.end() && found->second.empty())
                index_.erase(found);
            age_.pop_front();
        }
    }

    /// The newest value cached under the key; throws RecyclerExNotExists.
    std::unique_ptr<Value> Take(std::string_view key) {
        ++lookups_;
        auto found = index_.find(std::string(key));
        if (found == index_.end()) throw RecyclerExNotExists();
        auto entry = found->second.back();
        found->second.pop_back();
        if (found->second.empty()) index_.erase(found);
        std::unique_ptr<Value> value = std::move(entry->value);
        age_.erase(entry);
        ++hits_;
        return value;
    }

    int32_t Count() const { return static_cast<int32_t>(age_.size()); }
    int32_t Capacity() const { return capacity_; }
    /// Hits over lookups; 0 without lookups.
    double Efficiency() const { return lookups_ == 0 ? 0.0 : static_cast<double>(hits_) / lookups_; }

private:
    struct Entry {
        std::string key;
        std::unique_ptr<Value> value;
    };
    using Position = typename std::list<Entry>::iterator;

    void DropOldest() {
        auto oldest = std::prev(age_.end());
        auto found = index_.find(oldest->key);
        // The oldest entry is the first of its key.
        found->second.erase(found->second.begin());
        if (found->second.empty()) index_.erase(found);
        age_.erase(oldest);
    }

    int32_t capacity_;
    std::list<Entry> age_;  // newest first
    std::unordered_map<std::string, std::vector<Position>> index_;
    int32_t lookups_ = 0;
    int32_t hits_ = 0;
};

}  // namespace tarv
