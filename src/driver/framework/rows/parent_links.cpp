/*
 * Checks the parents that a child row refers to and keeps their reference counters in step with
 * it. Each outgoing reference is prepared, its key is taken from the child's row and placed in an
 * otherwise empty parent row, and the parent is then either read with a lock or has its counters
 * updated. `ParentLinks` records each counter update that succeeds, and its destructor undoes
 * those that `keep` has not confirmed. `do_act_refcnt` serves counter changes that a client sends
 * itself; it uses the same update but records nothing to undo.
 */
#include "driver/framework/rows/parent_links.h"

#include <algorithm>
#include <ranges>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/reference_checks.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/row_requests.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// A statement on the parent's row finds no row, or no table.
bool parent_is_missing(DbStatus failure) {
    const int32_t error = failure.error();
    return !failure && (error == E_QDM_NO_RECORD || error == E_QDM_END_OF_FILE || error == E_QDM_NO_TABLE);
}

// One for each counter that the reference uses: counted for deletes but not for updates gives {1,
// 0}. This is what a new child adds, and its negative is what a leaving child takes away.
CounterDelta counted_by(const dbs_reference& reference) {
    return {reference.attr.on_delete() == ReferenceAction::kRestrictByCounter,
            reference.attr.on_update() == ReferenceAction::kRestrictByCounter};
}

std::string referring_key(const dbs_reference& reference, ConstRow row) {
    return dbs_key_from_row(row, dbs_expand_parts(reference.from.parts));
}

// Only a kCheckedWhenFilled reference looks at the values of the key; the other kinds need a
// parent whatever it holds.
bool needs_parent(const dbs_reference& reference, ConstRow row) {
    return reference.attr.kind() != ReferenceMode::kCheckedWhenFilled ||
           dbs_check_empty_values(referring_key(reference, row), dbs_expand_parts(reference.from.parts));
}

/// A row of the parent table in which only the key is filled.
std::string parent_key_row(const dbs_reference& reference, const dbs_dd& parent, ConstRow row) {
    std::string key_row(std::max(parent.row_len_server, reference.dd->row_len_server), '\0');
    // The key is read in the order of the child's parts and written in that of the parent's, so
    // the two lists must correspond part by part.
    dbs_key_to_row(key_row, referring_key(reference, row), dbs_expand_parts(reference.to.parts));
    return key_row;
}

// The parent's and the child's dictionaries each have their own object for a reference, so
// addresses cannot be compared.
bool same_reference(const dbs_reference& a, const dbs_reference& b) {
    return a.to.table == b.to.table && a.from.column == b.from.column;
}

DbStatus report_missing_reference(const dbs_dd& child, const dbs_reference& reference, ConstRow row) {
    // Reported rather than just set, so the client gets the text even if it asked for the bare
    // error number.
    report_detail_text(formatted("Reference does not exist: %s.%s->%s.%s [%s]\nThe primary key is: _index1={%s}",
                                 child.name.c_str(), reference.from.column.c_str(), reference.to.table.c_str(),
                                 reference.to.column.c_str(),
                                 format_key_values(reference.from.parts, row, '\t').c_str(),
                                 format_key_values(primary_key_parts(child), row, ',').c_str()));
    return DbFailure{E_QDM_REF_MISSING};
}

DbStatus report_missing_table(const TableName& table, int compnr) {
    log_mesg("No table", 0, "Reference table %s[%03d] does not exist", table.c_str(), compnr);
    return DbFailure{E_QDM_REF_MISSING};
}

DbStatus report_locked_parent(const dbs_dd& parent, const dbs_column& first_column, const std::string& key) {
    set_detail_text(formatted("table: %s%03d; primary key: %s; value: %s;", parent.name.c_str(), parent.phys_compnr,
                              first_column.name.c_str(), key.c_str()));
    return DbFailure{E_QDM_REF_LOCKED};
}

/// Puts the failure of a statement on the counters of a row in terms of references.
DbStatus report_counter_failure(const dbs_dd& parent, ConstRow key_row, bool only_read, DbStatus failure) {
    // Only a locked or missing row is put in terms of references. Other failures pass unchanged,
    // among them E_QDM_BAD_KEY, so `primary.front()` below is not reached with an empty key.
    if (failure.error() != E_QDM_LOCKED && !parent_is_missing(failure)) return failure;
    const ColumnList primary = primary_key_parts(parent);
    const std::string key = format_key_values(primary, key_row, '\t');
    const char* name = parent.name.c_str();
    const int compnr = only_read ? parent.log_compnr : parent.phys_compnr;
    if (parent_is_missing(failure)) {
        const std::string text = formatted("Reference in %s%03d does not exist [%s]", name, compnr, key.c_str());
        set_detail_text(text);
        if (dbs_settings().enable_refmsg) log_mesg("Reference", 0, "%s", text.c_str());
        return DbFailure{E_QDM_REF_MISSING};
    }
    if (only_read) {
        log_mesg("Reference", kLogWarning, "Reference in %s%03d locked, key [%s]", name, compnr, key.c_str());
    } else {
        log_mesg("Reference", 0, "Reference locked: table %s[%03d] key [%s]", name, compnr, key.c_str());
    }
    return report_locked_parent(parent, *primary.front(), key);
}

