#pragma once

#include <string>
#include <string_view>

namespace tarv::driver {

/// Appends a statement that failed to the fatal-SQL log, ORA_DUMP_SQL or log/log.ora.sql, and names the file in the
/// pending message. The file is for the owner and the group alone.
void ora_log_fatal_sql(std::string_view sql);

/// The file in use; empty when none could be opened.
const std::string& ora_fatal_sql_file();

/// The text that the statement primitives prepared last.
const std::string& ora_last_statement_text();
void ora_set_last_statement_text(std::string_view sql);

}  // namespace tarv::driver
