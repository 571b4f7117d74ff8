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
bool parent_is_missing() {
    return dbs_errno == E_QDM_NO_RECORD || dbs_errno == E_QDM_END_OF_FILE || dbs_errno == E_QDM_NO_TABLE;
}

CounterDelta counted_by(const dbs_reference& reference) {
    return {reference.attr.on_delete() == ReferenceAction::kRestrictByCounter,
            reference.attr.on_update() == ReferenceAction::kRestrictByCounter};
}

std::string referring_key(const dbs_reference& reference, ConstRow row) {
    return dbs_key_from_row(row, dbs_expand_parts(reference.from.parts));
}

bool needs_parent(const dbs_reference& reference, ConstRow row) {
    return reference.attr.kind() != ReferenceMode::kCheckedWhenFilled ||
           dbs_check_empty_values(referring_key(reference, row), dbs_expand_parts(reference.from.parts));
}

/// A row of the parent table in which only the key is filled.
std::string parent_key_row(const dbs_reference& reference, const dbs_dd& parent, ConstRow row) {
    std::string key_row(std::max(parent.row_len_server, reference.dd->row_len_server), '\0');
    dbs_key_to_row(key_row, referring_key(reference, row), dbs_expand_parts(reference.to.parts));
    return key_row;
}

bool same_reference(const dbs_reference& a, const dbs_reference& b) {
    return a.to.table == b.to.table && a.from.column == b.from.column;
}

int report_missing_reference(const dbs_dd& child, const dbs_reference& reference, ConstRow row) {
    report_detail_text(formatted("Reference does not exist: %s.%s->%s.%s [%s]\nThe primary key is: _index1={%s}",
                                 child.name.c_str(), reference.from.column.c_str(), reference.to.table.c_str(),
                                 reference.to.column.c_str(),
                                 format_key_values(reference.from.parts, row, '\t').c_str(),
                                 format_key_values(primary_key_parts(child), row, ',').c_str()));
    return dbs_fail(E_QDM_REF_MISSING);
}

int report_missing_table(const TableName& table, int compnr) {
    log_mesg("No table", 0, "Reference table %s[%03d] does not exist", table.c_str(), compnr);
    return dbs_fail(E_QDM_REF_MISSING);
}

int report_locked_parent(const dbs_dd& parent, const dbs_column& first_column, const std::string& key) {
    set_detail_text(formatted("table: %s%03d; primary key: %s; value: %s;", parent.name.c_str(), parent.phys_compnr,
                              first_column.name.c_str(), key.c_str()));
    return dbs_fail(E_QDM_REF_LOCKED);
}

/// Puts the failure of a statement on the counters of a row in terms of references.
int report_counter_failure(const dbs_dd& parent, ConstRow key_row, bool only_read) {
    if (dbs_errno != E_QDM_LOCKED && !parent_is_missing()) return -1;
    const ColumnList primary = primary_key_parts(parent);
    const std::string key = format_key_values(primary, key_row, '\t');
    const char* name = parent.name.c_str();
    const int compnr = only_read ? parent.log_compnr : parent.phys_compnr;
    if (parent_is_missing()) {
        const std::string text = formatted("Reference in %s%03d does not exist [%s]", name, compnr, key.c_str());
        set_detail_text(text);
        if (dbs_settings().enable_refmsg) log_mesg("Reference", 0, "%s", text.c_str());
        return dbs_fail(E_QDM_REF_MISSING);
    }
    if (only_read) {
        log_mesg("Reference", kLogWarning, "Reference in %s%03d locked, key [%s]", name, compnr, key.c_str());
    } else {
        log_mesg("Reference", 0, "Reference locked: table %s[%03d] key [%s]", name, compnr, key.c_str());
    }
    return report_locked_parent(parent, *primary.front(), key);
}

/// Adds `amounts` to the counters with kStmtAddValues, and otherwise sets them.
int update_refcnt_row(dbs_table& table, ConstRow key_row, CounterDelta amounts, uint32_t options) {
    const ColumnList primary = primary_key_parts(table.dd);
    if (primary.empty()) return -1;
    const dbs_column* const counters[] = {table.dd.refcntd, table.dd.refcntu};
    std::string values;
    ByteWriter writer(values);
    writer.write<int32_t>(amounts.deletes);
    writer.write<int32_t>(amounts.updates);
    return dbs_return(update_by_key(table, primary, dbs_key_from_row(key_row, primary), counters, values, options));
}

int find_parent(dbs_cursor& parent, const dbs_dd& child, const dbs_reference& reference, ConstRow row) {
    const dbs_dd& dd = parent.dd();
    parent.row = parent_key_row(reference, dd, row);
    if (dbs_return(dbs_cursor_prepare_row(parent)) == 0 && dbs_return(dbs_read_row(parent, DB_LOCK_REF)) == 0) return 0;
    const std::string key = format_key_values(reference.from.parts, row, '\t');
    switch (dbs_errno) {
        case E_QDM_NO_TABLE: return report_missing_table(dd.name, dd.phys_compnr);
        case E_QDM_NO_RECORD:
            log_mesg("Reference", 0, "Reference does not exist: FROM %s[%03d] TO %s[%03d] [%s]", child.name.c_str(),
                     child.phys_compnr, dd.name.c_str(), dd.phys_compnr, key.c_str());
            return report_missing_reference(child, reference, row);
        case E_QDM_LOCKED:
            log_mesg("Reference", 0, "Reference locked: table %s%03d key [%s]", dd.name.c_str(), dd.phys_compnr,
                     key.c_str());
            return report_locked_parent(dd, *reference.from.parts.front(), key);
        default: return -1;
    }
}

}  // namespace

