#pragma once

#include <optional>

#include "driver/framework/dictionary/alter_table.h"

// A table changed in place to its new dictionary, one statement at a time, each committed on its own on the group's
// connection: a failure halfway leaves the earlier statements made.

namespace tarv::driver {

/// kNotPossible for what Informix cannot change in place: a raw column's length, a shorter Tstring, a BLOB column
/// modified or added, an added text column whose default is longer than 256 characters. In kCheck mode, and in
/// kAtomic mode, two or more changed columns are kNotAtomic.
std::optional<AlterResult> inf_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode);

/// Whether a column whose type or size changed must change in the database too.
bool inf_compare_values(const dbs_column& a, const dbs_column& b);

}  // namespace tarv::driver
