/*
 * Writes one inserted, deleted or updated row together with what hangs on it: the parents'
 * counters, the shadow rows and, in the complex variants, the children. Each operation checks
 * permission, moves the parents' counters through a `ParentLinks` object and then executes its own
 * statement; `keep()` follows once that statement has succeeded, so an early return before it
 * leaves the counter changes unconfirmed. A delete takes the children before the row, while an
 * update writes the row first and then passes the new key on. Updates run through `RowUpdate`,
 * whose first step stores the database row and the list of changes that the shadow step needs.
 */
#include "driver/framework/rows/row_changes.h"

#include <utility>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/cascades.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/parent_links.h"
#include "driver/framework/rows/permissions.h"
#include "driver/framework/rows/reference_checks.h"
#include "driver/framework/rows/row_comparison.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/rows/shadow_rows.h"
#include "driver/framework/server/table.h"
#include "util/strings.h"
#include "util/uuid.h"

namespace tarv::driver {
namespace {

// Without `kCheckPermission` the default status, which is success, is returned and the row is not
// looked at.
DbStatus check_permission(const dbs_dd& dd, RowCommand command, ConstRow row, uint32_t flags) {
    return flags & kCheckPermission ? dbs_perm_check_row(dd, command, row) : DbStatus();
}

// Without `kDriverChecksChildren` this succeeds at once, and what guards the children is the
// counter test inside `check_delete` or `check_update`.
DbStatus check_children(dbs_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags) {
    return flags & kDriverChecksChildren ? check_runtime_references(cursor, row, change, flags, false) : DbStatus();
}

DbStatus read_stored_row(dbs_table& table, ConstRow key_row, uint32_t lock, std::string& stored) {
    // The read fills a whole server row through the string's storage, so the size must be right
    // beforehand. A `lock` of 0 reads without locking.
    stored.resize(table.dd.row_len_server);
    return read_by_primary_key(table, whole_row_options(table.dd) | lock, key_row, stored);
}

/// A row that may be a duplicate can wait for others, unless its parents' counters depend on the outcome.
uint32_t insert_mode(const dbs_dd& dd, uint32_t flags) {
    // For example, `kIgnoreDuplicate` on a table without outgoing references gives
    // `kExecuteMayHoldBack`. With one outgoing reference it gives 0, so the insert is executed at
    // once and its outcome is known before the parents' counters are kept.
    return ((flags & kIgnoreDuplicate) && dd.refs_out.empty() ? kExecuteMayHoldBack : 0u) |
           (flags & kWriteThrough ? kExecuteWithHeldBack : 0u);
}

// Overwrites whatever the client sent in these columns. It must run before the row is inserted,
// because the base row and the shadow rows are both written from this buffer.
void fill_driver_columns(const dbs_dd& dd, Row row) {
    clear_counters(dd, row);
    if (dd.uuid) put_text(row.subspan(dd.uuid->offset, kUuidSize), new_uuid_text());
    fill_translation_indicators(dd, row, language_code_of);
}

/// Locks the row into `stored`, and finds out whether it may go.
DbStatus check_deletable(dbs_cursor& cursor, ConstRow row, uint32_t flags, bool self_references, std::string& stored) {
    // The lock comes first, so that the counter and the columns judged below are those of a row
    // that others can no longer change.
    if (DbStatus status = read_stored_row(cursor.table, row, kStmtLock, stored); !status) return status;
    if (DbStatus status = check_children(cursor, row, ParentChange::kDelete, flags); !status) return status;
    if (self_references && !(flags & kLockOnly) && guarding_count(cursor.dd(), stored, ParentChange::kDelete) != 0) {
        if (DbStatus status = delete_counted_self_references(cursor, row, flags); !status) return status;
        // Deleting the rows that refer to this one lowers its own counter in the database. The
        // image read earlier still holds the old count, and `check_delete` would refuse on it.
        if (DbStatus status = read_stored_row(cursor.table, row, kStmtLock, stored); !status) return status;
    }
    return check_delete(cursor.dd(), row, stored, flags);
}

/// The children go before their parent, so what would refuse the parent must be known first.
DbStatus check_before_cascade(dbs_cursor& cursor, ConstRow row, uint32_t flags) {
    std::string stored;
    if (DbStatus status = check_permission(cursor.dd(), DB_DELETE, row, flags); !status) return status;
    const DbStatus status = check_deletable(cursor, row, flags, false, stored);
    if (status) return {};
    // Counted children are a final refusal unless the cascade can reach the rows that restrict. In
    // that case the refusal is dropped here, and `do_act_delete` checks the row again once the
    // cascade is done.
    if (status.error() != E_QDM_REF_EXISTS || !cascade_reaches_restriction(cursor, flags)) return status;
    // The refusal may have left a description behind, which must not outlive the success returned
    // here.
    clear_detail_text();
    return dbs_tolerated();
}

/// One update, in two steps: once the row itself is written its parents and children must follow, whatever becomes of
/// the shadow rows.
class RowUpdate {
public:
    // The new row is copied because its translation indicators are filled in before it is written.
    // The old row is just a view, so the caller's buffer must outlive this object.
    RowUpdate(dbs_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags)
        : cursor_(cursor), dd_(cursor.dd()), old_row_(old_row), new_row_(as_text(new_row)), flags_(flags) {}

