// Which columns of a table are audited, in which order, and which go into every update image.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/audit/audit_table.h"

namespace tarv::driver {

struct dbs_dd;
struct dbs_column;

/// The audited columns and the audit row length, without building anything.
struct AuditCount {
    int32_t columns = 0;
    int32_t row_length = 0;
};
AuditCount get_tbl_audit_info(const dbs_dd& dd);

/// The table's description, or null when it has no audited column; `dbs_errno` says why it was refused (0: not
/// audited). Checks the trail's directory, and makes it when it is missing.
std::unique_ptr<AuditDd> audit_handle_ddinfo(const dbs_dd& dd, int32_t& error);

/// The database size of a column in an image: 10 more for each language of a multi-language column.
int32_t audit_db_size(const dbs_column& column);

}  // namespace tarv::driver
