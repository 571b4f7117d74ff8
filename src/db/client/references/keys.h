// The values that tie a child row to its parent. The column lists are flat.
#pragma once

#include <string>

#include "db/common/result.h"
#include "db/dictionary/table.h"

namespace tarv {

constexpr bool has_counter(ReferenceMode mode) {
    return mode.on_delete() == ReferenceAction::kRestrictByCounter ||
           mode.on_update() == ReferenceAction::kRestrictByCounter;
}

/// Whether none of the columns holds its empty value. A type that cannot be in a key fails, and is logged.
DbResult<bool> dbc_chk_key_filled(ColumnList columns, ConstRow row);

/// Gives the columns their empty values: blanks for texts, and zeros for the rest.
DbStatus nullify_key(ColumnList columns, Row row);

/// A default row of `table` in which `columns` have the values of as many `source_columns`.
std::string c_ref_copy_key(const qpd_table& table, ColumnList columns, ColumnList source_columns, ConstRow source);

}  // namespace tarv
