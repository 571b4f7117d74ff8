#pragma once

#include <string>

#include "driver/framework/dictionary/alter_table.h"

namespace tarv::driver {

/// DB2 can add columns, and add and drop indexes. Each statement is a transaction of its own.
AlterResult db2_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode);

bool db2_column_change_is_modification(const dbs_column& old_column, const dbs_column& new_column);

// These two need the group's connection to be there.
int db2AlterTableVolatile(const std::string& table);
int db2AlterTableNotVolatile(const std::string& table);

}  // namespace tarv::driver
