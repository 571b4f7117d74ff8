/*
 * Follows the references out of a row to its parent rows, to make sure that they exist or to step
 * their counters. The check and the counting both pick references with concerns and then go
 * through visit_parent, which builds a row with the parent's key and sends it through a parent
 * cursor. Those cursors belong to the transaction's list and are shared by the child cursors that
 * lead to the same table and company. Updates can wait in a buffer, so the flush bits in the flags
 * decide whether earlier ones are sent first.
 */
#include "db/client/references/parents.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/references/errors.h"
#include "db/client/references/keys.h"
#include "db/client/references/placement.h"
#include "db/client/row_actions.h"
#include "db/client/row_printing.h"
#include "db/client/transactions.h"
#include "db/client/update_buffer.h"
#include "db/common/debug.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"

namespace tarv {
namespace {

// The excluded reference is recognised by its address, so it must point into the table's own
// from_refs. A missing old or new row counts as a change, so inserts and deletes pass the last
// test without a comparison.
bool concerns(const dbc_cursor& cursor, const qpd_ref_from& reference, ConstRow old_row, ConstRow new_row,
              uint32_t flags) {
    if (reference.flag.kind() == ReferenceMode::kNotChecked || &reference == cursor.state->references.excluded)
        return false;
    if (reference.flag.switched_off() && (flags & kAllReferences) == 0) return false;
    return old_row.empty() || new_row.empty() || compare_column(old_row, new_row, *reference.column) != 0;
}

// The match is on table and company together: one table in two companies needs two cursors. A
// cursor that asks again is not entered twice among the users.
dbc_cursor* find_reference_cursor(dbc_cursor_state& user, dbc_table_company parent) {
    for (ReferenceCursor& shared : user.transaction->reference_cursors) {
        if (shared.cursor->session_table->entry != parent) continue;
        if (std::ranges::count(shared.users, &user) == 0) {
            qdm_trace(kQdmDebugReferences, "RefCursor found for %s (total %zu)\n", parent.table->name.c_str(),
                      shared.users.size());
            shared.users.push_back(&user);
        }
        return shared.cursor;
    }
    qdm_trace(kQdmDebugReferences, "No RefCursor found for %s\n", parent.table->name.c_str());
    return nullptr;
}

DbResult<dbc_cursor*> c_ref_cursor(dbc_cursor& child, const qpd_ref_from& reference) {
    dbc_cursor_state& user = *child.state;
    const dbc_table_company parent{qpd_table_by_name(reference.to), parent_company(user, reference.flag)};
    if (!parent.table) {
        return c_ref_error(child, E_QDM_REF_NO_TABLE,
                           reference.from.str() + "->" + qpd_copy_table_name(reference.to).str());
    }
    if (dbc_cursor* const found = find_reference_cursor(user, parent)) return found;
    const DbResult<dbc_cursor*> found_cursor = qdm_open_internal(*parent.table, parent.compnr, *user.transaction);
    if (!found_cursor) return c_ref_error(child, found_cursor.error(), reference_name(reference));
    dbc_cursor* const opened = *found_cursor;
    // Set before the cursor enters the shared list, so later users also get it with its own
    // references off.
    opened->state->references.off = true;
    user.transaction->reference_cursors.push_back({opened, {&user}});
    return opened;
}

// A missing record becomes E_QDM_REF_MISSING, and other codes pass unchanged. The row goes along
// so that c_ref_error can add its primary key to the message.
DbFailure report_parent(dbc_cursor& cursor, const qpd_ref_from& reference, ConstRow row, int32_t error) {
    const std::string value = c_format_columns(qpd_flatten_column(*reference.column), row);
    return c_ref_error(cursor, error == E_QDM_NO_RECORD ? E_QDM_REF_MISSING : error,
                       reference_name(reference) + " [" + value + ']', row);
}

/// Sends the counter action for the parent of `row`. Without counter flags it only looks for the parent.
DbStatus visit_parent(dbc_cursor& cursor, const qpd_ref_from& reference, ConstRow row, uint32_t flags) {
    const ColumnVector columns = qpd_flatten_column(*reference.column);
    // This holds for counting as well as for checking: a key with an empty part is neither counted
    // up on insert nor counted down on delete, which keeps the two in balance.
    if (reference.flag.kind() == ReferenceMode::kCheckedWhenFilled) {
        const DbResult<bool> filled = dbc_chk_key_filled(columns, row);
        if (!filled) return filled.status();
        if (!*filled) return {};
    }
    const DbResult<dbc_cursor*> found = c_ref_cursor(cursor, reference);
    if (!found) return found.status();
    dbc_cursor* const parent = *found;
    const ColumnVector key = qpd_primary_key_columns(parent->table());
    if (key.empty()) return c_failure(E_QDM_ILLEGAL_STATE, "Keydesc", "Key description failed");
    // The copy below pairs the parts by position, so two reference columns cannot lead to a
    // primary key of three.
    if (key.size() != columns.size()) return c_ref_error(cursor, E_QDM_REF_UNDEFINED, reference.from.str());
    std::string parent_row = c_ref_copy_key(parent->table(), key, columns, row);
    // The row began as the parent's default row, so the steps must be put in here. They are 1 both
    // ways; the flags tell whether to add or subtract.
    set_counter_steps(parent->table(), parent_row);

    // What was buffered before goes first, so that an error below is this reference's own.
    dbc_transaction& transaction = *cursor.state->transaction;
    if ((flags & kFlushMask) != 0) {
        if (const DbStatus flushed = c_flush_updates(transaction); !flushed) return flushed;
    }
    const DbStatus counted = c_count_row(*parent, parent_row, flags);
    if (counted) return {};
    // The test for a parent that is gone needs the detailed code, so this comes before it.
    const int32_t error = c_detailed_error(transaction, counted.error());
    const bool gone = error == E_QDM_NO_RECORD || error == E_QDM_NO_TABLE;
    // Lowering the counter of a parent that is gone succeeds on purpose: nothing is left that the count guards. Nor is
    // its answer left in `qdm_errno` for the messages of the next count.
    if (gone && (flags & kCounterDecrement) != 0) {
        qdm_errno = 0;
        return {};
    }
    return report_parent(cursor, reference, row, error);
}

// Each counter moves on its own condition: a reference that restricts by counter on delete but not
// on update gets kDeleteCounter alone. The flags are a copy, so these bits do not reach the next
// reference. An empty row succeeds at once, which spares an insert the decrement and a delete the
// increment.
DbStatus c_ref_update_counter(dbc_cursor& cursor, const qpd_ref_from& reference, ConstRow row, uint32_t flags) {
    if (reference.flag.on_delete() == ReferenceAction::kRestrictByCounter) flags |= kDeleteCounter;
    if (reference.flag.on_update() == ReferenceAction::kRestrictByCounter) flags |= kUpdateCounter;
    return row.empty() ? DbStatus() : visit_parent(cursor, reference, row, flags);
}

}  // namespace

// The parent's key is taken from new_row, so this suits inserts and updates; old_row merely serves
// to skip references whose values stay the same. The first failure ends the loop.
DbStatus c_ref_check_parents(dbc_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags) {
    for (const qpd_ref_from& reference : cursor.table().from_refs) {
        if (!concerns(cursor, reference, old_row, new_row, flags)) continue;
        if (const DbStatus visited = visit_parent(cursor, reference, new_row, flags); !visited) return visited;
    }
    return {};
}

// Applies the same two tests as the loop in c_ref_update_counters. Change them together, or the
// answer no longer matches the work done.
bool c_counter_parents_changed(const dbc_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags) {
    return std::ranges::any_of(cursor.table().from_refs, [&](const qpd_ref_from& reference) {
        return has_counter(reference.flag) && concerns(cursor, reference, old_row, new_row, flags);
    });
}

DbStatus c_ref_update_counters(dbc_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags) {
    for (const qpd_ref_from& reference : cursor.table().from_refs) {
        if (!has_counter(reference.flag) || !concerns(cursor, reference, old_row, new_row, flags)) continue;
        // The old parent comes first: a child that moves from parent 10 to parent 20 lowers the
        // counter of 10 and then raises that of 20.
        for (const auto& [row, step] : {std::pair(old_row, kCounterDecrement), {new_row, kCounterIncrement}}) {
            if (const DbStatus updated = c_ref_update_counter(cursor, reference, row, flags | step); !updated) {
                return updated;
            }
        }
    }
    return {};
}

void set_counter_steps(const qpd_table& table, Row row) {
    // A table may lack either counter, and its null column is passed over.
    for (const qpd_column* counter : {table.refcntd_column, table.refcntu_column}) {
        if (counter) put_integer(QDM_LONG, counter->place(row), 1);
    }
}

}  // namespace tarv
