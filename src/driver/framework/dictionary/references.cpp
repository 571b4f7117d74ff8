/*
 * Turns the names at the ends of a reference into columns and records what does not fit.
 * dbs_ref_find_other looks up the other table's dictionary and stores any fault as bits in
 * `corrupt`, without failing; dbs_ref_check later turns those bits into an error, and
 * complete_reference_dd does both in that order for callers that need the reference at once.
 */
#include "driver/framework/dictionary/references.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

std::string full_name(const ReferenceEnd& end) {
    return end.table.str() + "." + end.column.str();
}

// Reports one fault only, the first in this order, even when several bits are set.
std::string fault_text(const dbs_reference& reference) {
    const std::string from = full_name(reference.from);
    const std::string to = full_name(reference.to);
    if (reference.corrupt & kFromNotFound) {
        return formatted("Reference from column %s to table %s is corrupt; column %s not found", from.c_str(),
                         reference.to.table.c_str(), from.c_str());
    }
    if (reference.corrupt & kToNotFound) {
        return formatted("Reference from table %s to column %s is corrupt; column %s not found",
                         reference.from.table.c_str(), to.c_str(), to.c_str());
    }
    if (reference.corrupt & kDegreeMismatch) {
        return formatted("Reference from column %s to column %s is corrupt; degree mismatch", from.c_str(), to.c_str());
    }
    return formatted("Reference from table %s to table %s is corrupt", reference.from.table.c_str(),
                     reference.to.table.c_str());
}

}  // namespace

bool dbs_ref_resolve(const TableLayout& table, ReferenceEnd& end) {
    if (const dbs_column* column = dbs_dd_find_column(table, end.column)) {
        // A single column becomes a list of length 1 that starts at its place in `table.base`; a
        // combined field brings its own list of parts.
        end.parts = ColumnList(std::ranges::find(table.base, column), 1);
    } else if (const dbs_combined* field = dbs_dd_find_combined(table, end.column)) {
        end.parts = field->parts;
    }
    if (!end.parts.empty()) return true;
    log_mesg("Corrupt DD", 0, "Column %s not found for dd %s", end.column.c_str(), table.name.c_str());
    return false;
}

bool dbs_ref_find_other(const dbs_dd& dd, dbs_reference& reference) {
    // A reference is resolved once; later calls keep the dictionary and the fault bits found then.
    if (reference.dd) return true;
    ReferenceEnd& end = reference.incoming ? reference.from : reference.to;
    const DbResult<dbs_dd*> other = dbs_dd_lookup(end.table, dd.log_compnr);
    if (!other) return false;
    // Set before the columns are checked, so true means that the other dictionary is there, not
    // that the reference can be used: `corrupt` tells that.
    reference.dd = *other;
    if (!dbs_ref_resolve(*reference.dd, end)) {
        reference.corrupt |= reference.incoming ? kFromNotFound : kToNotFound;
    } else if (reference.from.parts.size() != reference.to.parts.size()) {
        reference.corrupt |= kDegreeMismatch;
    }
    return true;
}

DbStatus dbs_ref_check(const dbs_reference& reference) {
    if (reference.corrupt == 0) return {};
    log_mesg("Corrupt data model", 0, "%s", fault_text(reference).c_str());
    return DbFailure{E_QDM_DD_CORRUPT};
}

DbStatus complete_reference_dd(const dbs_dd& dd, dbs_reference& reference) {
    // A dictionary that is found can still fail here, with the corrupt error instead of the
    // missing one.
    if (dbs_ref_find_other(dd, reference)) return dbs_ref_check(reference);
    log_mesg("Incomplete DD", 0, "dbs_dd %s not complete, missing dbs_dd %s", dd.name.c_str(),
             reference.far_end().table.c_str());
    return DbFailure{E_QDM_NO_DD};
}

}  // namespace tarv::driver
