#pragma once

#include "db/common/result.h"
#include "driver/framework/dictionary/dictionary.h"

// The far end of a reference is only a name until the dictionary of its table is there.

namespace tarv::driver {

/// Finds the column or combined field that `end` names in `table`. False and logged when the table has neither: the
/// caller decides what that spoils.
bool dbs_ref_resolve(const TableLayout& table, ReferenceEnd& end);

/// Resolves the far end of one of `dd`'s references, if the dictionary of that table can be had. Sets no error.
bool dbs_ref_find_other(const dbs_dd& dd, dbs_reference& reference);

/// The failure 512, logged, when the ends of a resolved reference do not fit.
DbStatus dbs_ref_check(const dbs_reference& reference);

/// Makes one of `dd`'s references ready for use: `reference.dd` is set, and both ends have their parts.
/// Fails with 513 when the other dictionary is missing, and as `dbs_ref_check` does.
DbStatus complete_reference_dd(const dbs_dd& dd, dbs_reference& reference);

}  // namespace tarv::driver
