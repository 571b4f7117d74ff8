/*
 * Answers whether references from child tables stand in the way of deleting or updating a parent
 * row, and whether the columns behind those references have an index. c_check_restricted builds a
 * row from the handle's fields, passes it to look_for_restriction and turns the outcome into a
 * return code and a message text. The other two functions take no row: they go through the table's
 * list of incoming references.
 */
#include "db/client/references/restrictions.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/handles.h"
#include "db/client/references/children.h"
#include "db/client/references/placement.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"

namespace tarv {
namespace {

/// One request when the driver can see all the children; otherwise it is asked only about the counter.
DbStatus look_for_restriction(dbc_cursor& cursor, Row row, ParentChange change) {
    const ReferencePlacement& placement = c_ref_placement(cursor);
    const auto any_child = [&](ReferenceAction action) {
        return std::ranges::any_of(placement.children, [&](const ChildEntry& child) {
            return !child.reference->flag.switched_off() && reference_action(child.reference->flag, change) == action;
        });
    };
    const bool deleting = change == ParentChange::kDelete;
    // This one request stands for the whole check, so its result is returned as it is and neither
    // branch below runs.
    if (any_child(ReferenceAction::kRestrictByLookup) && placement.on(change).children_on_server) {
        return c_read_by_primary_key(cursor, deleting ? kCheckDelete : kCheckUpdate, row);
    }
    if (any_child(ReferenceAction::kRestrictByCounter)) {
        const DbStatus read = c_read_by_primary_key(cursor, deleting ? kCheckDeleteCounter : kCheckUpdateCounter, row);
        // A failed counter check settles the matter, so the child tables are searched only after
        // it has succeeded.
        if (!read) return read;
    }
    return c_ref_look_for_children(cursor, row, change, 0);
}

}  // namespace

// Returns 1 with the table's delete or update text when a child row restricts the change. In all
// other cases `text` stays empty and the result comes from qdm_report or qdm_answer.
int c_check_restricted(dbc_table_handle& handle, ParentChange change, std::string& text, Compnr compnr) {
    text.clear();
    if (change != ParentChange::kDelete && change != ParentChange::kUpdate) {
        return qdm_report(DbFailure{E_QDM_BAD_ARGUMENT});
    }
    const DbResult<dbc_cursor*> found = c_command_cursor(handle, compnr, "db_check_restricted");
    if (!found) return qdm_report(found.status());
    dbc_cursor* const cursor = *found;
    c_fields_to_row(handle);
    std::string row(as_text(handle.row));
    qdm_errno = 0;
    // A check that finds no restriction leaves no error behind, not even that of a child table which the database
    // lacks, and which has no rows.
    const DbStatus looked = look_for_restriction(*cursor, row, change);
    if (looked.error() != E_QDM_REF_EXISTS) return qdm_answer(looked);
    qdm_errno = 0;
    text = (change == ParentChange::kDelete ? handle.table->header_d : handle.table->header_u).str();
    return 1;
}

// Returns 1 at the first acting reference whose child column has no index, -1 at the first whose
// child table or column is not found, and 0 when neither occurs. The list order decides which of
// the two is reported.
int c_ref_children_unindexed(const qpd_table& table, ParentChange change) {
    for (const qpd_ref_to& reference : table.to_refs) {
        const ReferenceAction action = reference_action(reference.flag, change);
        // The range test depends on the order of the ReferenceAction enumerators: a new one placed
        // between these two is checked here as well.
        if (action < ReferenceAction::kCascade || action > ReferenceAction::kRestrictByLookup) continue;
        const qpd_table* const child = qpd_table_by_name(reference.f_name);
        const qpd_column* const column =
            child ? qpd_find_column(*child, column_name_proper(reference.f_name)) : nullptr;
        if (!column) return -1;
        if (qpd_index_column_list(*child, {&column, 1}).mode == IndexMatch::kNone) return 1;
    }
    return 0;
}

bool c_ref_counter_modes(const qpd_table& table, ParentChange change) {
    return std::ranges::any_of(table.to_refs, [&](const qpd_ref_to& reference) {
        return reference_action(reference.flag, change) == ReferenceAction::kRestrictByCounter;
    });
}

}  // namespace tarv
