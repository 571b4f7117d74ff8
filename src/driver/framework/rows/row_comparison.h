#pragma once

#include <cstdint>
#include <vector>

#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/rows/languages.h"

// A client may read a row without a lock, and later send that image along with its change. The row is then read again
// with a lock, and the change is refused with 201 when another user has been there first. `flags` are ActionFlag bits.

namespace tarv::driver {

/// Any change since `client_row` was read is a conflict. Fails with 605 while the row's delete counter is not 0.
DbStatus check_delete(const dbs_dd& dd, ConstRow client_row, ConstRow database_row, uint32_t flags);

/// A change since `old_row` was read is a conflict when the client changes the same column, or one that is related to
/// it. Fails with 605 when the key changes while the row's update counter is not 0.
DbStatus check_update(const dbs_dd& dd, ConstRow old_row, ConstRow database_row, ConstRow new_row, uint32_t flags);

bool primary_key_changed(const dbs_dd& dd, ConstRow row, ConstRow other_row);

struct RowChanges {
    std::vector<const dbs_column*> columns;  // a multi-language column is followed by its translation indicator
    LanguageMarks languages;                 // those in which a multi-language column changed
    bool base_changed = false;               // something changed outside the shadow table
};

/// Fails with 526 when a BLOB locator differs.
DbStatus find_changed_columns(const dbs_dd& dd, ConstRow old_row, ConstRow new_row, RowChanges& changes);

}  // namespace tarv::driver
