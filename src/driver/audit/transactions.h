// The images of a session's transaction, table by table, and the commit that writes them into the trails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/audit/audit_table.h"

namespace tarv::driver {

struct dbs_cursor;
struct dbs_session;

enum class RowImage { kDelete, kInsert, kUpdate };

/// The images of a row, and of a table action (letters C, L and R), in the trail's form. An update that changed no
/// audited column has none: an empty result.
std::string make_row_image(const AuditDd& dd, RowImage kind, std::string_view row, int32_t number);
std::string make_table_action_image(char letter, int32_t number);

/// The overflow file of a session: chunks of full buffers, while its transaction lasts.
struct AuditSession : LayerData {
    platform::Descriptor overflow;
    int64_t next_chunk = 0;
};

/// Adds an image to the table's buffer, spilling a full one to the session's overflow file. 0, or -1 with
/// `dbs_errno` set.
int add_image(dbs_session& session, const AuditDd& dd, AuditTable& table, std::string_view image);

/// Writes every table's transaction; on a failure voids those written and reports 254. Releases the locks and empties
/// the buffers either way. 0 or -1.
int commit_session(dbs_session& session);
void abort_session(dbs_session& session);

}  // namespace tarv::driver
