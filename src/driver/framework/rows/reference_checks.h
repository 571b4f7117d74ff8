#pragma once

#include <cstdint>

#include "db/common/result.h"
#include "db/common/row.h"
#include "db/common/row_action.h"
#include "driver/framework/dictionary/dictionary.h"

// The references that forbid deleting a parent row or changing its key. A refusal is the failure 605.
// `flags` are ActionFlag bits.

namespace tarv::driver {

struct dbs_cursor;

enum class ParentChange { kDelete, kKeyUpdate };

inline ReferenceAction rule_for(const dbs_reference& reference, ParentChange change) {
    return change == ParentChange::kDelete ? reference.attr.on_delete() : reference.attr.on_update();
}

inline bool is_active(const dbs_reference& reference, uint32_t flags) {
    return !reference.attr.switched_off() || (flags & kAllReferences);
}

inline bool is_self_reference(const dbs_reference& reference) {
    return reference.from.table == reference.to.table;
}

/// Completes one of `dd`'s references. A key image then fits both of its ends; where it would not, this fails with 512.
DbStatus prepare_reference(const dbs_dd& dd, dbs_reference& reference);

/// The row's counter for that change; 0 when no reference relies on it.
int32_t guarding_count(const dbs_dd& dd, ConstRow row, ParentChange change);

/// Refuses while that count is not 0.
DbStatus check_counter(const dbs_dd& dd, ConstRow row, ParentChange change);

/// Refuses when a child row is found. With `all_references` every reference to the table counts, and not only the
/// restricted ones.
DbStatus check_runtime_references(dbs_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags,
                                  bool all_references);

}  // namespace tarv::driver
