#pragma once

#include "db/protocol/codec.h"
#include "driver/framework/server/table.h"

namespace tarv::driver {

/// A cursor on the table that a request names. When it fails for a missing dictionary, that is listed for the client.
/// `executor` is the log's area word for a failure that left no error number.
DbResult<dbs_cursor*> dbs_attach_cursor(dbs_session& session, const TableName& table, int compnr, CursorUse use,
                                        MissingDictionaries& missing, const char* executor);

}  // namespace tarv::driver
