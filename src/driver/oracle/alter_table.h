#pragma once

#include <optional>
#include <string>

#include "driver/framework/driver_ops.h"

// Alter table in place, with ALTER statements as the owner of the tables.

namespace tarv::driver {

std::optional<AlterResult> oracle_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode);

/// Only a change of a text or raw column's length needs MODIFY.
bool ora_column_needs_modify(const dbs_column& old_column, const dbs_column& new_column);

/// Under linguistic sorting an index over a text column whose length changed is built anew.
bool ora_index_needs_rebuild(const dbs_index& old_index, const dbs_index& new_index);

/// The literal of an added column's default, from its value in a row image; nothing after a report (205).
std::optional<std::string> ora_default_literal(const dbs_column& column, std::string_view value);

/// A quoted text: quotes doubled, trailing blanks left out in VARCHAR2 mode, one blank for an empty one.
std::string ora_quote_string(std::string_view text);

}  // namespace tarv::driver