ParentLinks::~ParentLinks() {
    const KeepErrno keep;
    for (const auto& [table, key_row, delta] : applied_ | std::views::reverse) {
        // This transaction holds the row's lock, so only the loss of the transaction itself can make this fail.
        if (update_refcnt_row(*table, key_row, -delta, kStmtAddValues) < 0) return;
    }
}

bool ParentLinks::maintains(const dbs_reference& reference) const {
    return (flags_ & kDriverChecksParents) && is_active(reference, flags_) &&
           reference.attr.kind() != ReferenceMode::kNotChecked;
}

dbs_cursor* ParentLinks::parent_cursor(const dbs_reference& reference) const {
    const int compnr = reference.attr.physical_company() ? child_.dd().phys_compnr : child_.dd().log_compnr;
    return dbs_find_table(child_.session(), reference.to.table, compnr, CursorUse::kUpdate);
}

int ParentLinks::check_and_update_reference(ConstRow old_row, ConstRow new_row, const dbs_reference* moved_parent) {
    if (flags_ & kDriverChecksParents) dbs_log_trace("function : check_and_update_reference\n");
    for (dbs_reference& reference : child_.dd().refs_out) {
        if (!maintains(reference) || (moved_parent && same_reference(reference, *moved_parent))) continue;
        if (prepare_reference(child_.dd(), reference) < 0) return -1;
        if (!old_row.empty() && referring_key(reference, old_row) == referring_key(reference, new_row)) continue;
        if (check_parent_reference(reference, new_row) < 0) return -1;
        if (!old_row.empty() && lower_parent(reference, old_row) < 0) return -1;
    }
    return 0;
}

int ParentLinks::release(ConstRow row) {
    for (dbs_reference& reference : child_.dd().refs_out) {
        if (!maintains(reference) || counted_by(reference).is_zero()) continue;
        dbs_log_trace("function : update_p_refcnt\n");
        if (prepare_reference(child_.dd(), reference) < 0 || lower_parent(reference, row) < 0) return -1;
    }
    return 0;
}

int ParentLinks::check_parent_reference(const dbs_reference& reference, ConstRow row) {
    if (!needs_parent(reference, row)) return 0;
    dbs_cursor* parent = parent_cursor(reference);
    if (!parent) {
        return dbs_errno == E_QDM_NO_TABLE ? report_missing_table(reference.to.table, child_.dd().log_compnr) : -1;
    }
    const CounterDelta delta = counted_by(reference);
    if (delta.is_zero()) return find_parent(*parent, child_.dd(), reference, row);

    // Raising the counters proves that the row is there.
    const std::string key_row = parent_key_row(reference, parent->dd(), row);
    if (update_parent_refcnt(parent->table, key_row, delta) == 0) return 0;
    report_counter_failure(parent->dd(), key_row, false);
    return dbs_errno == E_QDM_REF_MISSING ? report_missing_reference(child_.dd(), reference, row) : -1;
}

/// A parent that has vanished needs no lowering.
int ParentLinks::lower_parent(const dbs_reference& reference, ConstRow row) {
    const CounterDelta delta = -counted_by(reference);
    if (delta.is_zero() || !needs_parent(reference, row)) return 0;
    dbs_cursor* parent = parent_cursor(reference);
    if (!parent) return ignoring_error(E_QDM_NO_TABLE, -1);
    const std::string key_row = parent_key_row(reference, parent->dd(), row);
    if (update_parent_refcnt(parent->table, key_row, delta) == 0) return 0;
    if (!parent_is_missing()) return report_counter_failure(parent->dd(), key_row, false);
    dbs_errno = 0;
    return 0;
}

int ParentLinks::update_parent_refcnt(dbs_table& parent, ConstRow key_row, CounterDelta delta) {
    if (update_refcnt_row(parent, key_row, delta, kStmtAddValues) < 0) return -1;
    applied_.push_back({&parent, std::string(as_text(key_row)), delta});
    return 0;
}

int do_act_refcnt(dbs_cursor& cursor, ConstRow row) {
    if (dbs_is_audit_server()) return 0;
    const dbs_dd& dd = cursor.dd();
    const int32_t deletes = get_integer(QDM_LONG, row.subspan(dd.refcntd->offset));
    const int32_t updates = get_integer(QDM_LONG, row.subspan(dd.refcntu->offset));
    // The client sends each amount doubled: its low bit asks to set the counters rather than add, so 5 sets 2.
    const CounterDelta amounts{deletes / 2, updates / 2};
    const bool sets = ((deletes | updates) & 1) != 0;
    const bool only_read = !sets && amounts.is_zero();
    const int result = only_read
                           ? dbs_return(read_by_primary_key(cursor.table, parent_check_options(), row, cursor.row))
                           : update_refcnt_row(cursor.table, row, amounts, sets ? 0u : kStmtAddValues);
    if (result == 0) return 0;
    const bool lowers = !sets && (amounts.deletes < 0 || amounts.updates < 0);
    if (!lowers || !parent_is_missing()) return report_counter_failure(dd, row, only_read);
    dbs_errno = 0;
    return 0;
}

}  // namespace tarv::driver
