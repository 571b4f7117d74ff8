// The requests that concern one table. A driver is sent the dictionaries that it lacks, and then asked again.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/blob_locator.h"
#include "db/common/result.h"

namespace tarv {

/// Runs the word of a TableCommand on the cursor's audit copies, the cursor and its mirrors. A command that removes
/// rows first locks all mirrors; a table that cannot be created on all of them is dropped again.
/// `argument` is replaced by the answer's.
DbStatus c_exe_tbl_cntr(dbc_cursor& cursor, uint32_t command, int32_t& argument);

/// Reads or checks the row whose primary key the record in `row` holds, on the server of this very cursor.
/// A row that is read replaces the record; where there is none the error is E_QDM_NO_RECORD.
DbStatus c_exe_row_cntr(dbc_cursor& cursor, ReadKind kind, Row row);

DbStatus c_exe_blob(dbc_session& session, BlobAction action, BlobTransfer& transfer);

/// Asks the driver to change a table to the new version of its dictionary. Gives the driver's verdict.
DbResult<int32_t> c_alter_table(dbc_session& session, std::string_view table, Compnr compnr, AlterTableMode mode);

}  // namespace tarv
