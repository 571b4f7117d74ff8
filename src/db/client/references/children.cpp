/*
 * Carries a change of a parent row over to the rows that refer to it. Before the change, the check
 * functions look for child rows that forbid it; for the change itself, the cascade function
 * deletes, re-keys or empties the references of child rows. Both go through the children in the
 * cursor's placement and hand each one to c_ref_child_action, which pairs the columns of the two
 * tables, opens the child table in the same transaction and acts on the matching rows. The first
 * error ends the walk, and what was done for earlier children is not undone here.
 */
#include "db/client/references/children.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/references/errors.h"
#include "db/client/references/keys.h"
#include "db/client/references/parents.h"
#include "db/client/references/placement.h"
#include "db/client/references/referencing_rows.h"
#include "db/client/row_actions.h"
#include "db/client/row_printing.h"
#include "db/client/transactions.h"
#include "db/dictionary/keys.h"

namespace tarv {
namespace {

// A reference that is switched off asks for nothing, unless the flags hold kAllReferences.
// c_ref_child_action does not repeat this test, so its callers have to make it first.
ReferenceAction action_for(const ChildEntry& child, ParentChange change, uint32_t flags) {
    const ReferenceMode mode = child.reference->flag;
    const bool applies = !mode.switched_off() || (flags & kAllReferences) != 0;
    return applies ? reference_action(mode, change) : ReferenceAction::kNone;
}

/// A reference as both its tables see it.
struct Link {
    const qpd_ref_from* reference;
    ColumnVector child_columns;
    ColumnVector parent_columns;

