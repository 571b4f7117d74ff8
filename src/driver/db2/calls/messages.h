#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "driver/common/errors.h"

// Where the DB2 layer tells of failures: the driver's pending message, and the DB2 message file, which keeps failed
// statements, warnings and rows that could not be inserted.

namespace tarv::driver {

/// Opens the pending message, unless this layer has one open already. `dbs_mesg_printf` then adds to it.
void dbs_mesg_begin(std::string_view title = "DB2 Error", std::source_location where = std::source_location::current());

/// Writes the message that was begun and returns -1; 0 when there is none.
int dbs_mesg_end(std::source_location where = std::source_location::current());

/// Ends the message, if there is one, and returns -1.
int db2_fail(std::source_location where = std::source_location::current());

// Each of these appends a block to the message file. The first two say so in the pending message, which stays open.
void db2_log_fatal_sql(std::string_view sql);
void db2_log_exception_rows(std::string_view sql, std::string_view rows);
void db2_log_warning(std::string_view text);

/// False when it cannot be opened, which is reported once.
bool db2_open_mesg_file();

/// Creates the file if nothing was written to it. A later block opens it again.
void db2_close_mesg_file();

/// Empty when the file has been given up.
const std::string& db2_mesg_file_name();

}  // namespace tarv::driver
