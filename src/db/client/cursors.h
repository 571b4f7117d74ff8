// Opening and closing cursors. Callers hold the cursor on a table's first server; its copies go with it.
#pragma once

#include <span>
#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Opens a cursor in a logical company on every server that holds the table, attaching servers as needed. Null with
/// the reason. A cursor that is pending for the same table and company is taken up again.
DbResult<dbc_cursor*> qdm_open_internal(const qpd_table& table, Compnr compnr, dbc_transaction& transaction);

/// A cursor whose table has buffered rows stays pending until they are flushed. The caller must not use it again.
DbStatus qdm_close(dbc_cursor& cursor);
/// Destroys a cursor, active or pending, with all its copies.
void c_free_cursor(dbc_cursor& cursor);

/// The copy through which rows are read by key, of a cursor's copies on the table's servers in order: the first
/// server's, unless it is not marked for reading and another is; without a mark, the one whose server definition has
/// the smallest word, the earlier of equals.
dbc_cursor& c_reading_copy(std::span<dbc_cursor> copies);

/// Fails with E_QDM_BAD_COMPNR unless the cursor's physical company is one that can exist.
DbStatus c_check_cursor_compnr(const dbc_cursor& cursor);

}  // namespace tarv
