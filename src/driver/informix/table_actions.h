#pragma once

#include <cstdint>

#include <string>

#include "driver/framework/server/table.h"
#include "driver/informix/records.h"

// Tables and indexes are made and dropped by the group, which owns them, on its own connection; rows are counted,
// cleared and locked on the session's.

namespace tarv::driver {

int inf_table_action(dbs_table& table, uint32_t word, int32_t& argument);

/// Runs one statement on the group's connection in a transaction of its own, which ends with it; the session's
/// connection is current again afterwards. The statement's error survives the rollback.
int inf_group_execute(const inf_session& session, const std::string& text);
/// The same, for a table's change in place, with the steps traced.
int inf_group_ddl(const inf_session& session, const std::string& text);

/// The group's table of one row, "tarvdual", which the session may read; one that exists already is kept.
int inf_create_single_row_table(dbs_session& session);

}  // namespace tarv::driver
