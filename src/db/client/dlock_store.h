// The row images of one session table, by id and by primary key.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/client/lock_log_records.h"
#include "db/dictionary/table.h"
#include "util/strings.h"

namespace tarv {

struct dlock_entry {
    using allocator_type = std::pmr::polymorphic_allocator<>;

    dlock_entry() = default;
    explicit dlock_entry(const allocator_type& allocator) : row(allocator) {}
    dlock_entry(const dlock_entry& other, const allocator_type& allocator)
        : id(other.id),
          row(other.row, allocator),
          updated(other.updated),
          locked(other.locked),
          reusable(other.reusable),
          log(other.log) {}
    dlock_entry(dlock_entry&& other, const allocator_type& allocator)
        : id(other.id),
          row(std::move(other.row), allocator),
          updated(other.updated),
          locked(other.locked),
          reusable(other.reusable),
          log(std::move(other.log)) {}
    dlock_entry(const dlock_entry&) = default;
    dlock_entry(dlock_entry&&) = default;
    dlock_entry& operator=(const dlock_entry&) = default;
    dlock_entry& operator=(dlock_entry&&) = default;

    int32_t id = 0;
    std::pmr::string row;   // the record as it was read, or as this transaction last wrote it
    bool updated = false;   // by this transaction, and not read since
    bool locked = false;    // in the database too
    bool reusable = false;  // only the cursor that put it knows its id, and may put its next row here
    std::vector<lock_log_record> log;
};

/// No id is handed out twice, so one that has outlived its transaction finds nothing. Entries never move.
class dlock_header {
public:
    /// The entries of a transaction, and their index, take their memory from `memory`, which the header holds until
    /// it is closed. A header that is not open when a row is put opens on the general heap.
    void open(std::shared_ptr<std::pmr::memory_resource> memory);
    bool is_open() const { return store_.has_value(); }

    /// The entry with the row's primary key, and whether it is new. Either way it holds the row now.
    std::pair<dlock_entry&, bool> put(const qpd_table& table, ConstRow row);
    /// The row may have another key than the entry had.
    void replace(const qpd_table& table, dlock_entry& entry, ConstRow row);

    dlock_entry* find(int32_t id);
    dlock_entry* find_by_key(const qpd_table& table, ConstRow row);
    /// By ascending id.
    std::vector<const dlock_entry*> entries() const;
    /// The last id of the earlier transactions.
    int32_t start() const { return start_; }

    /// Makes one entry, in place of any other, outlive commits.
    void remember(int32_t id);
    /// The remembered entry no longer outlives a commit.
    void forget_remembered() { current_id_ = 0; }
    /// Closes the header, keeping only the remembered entry, which is returned.
    dlock_entry* commit(const qpd_table& table);
    /// Closes the header, keeping nothing.
    void clear();

private:
    using Index = std::pmr::unordered_map<std::pmr::string, dlock_entry*, StringHash, std::equal_to<>>;

    struct Store {
        explicit Store(std::pmr::memory_resource* memory) : entries(memory), index(memory) {}

        std::pmr::deque<dlock_entry> entries;  // entries[i] has the id start_ + i + 1
        Index index;
    };

    Store& store();
    void close();

    std::shared_ptr<std::pmr::memory_resource> memory_;  // of the transaction that opened it
    std::optional<Store> store_;
    std::optional<dlock_entry> carried_;  // over the last commit, on the general heap
    std::string carried_key_;
    int32_t start_ = 0;
    int32_t current_id_ = 0;
};

}  // namespace tarv