    DbStatus write_row(const dbs_reference* moved_parent);
    // Relies on `stored_` and `changes_`, so it may be called only after `write_row` has
    // succeeded.
    DbStatus write_shadow_rows() { return update_shadow_rows(cursor_.table, stored_, new_row_, changes_); }

private:
    DbStatus do_act_sql_update();

    dbs_cursor& cursor_;
    const dbs_dd& dd_;
    ConstRow old_row_;
    std::string new_row_;
    uint32_t flags_;
    std::string stored_;
    RowChanges changes_;
};

DbStatus RowUpdate::write_row(const dbs_reference* moved_parent) {
    dbs_log_trace("function : do_act_update\n");
    const MeasuredCall measured(StatKind::kRowAction, DB_UPDATE);
    if (DbStatus status = check_permission(dd_, DB_UPDATE, old_row_, flags_); !status) return status;
    // Both images are checked: the user needs the right to the row as it was and to the row that
    // it becomes.
    if (DbStatus status = check_permission(dd_, DB_UPDATE, new_row_, flags_); !status) return status;
    ParentLinks parents(cursor_, flags_);
    // A check writes nothing, so no parent may gain or lose a count for it.
    if (!(flags_ & kCheckOnly)) {
        if (DbStatus status = parents.check_and_update_reference(old_row_, new_row_, moved_parent); !status) {
            return status;
        }
    }
    const DbStatus status = do_act_sql_update();
    if (status) {
        // An update without a net change also comes here, as a success.
        parents.keep();
        return {};
    }
    if (status.error() == E_QDM_LOCKED) {
        // The old row supplies the value, since the database still knows the row by that key.
        // `front()` has an element here: without a primary key the first read has already failed
        // with `E_QDM_BAD_KEY`, not with `E_QDM_LOCKED`.
        const ColumnList primary = primary_key_parts(dd_);
        set_detail_text(formatted("primary key: %s; value: %s;", primary.front()->name.c_str(),
                                  format_key_values(primary, old_row_, '\t').c_str()));
    }
    return status;
}

DbStatus RowUpdate::do_act_sql_update() {
    dbs_log_trace("\nfunction : do_act_sql_update");
    const bool check_only = (flags_ & kCheckOnly) != 0;
    if (DbStatus status = read_stored_row(cursor_.table, old_row_, check_only ? 0u : kStmtLock, stored_); !status) {
        return status;
    }
    // Only now that the row is locked can it gain no more children.
    const bool moves = !check_only && primary_key_changed(dd_, old_row_, new_row_);
    if (moves) {
        if (DbStatus status = check_children(cursor_, old_row_, ParentChange::kKeyUpdate, flags_); !status) {
            return status;
        }
    }
    // Stands before the return for `kCheckOnly`, so that a mere check also reports another user's
    // conflicting change.
    if (DbStatus status = check_update(dd_, old_row_, stored_, new_row_, flags_); !status) return status;
    if (check_only) return {};
    // The client's two images are compared, not the database row. If the client read A=1, B=2 and
    // sends A=5, B=2 while another user has set an unrelated B to 7, only A is written and the 7
    // survives.
    if (DbStatus status = find_changed_columns(dd_, old_row_, new_row_, changes_); !status) return status;
    if (changes_.columns.empty()) {
        dbs_log_trace("\ndo_act_sql_update: update SKIPPED (no net change)");
        return {};
    }
    trace_base_language_update(dd_, changes_);
    // Columns are listed but nothing changed in the base table: the difference lies in other
    // languages, which `write_shadow_rows` takes care of.
    if (!changes_.base_changed) return {};
    fill_translation_indicators(dd_, new_row_, code_of_indicator);
    const ColumnList primary = primary_key_parts(dd_);
    // The row is still stored under its old key, even when the key is among the changed columns.
    // The values are laid out in the order of `changes_.columns`, the same list that names them in
    // the statement.
    return update_by_key(cursor_.table, primary, dbs_key_from_row(old_row_, primary), changes_.columns,
                         dbs_key_from_row(new_row_, changes_.columns));
}

}  // namespace

void clear_counters(const dbs_dd& dd, Row row) {
    // A table may have both counters, one or none; a missing one is a null pointer.
    for (const dbs_column* counter : {dd.refcntd, dd.refcntu}) {
        if (counter) put_integer(QDM_LONG, row.subspan(counter->offset), 0);
    }
}

DbStatus do_act_insert(dbs_cursor& cursor, Row row, uint32_t flags) {
    dbs_log_trace("function : do_act_insert\n");
    const MeasuredCall measured(StatKind::kRowAction, DB_INSERT);
    const dbs_dd& dd = cursor.dd();
    ParentLinks parents(cursor, flags);
    if (DbStatus status = check_permission(dd, DB_INSERT, row, flags); !status) return status;
    // The empty old row says that there is no earlier parent to release.
    if (DbStatus status = parents.check_and_update_reference({}, row); !status) return status;
    fill_driver_columns(dd, row);
    const uint32_t mode = insert_mode(dd, flags);
    if (DbStatus status = insert_row(cursor.table, row, mode); !status) return status;
    // From here on the parents count the row, even if its shadow rows fail.
    parents.keep();
    return insert_shadow_rows(cursor.table, row, mode, flags);
}

DbStatus do_act_delete(dbs_cursor& cursor, ConstRow row, uint32_t flags, bool self_references) {
    const MeasuredCall measured(StatKind::kRowAction, DB_DELETE);
    std::string stored;
    if (DbStatus status = check_permission(cursor.dd(), DB_DELETE, row, flags); !status) return status;
    if (DbStatus status = check_deletable(cursor, row, flags, self_references, stored); !status) return status;
    // The row is now locked and compared, which is all that `kLockOnly` asks for.
    if (flags & kLockOnly) return {};

    ParentLinks parents(cursor, flags);
    const ColumnList primary = primary_key_parts(cursor.dd());
    // The parents to release are those named by the database row, because the client's image may
    // be out of date.
    if (DbStatus status = parents.release(stored); !status) return status;
    if (DbStatus status = delete_by_key(cursor.table, primary, dbs_key_from_row(row, primary)); !status) return status;
    parents.keep();
    return delete_shadow_rows(cursor.table, stored);
}

DbStatus do_act_update(dbs_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags) {
    RowUpdate update(cursor, old_row, new_row, flags);
    if (DbStatus status = update.write_row(nullptr); !status) return status;
    return update.write_shadow_rows();
}

DbStatus do_act_complex_delete(dbs_cursor& cursor, ConstRow row, uint32_t flags, bool self_references) {
    // Locking alone deletes nothing, so it must not touch the children either.
    if ((flags & kLockOnly) || !has_delete_cascades(cursor, flags)) {
        return do_act_delete(cursor, row, flags, self_references);
    }
    // Inside a running cascade, or with `self_references`, the check in advance is left out and
    // `do_act_delete` alone decides.
    if (!self_references && !is_cascading()) {
        if (DbStatus status = check_before_cascade(cursor, row, flags); !status) return status;
    }
    if (DbStatus status = cascade_delete(cursor, row, flags, self_references); !status) return status;
    const DbStatus status = do_act_delete(cursor, row, flags, self_references);
    // A clear comes to rows that its earlier cascades have taken away.
    if (!status && status.error() != E_QDM_NO_RECORD) return fail_half_done(cursor, status);
    return status;
}

DbStatus do_act_complex_update(dbs_cursor& cursor, ConstRow old_row, ConstRow new_row, uint32_t flags,
                               const dbs_reference* moved_parent, bool nullifies) {
    dbs_log_trace("function : do_act_complex_update\n");
    RowUpdate update(cursor, old_row, new_row, flags);
    const DbStatus written = update.write_row(moved_parent);
    // A row that is gone, where that may be, still hands its key change on to its children. Of a duplicate the
    // children stay: the row that has the new key does not count them.
    const bool gone = !written && written.error() == E_QDM_NO_RECORD && tolerates(written, flags);
    if (!written && !gone) return written;
    // Children follow a key change, so a mere check and an emptied reference leave them alone.
    if (!(flags & kCheckOnly) && !nullifies) {
        if (DbStatus status = cascade_key_change(cursor, old_row, new_row, flags); !status) return status;
    }
    // With the row gone there is nothing whose shadow rows could be updated, and the tolerated
    // failure becomes a success.
    return gone ? DbStatus() : update.write_shadow_rows();
}

}  // namespace tarv::driver