/// Adds `amounts` to the counters with kStmtAddValues, and otherwise sets them.
DbStatus update_refcnt_row(dbs_table& table, ConstRow key_row, CounterDelta amounts, uint32_t options) {
    const ColumnList primary = primary_key_parts(table.dd);
    if (primary.empty()) return DbFailure{E_QDM_BAD_KEY};
    const dbs_column* const counters[] = {table.dd.refcntd, table.dd.refcntu};
    std::string values;
    ByteWriter writer(values);
    // The values are packed in the order of `counters`, deletes before updates; the two must be
    // changed together.
    writer.write<int32_t>(amounts.deletes);
    writer.write<int32_t>(amounts.updates);
    return update_by_key(table, primary, dbs_key_from_row(key_row, primary), counters, values, options);
}

// For a reference without counters: the parent is read with a reference lock and not changed. The
// cursor's row is overwritten with the key row.
DbStatus find_parent(dbs_cursor& parent, const dbs_dd& child, const dbs_reference& reference, ConstRow row) {
    const dbs_dd& dd = parent.dd();
    parent.row = parent_key_row(reference, dd, row);
    DbStatus status = dbs_cursor_prepare_row(parent);
    if (status) status = dbs_read_row(parent, DB_LOCK_REF);
    if (status) return {};
    const std::string key = format_key_values(reference.from.parts, row, '\t');
    switch (status.error()) {
        case E_QDM_NO_TABLE: return report_missing_table(dd.name, dd.phys_compnr);
        case E_QDM_NO_RECORD:
            log_mesg("Reference", 0, "Reference does not exist: FROM %s[%03d] TO %s[%03d] [%s]", child.name.c_str(),
                     child.phys_compnr, dd.name.c_str(), dd.phys_compnr, key.c_str());
            return report_missing_reference(child, reference, row);
        case E_QDM_LOCKED:
            log_mesg("Reference", 0, "Reference locked: table %s%03d key [%s]", dd.name.c_str(), dd.phys_compnr,
                     key.c_str());
            return report_locked_parent(dd, *reference.from.parts.front(), key);
        default: return status;
    }
}

}  // namespace

ParentLinks::~ParentLinks() {
    // Undone in reverse order with the negated amounts. After `keep` the list is empty and nothing
    // happens.
    for (const auto& [table, key_row, delta] : applied_ | std::views::reverse) {
        // This transaction holds the row's lock, so only the loss of the transaction itself can make this fail.
        if (!update_refcnt_row(*table, key_row, -delta, kStmtAddValues)) return;
    }
}

bool ParentLinks::maintains(const dbs_reference& reference) const {
    return (flags_ & kDriverChecksParents) && is_active(reference, flags_) &&
           reference.attr.kind() != ReferenceMode::kNotChecked;
}

DbResult<dbs_cursor*> ParentLinks::parent_cursor(const dbs_reference& reference) const {
    // Must agree with `child_companies`, which goes the other way, from the parent to the
    // companies of its children.
    const int compnr = reference.attr.physical_company() ? child_.dd().phys_compnr : child_.dd().log_compnr;
    return dbs_lookup_table(child_.session(), reference.to.table, compnr, CursorUse::kUpdate);
}

// For each reference whose key differs, the new parent is checked and raised before the old one is
// lowered. When a row moves from parent A to parent B with a delete counter, B gets +1 and then A
// gets -1. If B is missing or locked, A is not touched; if a later reference fails, the destructor
// gives A its +1 back and then takes B's away.
DbStatus ParentLinks::check_and_update_reference(ConstRow old_row, ConstRow new_row,
                                                 const dbs_reference* moved_parent) {
    if (flags_ & kDriverChecksParents) dbs_log_trace("function : check_and_update_reference\n");
    for (dbs_reference& reference : child_.dd().refs_out) {
        if (!maintains(reference) || (moved_parent && same_reference(reference, *moved_parent))) continue;
        if (DbStatus status = prepare_reference(child_.dd(), reference); !status) return status;
        // An unchanged key costs no statement on the parent. An insert has no old key to compare,
        // so its parents are all checked.
        if (!old_row.empty() && referring_key(reference, old_row) == referring_key(reference, new_row)) continue;
        if (DbStatus status = check_parent_reference(reference, new_row); !status) return status;
        if (!old_row.empty()) {
            if (DbStatus status = lower_parent(reference, old_row); !status) return status;
        }
    }
    return {};
}

