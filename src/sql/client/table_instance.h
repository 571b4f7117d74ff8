// The driver that serves a table in a company, as the statements that read or change it name the company.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/exec/database_instance.h"

namespace tarv {

/// The instance of the table in the company that the company map makes of `compnr`. Throws SQLExQDMError 519 for a
/// company that the map refuses, and what qpd_read_driver_dict throws when the table has no driver there.
std::unique_ptr<SQLDatabaseInstance> sql_table_instance(std::string_view table, int32_t compnr);

}  // namespace tarv
