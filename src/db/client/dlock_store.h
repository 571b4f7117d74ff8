// The row images of one session table, by id and by primary key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "db/client/lock_log_records.h"
#include "db/dictionary/table.h"
#include "util/strings.h"

namespace tarv {

struct dlock_entry {
    int32_t id = 0;
    std::string row;        // the record as it was read, or as this transaction last wrote it
    bool updated = false;   // by this transaction, and not read since
    bool locked = false;    // in the database too
    bool reusable = false;  // only the cursor that put it knows its id, and may put its next row here
    std::vector<lock_log_record> log;
};

/// No id is handed out twice, so one that has outlived its transaction finds nothing. Entries never move.
class dlock_header {
public:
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
    /// Drops all entries but the remembered one, which is returned.
    dlock_entry* commit(const qpd_table& table);
    void clear();

private:
    std::deque<dlock_entry> entries_;     // entries_[i] has the id start_ + i + 1
    std::optional<dlock_entry> carried_;  // over the last commit
    StringMap<dlock_entry*> index_;
    int32_t start_ = 0;
    int32_t current_id_ = 0;
};

}  // namespace tarv