    /// A child row that points to this parent row.
    std::string key_of(ConstRow parent_row) const {
        // The two column lists are paired by position, which is why find_link accepts only lists
        // of equal length.
        return c_ref_copy_key(*reference->table, child_columns, parent_columns, parent_row);
    }
};

// The incoming entry gives only the child's table and field, so the full reference is searched for
// among those of the child table: the field must match and the target must be this parent.
DbResult<Link> find_link(dbc_cursor& cursor, const qpd_ref_to& incoming, int32_t missing_dictionary) {
    const qpd_table& parent = cursor.table();
    const DbResult<const qpd_table*> child = child_table_of(incoming, missing_dictionary);
    if (!child) return DbFailure{child.error()};
    for (const qpd_ref_from& reference : (*child)->from_refs) {
        if (reference.from.view() != incoming.f_name.view() || qpd_copy_table_name(reference.to) != parent.name)
            continue;
        const qpd_column* const named = qpd_find_column(parent, column_name_proper(reference.to));
        // A target that names no column of the parent stands for its primary key. Combined columns
        // are split into their parts on both sides, so a child field of two parts fits a primary
        // key of two columns.
        Link link{&reference, qpd_flatten_column(*reference.column),
                  named ? qpd_flatten_column(*named) : qpd_primary_key_columns(parent)};
        // A reference whose columns do not pair up is passed over, and the search goes on. If none
        // fits, the caller gets E_QDM_REF_UNDEFINED.
        if (!link.child_columns.empty() && link.child_columns.size() == link.parent_columns.size()) return link;
    }
    return c_ref_error(cursor, E_QDM_REF_UNDEFINED, incoming.f_name.str());
}

DbResult<int> act_on_rows(dbc_cursor& children, const Link& link, ReferenceAction action, ConstRow old_row,
                          ConstRow new_row, uint32_t flags) {
    const ColumnList columns = link.child_columns;
    const std::string key = link.key_of(old_row);
    // Must be tested before the empty new row below: c_ref_look_for_children passes no new row,
    // and its lookup would otherwise end up deleting the children.
    if (action == ReferenceAction::kRestrictByLookup) {
        const DbStatus checked = reffun_check_referencing(children, columns, key);
        return checked ? DbResult<int>(0) : DbResult<int>(DbFailure{checked.error()});
    }
    if (action == ReferenceAction::kNullify) {
        // Starts as a copy of the old key, so it has the same layout when nullify_key empties its
        // columns. The old key is still needed to find the rows.
        std::string empty = key;
        if (const DbStatus emptied = nullify_key(columns, empty); !emptied) return DbFailure{emptied.error()};
        return reffun_update_referencing(children, columns, key, empty, flags);
    }
    // What remains is a cascade. Without a new parent row the children are deleted; with one, a
    // parent key changed from A to B moves the children that hold A to B.
    if (new_row.empty()) return reffun_delete_referencing(children, columns, key, flags);
    return reffun_update_referencing(children, columns, key, link.key_of(new_row), flags);
}

/// The number of rows that were changed.
DbResult<int> c_ref_child_action(dbc_cursor& cursor, const ChildEntry& child, ParentChange change, ConstRow old_row,
                                 ConstRow new_row, uint32_t flags) {
    const ReferenceAction action = reference_action(child.reference->flag, change);
    const bool checks_update = action == ReferenceAction::kRestrictByLookup && change == ParentChange::kUpdate;
    // A missing dictionary of the child table is reported as E_QDM_NO_DD only for a lookup before
    // an update, and as E_QDM_ILLEGAL_STATE in the other cases.
    const DbResult<Link> link = find_link(cursor, *child.reference, checks_update ? E_QDM_NO_DD : E_QDM_ILLEGAL_STATE);
    if (!link) return DbFailure{link.error()};
    const qpd_table& table = *link->reference->table;
    dbc_transaction& transaction = *cursor.state->transaction;
    const DbResult<dbc_cursor*> opened = qdm_open_internal(table, child.compnr, transaction);
    if (!opened) return c_ref_error(cursor, opened.error(), child.reference->f_name.str() + "->" + table.name.str());
    dbc_cursor* const children = *opened;

    // Set before any child row is touched, because the work on the rows goes through this cursor.
    children->state->references.excluded = link->reference;
    const DbResult<int> count = act_on_rows(*children, *link, action, old_row, new_row, flags);
    static_cast<void>(qdm_close(*children));  // the rows' outcome is the one to report
    if (count) return count;
    // A child table that the database does not have in that company has no rows, and leaves no error in `qdm_errno`
    // for the messages of the change.
    const int32_t error = c_detailed_error(transaction, count.error());
    // Once the transaction has lost changes it can only be aborted, so the error is then passed on
    // even for a table that does not exist.
    if (error == E_QDM_NO_TABLE && !transaction.lost_changes) {
        qdm_errno = 0;
        return 0;
    }
    return c_ref_error(cursor, error,
                       reference_name(*link->reference) + " ; " + c_format_columns(link->parent_columns, old_row));
}

/// Children whose reference was emptied no longer count against deleting the parent.
DbStatus lower_delete_counter(dbc_cursor& cursor, Row row, int count) {
    const qpd_column* const counter = cursor.table().refcntd_column;
    if (!counter || count == 0) return {};
    trace_reference("Update refcnt '%s' because of %d nullify's\n", counter->name.c_str(), count);
    std::string step(as_text(row));
    // Done on a copy, so the counter in the caller's row keeps its real value until the
    // subtraction at the end.
    set_counter_steps(cursor.table(), step);
    // The counter is lowered once for each emptied child row. A failure stops the loop and puts
    // the inner error number into the text of E_QDM_REF_COUNTER.
    for (int child = 0; child < count; ++child) {
        const DbStatus counted = c_count_row(cursor, step, kDeleteCounter | kCounterDecrement);
        if (counted) continue;
        return c_ref_error(cursor, E_QDM_REF_COUNTER,
                           formatted("%s (error %d)", counter->name.c_str(), counted.error()));
    }
    // Brings the caller's image in line with the steps just counted: 5 with a count of 2 becomes
    // 3. The row must therefore be a real one whenever count is above 0.
    put_integer(QDM_LONG, counter->place(row), get_integer(QDM_LONG, counter->value(row)) - count);
    return {};
}

}  // namespace

DbStatus c_ref_look_for_children(dbc_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags) {
    for (const ChildEntry& child : c_ref_placement(cursor).children) {
        // Only references that are checked by lookup are handled here; cascades and emptied
        // references wait for c_ref_cascade_children.
        if (action_for(child, change, flags) != ReferenceAction::kRestrictByLookup) continue;
        if (const DbResult<int> checked = c_ref_child_action(cursor, child, change, row, {}, flags); !checked) {
            return checked.status();
        }
    }
    return {};
}

DbStatus c_ref_check_children(dbc_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags) {
    if (c_ref_placement(cursor).children.empty()) return {};
    // Into a copy: the image must stay as it was first read, for the driver to notice a change.
    std::string current(as_text(row));
    // The parent row is read with a lock before its children are searched, and a failure to read
    // it is returned as it is. The search then uses the caller's row, not the one just read.
    if (const DbStatus read = c_read_by_primary_key(cursor, READ_EQ_LOCK, current); !read) return read;
    return c_ref_look_for_children(cursor, row, change, flags);
}

DbStatus c_ref_cascade_children(dbc_cursor& cursor, ConstRow old_row, Row new_row, uint32_t flags) {
    // An empty new row is the only sign of a delete, so an update must always pass its new image.
    const ParentChange change = new_row.empty() ? ParentChange::kDelete : ParentChange::kUpdate;
    int uncounted = 0;
    for (const ChildEntry& child : c_ref_placement(cursor).children) {
        const ReferenceAction action = action_for(child, change, flags);
        if (action != ReferenceAction::kCascade && action != ReferenceAction::kNullify) continue;
        const DbResult<int> count = c_ref_child_action(cursor, child, change, old_row, new_row, flags);
        if (!count) return count.status();
        const bool counted = child.reference->flag.on_delete() == ReferenceAction::kRestrictByCounter;
        // Only emptied references that restrict deletion by counter are added up: 3 rows from one
        // such reference and 2 from another lower the counter by 5. Cascaded rows are left out,
        // since after an update they still point to this parent.
        if (counted && action == ReferenceAction::kNullify) uncounted += *count;
    }
    return lower_delete_counter(cursor, new_row, uncounted);
}

}  // namespace tarv
