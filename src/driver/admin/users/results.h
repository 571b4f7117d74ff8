#pragma once

#include <string>

#include "driver/admin/users/command.h"

// The result lines: subject, code, detail and text between tabs, and for a database result the database part's
// reason in brackets. Each goes to the output at once, and to the trace log.

namespace tarv::dba {

void dba_done_result(DbaContext& context, const std::string& text);
/// A usage or checking error.
void dba_rule_result(DbaContext& context, const std::string& text);
/// A file or memory error, with the system's error number.
void dba_system_result(DbaContext& context, const std::string& text, int error);
/// A database operation's error or, for kWarning, its warning.
void dba_database_result(DbaContext& context, int result);

/// A text as a result line can show it: a line end or a tab, which would break the line, becomes a blank, and any
/// other control character '?'.
std::string printable(std::string_view name);

}  // namespace tarv::dba
