// Assignment lines, check lines and listings. A line reads "tttttnnn.column[element] = value".
#pragma once

#include <string_view>

#include "db/dictionary/table.h"
#include "programs/gorvand/command_log.h"

namespace tarv {

// Both are false after complaining about a faulty line. A check that does not hold is only logged.
bool cmdfile_assignment(CommandLog& log, const qpd_table& table, Row row, std::string_view line);
bool cmdfile_check(CommandLog& log, const qpd_table& table, ConstRow row, std::string_view line);

void cmdfile_print_row(CommandLog& log, const qpd_table& table, ConstRow row);

}  // namespace tarv