DbStatus ParentLinks::release(ConstRow row) {
    for (dbs_reference& reference : child_.dd().refs_out) {
        // Without counters there is nothing to take back, and a row that is going need not have a
        // parent.
        if (!maintains(reference) || counted_by(reference).is_zero()) continue;
        dbs_log_trace("function : update_p_refcnt\n");
        if (DbStatus status = prepare_reference(child_.dd(), reference); !status) return status;
        if (DbStatus status = lower_parent(reference, row); !status) return status;
    }
    return {};
}

DbStatus ParentLinks::check_parent_reference(const dbs_reference& reference, ConstRow row) {
    if (!needs_parent(reference, row)) return {};
    const DbResult<dbs_cursor*> parent = parent_cursor(reference);
    if (!parent) {
        // A parent table that does not exist means that the parent row does not either, so the
        // client hears of a missing reference.
        if (parent.error() == E_QDM_NO_TABLE) return report_missing_table(reference.to.table, child_.dd().log_compnr);
        return parent.status();
    }
    const CounterDelta delta = counted_by(reference);
    if (delta.is_zero()) return find_parent(**parent, child_.dd(), reference, row);

    // Raising the counters proves that the row is there.
    const std::string key_row = parent_key_row(reference, (*parent)->dd(), row);
    const DbStatus raised = update_parent_refcnt((*parent)->table, key_row, delta);
    if (raised) return {};
    const DbStatus reported = report_counter_failure((*parent)->dd(), key_row, false, raised);
    // `report_counter_failure` has described the parent's side only. This replaces its text with
    // one that names the child's row too, and that the client gets in any case.
    return reported.error() == E_QDM_REF_MISSING ? report_missing_reference(child_.dd(), reference, row) : reported;
}

/// A parent that has vanished needs no lowering.
DbStatus ParentLinks::lower_parent(const dbs_reference& reference, ConstRow row) {
    const CounterDelta delta = -counted_by(reference);
    if (delta.is_zero() || !needs_parent(reference, row)) return {};
    const DbResult<dbs_cursor*> parent = parent_cursor(reference);
    // The parent's table may be gone as well as its row; neither has a counter left to lower.
    if (!parent) return ignoring_error(E_QDM_NO_TABLE, parent.status());
    const std::string key_row = parent_key_row(reference, (*parent)->dd(), row);
    const DbStatus lowered = update_parent_refcnt((*parent)->table, key_row, delta);
    if (lowered) return {};
    // A locked parent still fails the action, since its counter would otherwise stay too high.
    if (parent_is_missing(lowered)) return dbs_tolerated();
    return report_counter_failure((*parent)->dd(), key_row, false, lowered);
}

DbStatus ParentLinks::update_parent_refcnt(dbs_table& parent, ConstRow key_row, CounterDelta delta) {
    if (DbStatus status = update_refcnt_row(parent, key_row, delta, kStmtAddValues); !status) return status;
    // Recorded only after the update has succeeded, so that the destructor takes back no more than
    // was added. The key row is copied because the caller's ends with the call, but the table is
    // kept by pointer and must outlive this object.
    applied_.push_back({&parent, std::string(as_text(key_row)), delta});
    return {};
}

DbStatus do_act_refcnt(dbs_cursor& cursor, ConstRow row) {
    if (dbs_is_audit_server()) return {};
    const dbs_dd& dd = cursor.dd();
    const int32_t deletes = get_integer(QDM_LONG, row.subspan(dd.refcntd->offset));
    const int32_t updates = get_integer(QDM_LONG, row.subspan(dd.refcntu->offset));
    // The client sends each amount doubled: its low bit asks to set the counters rather than add, so 5 sets 2.
    const CounterDelta amounts{deletes / 2, updates / 2};
    // The low bit of either column decides for both: 5 and 4 set the two counters to 2 and 2,
    // while 4 and -2 add 2 and -1.
    const bool sets = ((deletes | updates) & 1) != 0;
    // Two zeros change nothing and only ask whether the parent can be read with the options for a
    // parent check.
    const bool only_read = !sets && amounts.is_zero();
    const DbStatus status = only_read ? read_by_primary_key(cursor.table, parent_check_options(), row, cursor.row)
                                      : update_refcnt_row(cursor.table, row, amounts, sets ? 0u : kStmtAddValues);
    if (status) return {};
    // Lowering the counters of a row that has gone counts as success, as in `lower_parent`.
    // Raising, setting or reading needs the row, so there its absence is reported as a missing
    // reference.
    const bool lowers = !sets && (amounts.deletes < 0 || amounts.updates < 0);
    if (!lowers || !parent_is_missing(status)) return report_counter_failure(dd, row, only_read, status);
    return dbs_tolerated();
}

}  // namespace tarv::driver
