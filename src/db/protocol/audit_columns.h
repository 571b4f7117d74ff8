// Which tables and columns are audited. A client reads that from lib/audit_cols, whose lines are
// "table:companies:A|C[:columns]", and sends it to its audit servers; both ends ask the same questions of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "db/protocol/server_messages.h"

namespace tarv {

/// 0, also when there is no such file, or -1 after logging what is wrong with it.
int auditcols_read_file();

/// Whether a file was read or a table received. Without one, the table definitions say what is audited.
bool auditcols_in_force();
int32_t auditcols_file_time();

bool auditcols_table_audited(std::string_view table, Compnr compnr);

enum class ColumnAudit { kNever, kWhenChanged, kAlways };
ColumnAudit auditcols_column_mode(std::string_view table, std::string_view column, Compnr compnr);

AuditColsRequest auditcols_send();
void auditcols_receive(const AuditColsRequest& request);

void auditcols_print(std::FILE* file);

}  // namespace tarv
