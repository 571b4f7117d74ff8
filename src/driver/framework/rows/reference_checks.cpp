/*
 * Decides whether child rows stop a parent row from being deleted or rekeyed. One way reads a
 * counter inside the parent row itself and looks at no other table; the other walks the table's
 * incoming references and searches each child company for a matching row. Both refuse with the
 * same failure, and `enable_refmsg` decides whether the reason is logged too.
 */
#include "driver/framework/rows/reference_checks.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/dictionary/references.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/child_rows.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/table.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

// A failed search is passed on as its own failure, so that it cannot pass for an absence of
// children.
DbStatus check_one_runtime_reference(dbs_table& table, const dbs_reference& reference, int compnr, ConstRow row) {
    std::vector<std::string> children;
    const DbStatus found = find_child_rows(table, reference, compnr, row, KeyOutput::kFirstColumn, children);
    if (!found) return found;
    if (children.empty()) return {};
    if (dbs_settings().enable_refmsg) {
        log_mesg("Reference", 0, "Reference exists: TO %s  FROM %s [%s]", table.dd.name.c_str(),
                 reference.from.table.c_str(), format_key_values(reference.to.parts, row, '\t').c_str());
    }
    return DbFailure{E_QDM_REF_EXISTS};
}

}  // namespace

DbStatus prepare_reference(const dbs_dd& dd, dbs_reference& reference) {
    if (DbStatus status = complete_reference_dd(dd, reference); !status) return status;
    const auto size = [](const dbs_column* column) { return dbs_col_size(*column); };
    // Compares the two ends part by part, and also differs when one has more parts: sizes 4, 9
    // against 4 set the flag just as 4, 9 against 4, 8 do.
    if (!std::ranges::equal(reference.from.parts, reference.to.parts, {}, size, size)) {
        reference.corrupt |= kDegreeMismatch;
    }
    return dbs_ref_check(reference);
}

int32_t guarding_count(const dbs_dd& dd, ConstRow row, ParentChange change) {
    const bool deleting = change == ParentChange::kDelete;
    // The mode bit is tested before the counter column is dereferenced, so a table without that
    // bit needs no such column.
    if (!(dd.ref_mode & (deleting ? kCountsDeletes : kCountsUpdates))) return 0;
    return get_integer(QDM_LONG, row.subspan((deleting ? dd.refcntd : dd.refcntu)->offset));
}

DbStatus check_counter(const dbs_dd& dd, ConstRow row, ParentChange change) {
    const int32_t count = guarding_count(dd, row, change);
    // Any other value refuses, a negative one included.
    if (count == 0) return {};
    if (dbs_settings().enable_refmsg) {
        const bool deleting = change == ParentChange::kDelete;
        log_mesg(deleting ? "refdel" : "refupd", 0, "%s = %d for %s ( key `%s` ) => can't %s",
                 deleting ? "Refcntd" : "Refcntu", count, dd.name.c_str(),
                 format_key_values(primary_key_parts(dd), row, '\t').c_str(), deleting ? "delete" : "update");
    }
    return DbFailure{E_QDM_REF_EXISTS};
}

DbStatus check_runtime_references(dbs_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags,
                                  bool all_references) {
    dbs_log_trace("function : check_runtime_references\n");
    for (dbs_reference& reference : cursor.dd().refs_in) {
        if (!is_active(reference, flags)) continue;
        // Without `all_references`, a reference under another rule is skipped before it is even
        // completed.
        if (!all_references && rule_for(reference, change) != ReferenceAction::kRestrictByLookup) continue;
        if (DbStatus status = prepare_reference(cursor.dd(), reference); !status) return status;
        for (const Compnr compnr : child_companies(cursor.dd(), reference)) {
            // The first company with a child ends the whole search.
            if (DbStatus status = check_one_runtime_reference(cursor.table, reference, compnr, row); !status) {
                return status;
            }
        }
    }
    return {};
}

}  // namespace tarv::driver
