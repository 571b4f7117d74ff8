#pragma once

#include <cstdint>

#include "db/common/result.h"
#include "db/common/row.h"

// Carrying a parent's change on to its children, and from there to theirs. One statement does it for all children when
// none of them needs a check of its own. `flags` are the ActionFlag bits of the parent's action.

namespace tarv::driver {

struct dbs_cursor;

/// Deletes or nullifies the children, before the parent goes. `self_references` is as for `do_act_delete`.
DbStatus cascade_delete(dbs_cursor& parent, ConstRow row, uint32_t flags, bool self_references);

/// Whether the action at hand is itself part of a cascade.
bool is_cascading();

/// Whether `cascade_delete` has any reference to follow.
bool has_delete_cascades(const dbs_cursor& parent, uint32_t flags);

/// Whether it gets to a table that restricts the parent's delete, and so may take the restriction away.
bool cascade_reaches_restriction(dbs_cursor& parent, uint32_t flags);

/// For a failure that leaves a parent and its children at odds: neither the action nor a commit can succeed now.
/// Returns the failure.
DbStatus fail_half_done(dbs_cursor& parent, DbStatus failure);

/// Deletes the rows of the parent's own table that its delete counter counts.
DbStatus delete_counted_self_references(dbs_cursor& parent, ConstRow row, uint32_t flags);

/// Gives the children the new key, or nullifies them, after the parent has changed.
DbStatus cascade_key_change(dbs_cursor& parent, ConstRow old_row, ConstRow new_row, uint32_t flags);

}  // namespace tarv::driver
