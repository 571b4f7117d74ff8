#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

// A small ordered map whose iterators stay valid while entries are removed under them. An entry removed while an
// iterator stands on it stays allocated for that iterator, which continues with the next entry in key order when it
// advances; the last iterator to leave it frees it. Every live iterator is registered with its list, so that
// operations that move entries between lists can find them. Iterators must be destroyed before their list.

namespace tarv {

class SkipListException : public std::exception {
public:
    const char* what() const noexcept override { return "SQL skip list"; }
};
class SkipListExNotExists : public SkipListException {
public:
    const char* what() const noexcept override { return "key not in SQL skip list"; }
};
class SkipListExDuplicate : public SkipListException {
public:
    const char* what() const noexcept override { return "key already in SQL skip list"; }
};

/// Flags of a list: several entries may have one key (in insertion order); inserting a key replaces its value.
inline constexpr int32_t kSkipListDuplicates = 0x1;
inline constexpr int32_t kSkipListReplaces = 0x2;

inline constexpr int32_t kSkipListMaxLevel = 16;

/// The level of a new node: each step up is taken with probability 1/4, to at most kSkipListMaxLevel.
int32_t skip_list_random_level();

template <class Key, class Value>
class SkipListIterator;

template <class Key, class Value>
class SkipList {
public:
    /// Negative, 0 or positive for the first key before, equal to or after the second.
    using Compare = std::function<int(const Key&, const Key&)>;

    explicit SkipList(Compare compare = three_way, int32_t flags = 0) : compare_(std::move(compare)), flags_(flags) {}
    SkipList(const SkipList&) = delete;
    SkipList& operator=(const SkipList&) = delete;
    ~SkipList() {
        for (Node* node = head_[0]; node != nullptr;) {
            Node* next = node->forward[0];
            delete node;
            node = next;
        }
    }

    /// Throws SkipListExDuplicate for a key that is there, unless the flags allow it.
    void Insert(const Key& key, Value value) {
        std::array<Node*, kSkipListMaxLevel + 1> update{};
        Node* passed = nullptr;
        for (int32_t level = level_; level >= 0; --level) {
            for (Node* next = Link(passed, level); next != nullptr && compare_(key, next->key) >= 0;
                 next = Link(passed, level))
                passed = next;
            update[static_cast<size_t>(level)] = passed;
        }
        if ((flags_ & kSkipListDuplicates) == 0 && passed != nullptr && compare_(passed->key, key) == 0) {
            if ((flags_ & kSkipListReplaces) == 0) throw SkipListExDuplicate();
            passed->value = std::move(value);
            return;
        }
        int32_t node_level = RandomLevel();
        auto* node = new Node{.key = key, .value = std::move(value), .forward = std::vector<Node*>(node_level + 1)};
        for (int32_t level = level_ + 1; level <= node_level; ++level) update[static_cast<size_t>(level)] = nullptr;
        level_ = std::max(level_, node_level);
        for (int32_t level = node_level; level >= 0; --level) {
            Node*& link = Link(update[static_cast<size_t>(level)], level);
            node->forward[static_cast<size_t>(level)] = link;
            link = node;
        }
    }

    /// Throws SkipListExNotExists.
    void Remove(const Key& key) {
        std::array<Node*, kSkipListMaxLevel + 1> update{};
        Node* node = Search(key, update);
        for (int32_t level = 0; level <= level_; ++level) {
            Node*& link = Link(update[static_cast<size_t>(level)], level);
            if (link == node) link = node->forward[static_cast<size_t>(level)];
        }
        if (node->pins != 0) {
            Node* predecessor = update[0];
            if (predecessor != nullptr) predecessor->pins += node->pins;
            node->forward.assign(1, predecessor);
            node->removed = true;
        } else {
            delete node;
        }
        LowerLevel();
    }

    /// The value under the key; throws SkipListExNotExists.
    Value& Find(const Key& key) {
        std::array<Node*, kSkipListMaxLevel + 1> update{};
        return Search(key, update)->value;
    }

    bool Contains(const Key& key) const {
        const Node* passed = nullptr;
        for (int32_t level = level_; level >= 0; --level) {
            for (const Node* next = Next(passed, level); next != nullptr && compare_(next->key, key) < 0;
                 next = Next(passed, level))
                passed = next;
        }
        const Node* found = Next(passed, 0);
        return found != nullptr && compare_(found->key, key) == 0;
    }

    /// Moves every entry whose key is `bound` or more, in order, into a new list with this one's comparison and
    /// flags, and with them every iterator that stands on one of them. No entry is copied.
    std::unique_ptr<SkipList> SplitFrom(const Key& bound) {
        auto other = std::make_unique<SkipList>(compare_, flags_);
        Node* passed = nullptr;
        for (int32_t level = level_; level >= 0; --level) {
            for (Node* next = Link(passed, level); next != nullptr && compare_(next->key, bound) < 0;
                 next = Link(passed, level))
                passed = next;
            Node*& link = Link(passed, level);
            other->head_[static_cast<size_t>(level)] = link;
            link = nullptr;
        }
        other->level_ = level_;
        LowerLevel();
        other->LowerLevel();
        for (auto it = iterators_.begin(); it != iterators_.end();) {
            const Node* live = (*it)->LiveNode();
            if (live != nullptr && compare_(live->key, bound) >= 0) {
                (*it)->list_ = other.get();
                other->iterators_.insert(*it);
                it = iterators_.erase(it);
            } else {
                ++it;
            }
        }
        return other;
    }

