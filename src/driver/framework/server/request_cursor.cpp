/*
 * Wraps dbs_lookup_table for the request handlers, sorting its failures: a missing dictionary is
 * listed for the client, a missing table passes without a log line, and others are logged with
 * table, company and session.
 */
#include "driver/framework/server/request_cursor.h"

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/server/session.h"
#include "env/log/log.h"

namespace tarv::driver {

DbResult<dbs_cursor*> dbs_attach_cursor(dbs_session& session, const TableName& table, int compnr, CursorUse use,
                                        MissingDictionaries& missing, const char* executor) {
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nIn dbs_attach_cursor ");
    const DbResult<dbs_cursor*> cursor = dbs_lookup_table(session, table, compnr, use);
    if (cursor) {
        if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nCursor attached : cursor_id %d.", (*cursor)->id);
        return cursor;
    }
    if (cursor.error() == E_QDM_NO_DD) {
        missing = {{table, static_cast<Compnr>(compnr)}};
    } else if (cursor.error() != E_QDM_NO_TABLE) {
        log_mesg("Attach cursor", 0, "Attach cursor for %s%03d failed s_id %d (e=%d)", table.c_str(), compnr,
                 session.id, cursor.error());
    }
    // A failure must carry a number, or the caller would send the client an error 0 that reads as
    // success; E_QDM_BAD_CURSOR stands in for it.
    if (cursor.error() == 0) {
        log_mesg(executor, 0, "E_QDM_BAD_CURSOR set on %s%03d", table.c_str(), compnr);
        return DbFailure{E_QDM_BAD_CURSOR};
    }
    return cursor;
}

}  // namespace tarv::driver