    /// Links the entries of `other` behind this list's last entry, without comparing a key: every key of `other`
    /// must follow every key of this list. The iterators of `other` move to this list.
    void Concatenate(std::unique_ptr<SkipList> other) {
        Node* last = nullptr;
        for (int32_t level = std::max(level_, other->level_); level >= 0; --level) {
            if (level <= level_) {
                while (Link(last, level) != nullptr) last = Link(last, level);
            }
            if (level <= other->level_) Link(last, level) = other->head_[static_cast<size_t>(level)];
        }
        level_ = std::max(level_, other->level_);
        other->head_.fill(nullptr);
        other->level_ = 0;
        for (SkipListIterator<Key, Value>* iterator : other->iterators_) {
            iterator->list_ = this;
            iterators_.insert(iterator);
        }
        other->iterators_.clear();
    }

    /// Replaces every key by `change` of it; `change` must keep the keys' order.
    template <class Change>
    void ChangeKeys(const Change& change) {
        for (Node* node = head_[0]; node != nullptr; node = node->forward[0]) node->key = change(node->key);
    }

    /// The level of a new node, from the random bits that all lists share.
    static int32_t RandomLevel() { return skip_list_random_level(); }

    bool Empty() const { return head_[0] == nullptr; }
    /// The highest level in use.
    int32_t Level() const { return level_; }
    int32_t Flags() const { return flags_; }
    /// The iterators that walk this list.
    const std::unordered_set<SkipListIterator<Key, Value>*>& Iterators() const { return iterators_; }

private:
    friend class SkipListIterator<Key, Value>;

    struct Node {
        int32_t pins = 0;  // iterators standing on the node, and those of removed nodes that fell back on it
        bool removed = false;
        Key key;
        Value value;
        std::vector<Node*> forward;  // a removed node's only entry is the node that preceded it
    };

    static int three_way(const Key& a, const Key& b) {
        auto order = a <=> b;
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

    Node*& Link(Node* behind, int32_t level) {
        return behind == nullptr ? head_[static_cast<size_t>(level)] : behind->forward[static_cast<size_t>(level)];
    }
    const Node* Next(const Node* behind, int32_t level) const {
        return behind == nullptr ? head_[static_cast<size_t>(level)] : behind->forward[static_cast<size_t>(level)];
    }

    void LowerLevel() {
        while (level_ > 0 && head_[static_cast<size_t>(level_)] == nullptr) --level_;
    }

    Node* Search(const Key& key, std::array<Node*, kSkipListMaxLevel + 1>& update) {
        Node* passed = nullptr;
        for (int32_t level = level_; level >= 0; --level) {
            for (Node* next = Link(passed, level); next != nullptr && compare_(next->key, key) < 0;
                 next = Link(passed, level))
                passed = next;
            update[static_cast<size_t>(level)] = passed;
        }
        Node* found = Link(passed, 0);
        if (found == nullptr || compare_(found->key, key) != 0) throw SkipListExNotExists();
        return found;
    }

    /// Whether `key` lies before `bound` in the order of continuing iterations.
    bool Before(const Key& key, const Key& bound) const {
        int order = compare_(key, bound);
        return (flags_ & kSkipListDuplicates) != 0 ? order < 0 : order <= 0;
    }

    Compare compare_;
    int32_t flags_;
    int32_t level_ = 0;
    std::array<Node*, kSkipListMaxLevel + 1> head_{};
    std::unordered_set<SkipListIterator<Key, Value>*> iterators_;
};

template <class Key, class Value>
class SkipListIterator {
public:
    explicit SkipListIterator(SkipList<Key, Value>& list) : list_(&list) { list_->iterators_.insert(this); }
    SkipListIterator(const SkipListIterator&) = delete;
    SkipListIterator& operator=(const SkipListIterator&) = delete;
    ~SkipListIterator() {
        Release();
        list_->iterators_.erase(this);
    }

    /// Stands on the first entry; false when the list is empty.
    bool First() {
        Release();
        return StandOn(list_->head_[0]);
    }

    /// Moves to the next entry, also when the current one was removed meanwhile; false at the end.
    bool Next() {
        if (current_ == nullptr) return false;
        if (!current_->removed) {
            --current_->pins;
            return StandOn(current_->forward[0]);
        }
        Key bound = current_->key;
        Node* live = FallBack(current_);
        current_ = nullptr;
        Node* next = nullptr;
        if (live != nullptr) {
            --live->pins;
        } else if (list_->head_[0] != nullptr) {
            if (list_->Before(list_->head_[0]->key, bound))
                live = list_->head_[0];
            else
                next = list_->head_[0];
        }
        if (live != nullptr) {
            while (live->forward[0] != nullptr && list_->Before(live->forward[0]->key, bound)) live = live->forward[0];
            next = live->forward[0];
        }
        return StandOn(next);
    }

    const Key& GetKey() const { return current_->key; }
    Value& GetValue() const { return current_->value; }

private:
    friend class SkipList<Key, Value>;
    using Node = typename SkipList<Key, Value>::Node;

    /// The live entry that the iterator stands on or falls back to; null when there is none.
    const Node* LiveNode() const {
        const Node* node = current_;
        while (node != nullptr && node->removed) node = node->forward[0];
        return node;
    }

    bool StandOn(Node* node) {
        current_ = node;
        if (node == nullptr) return false;
        ++node->pins;
        return true;
    }

    /// From a removed node back to the live node that took over its pin, freeing the removed ones left unpinned.
    static Node* FallBack(Node* node) {
        while (node != nullptr && node->removed) {
            Node* predecessor = node->forward[0];
            if (--node->pins == 0) delete node;
            node = predecessor;
        }
        return node;
    }

    void Release() {
        Node* live = FallBack(current_);
        if (live != nullptr) --live->pins;
        current_ = nullptr;
    }

    SkipList<Key, Value>* list_;
    Node* current_ = nullptr;
};

}  // namespace tarv
