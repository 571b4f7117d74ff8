/*
 * Runs SQL through OCI, from the bare statement handle up to one-call execution. A statement
 * passes through open, parse, bind, define, execute, fetch and close in that order, with its
 * handle in ora_statement and its connection in ora_session. Calls that need an error handle share
 * the environment's, and ora_error turns their failures into the number returned. Execute and
 * fetch can arm the time-out thread, and tell a call that it broke from an ordinary failure. The
 * exec functions at the end wrap open, parse, execute and close for a statement without binds or
 * results.
 */
#include "driver/oracle/statements.h"

#include <string>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/common/resources.h"
#include "driver/oracle/errors.h"
#include "driver/oracle/fatal_sql.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/timeout_thread.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace oci;

// Drops the kOraNational bit (0x1000) before a type reaches OCI. For example kOraNationalText is
// 0x1060, SQLT_AFC being 96, and the mask gives back 0x0060.
constexpr uint16_t kTypeMask = 0x0FFF;

/// Every define names this area for its indicators, which nobody reads: NULL shows in the column codes.
int16_t* shared_indicators() {
    // An array fetch writes one indicator per row from the start of the area, so there is room for
    // fetches of up to 1000 rows; a larger batch needs a larger area. The defines overwrite one
    // another's values here, which rules out reading an indicator after a fetch.
    static int16_t area[1000];
    return area;
}

OCIError* error_handle() {
    return ora_env().error;
}

bool succeeded(int32_t status) {
    return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
}

// For a query OCI counts the rows fetched since the execute, for DML the rows that the execute
// processed.
int32_t row_count(ora_statement& statement) {
    uint32_t count = 0;
    oci_calls.OCIAttrGet(statement.handle, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, error_handle());
    return static_cast<int32_t>(count);
}

/// Arms the time-out thread; false with `dbs_errno` 525 when it cannot run.
bool arm(ora_session& session, int32_t timeout) {
    if (timeout == 0 || ora_timeout_arm(session, timeout)) return true;
    dbs_errno = E_QDM_NO_RESOURCE;
    dbs_mesg_open("Timeout thread");
    dbs_mesg_printf("\nThe statement time-out thread could not be started.");
    dbs_mesg_flush();
    return false;
}

// Makes OCI treat the buffer as UTF-16 and the database side as NCHAR text. The attributes belong
// to the handle that the bind or define call returned, so this has to follow that call.
void set_national(void* handle, uint32_t type) {
    uint16_t charset = OCI_UTF16ID;
    uint8_t form = SQLCS_NCHAR;
    if (type == OCI_HTYPE_BIND) {
        oci_calls.OCIAttrSet(handle, type, &form, 0, OCI_ATTR_CHARSET_FORM, error_handle());
        oci_calls.OCIAttrSet(handle, type, &charset, 0, OCI_ATTR_CHARSET_ID, error_handle());
    } else {
        oci_calls.OCIAttrSet(handle, type, &charset, 0, OCI_ATTR_CHARSET_ID, error_handle());
        oci_calls.OCIAttrSet(handle, type, &form, 0, OCI_ATTR_CHARSET_FORM, error_handle());
    }
}

}  // namespace

int32_t ora_open_cursor(ora_statement& statement, ora_session& session) {
    dbs_log_trace("\nora_open_cursor %p", static_cast<void*>(&statement));
    const MeasuredCall measured(StatKind::kOpen);
    void* handle = nullptr;
    const int32_t status = oci_calls.OCIHandleAlloc(ora_env().env, &handle, OCI_HTYPE_STMT, 0, nullptr);
    if (status == OCI_SUCCESS) {
        statement.handle = static_cast<OCIStmt*>(handle);
        return 0;
    }
    statement.handle = nullptr;
    const int32_t error = ora_error(OraOperation::kOpenCursor, &session);
    if (error == 2000) dbs_mesg_printf("\nCurrent open cursors for this session: %d", session.statements);
    return error;
}

int32_t ora_parse(ora_statement& statement, ora_session& session, std::string_view text,
                  std::optional<std::string_view> shown) {
    const std::string_view traced = shown.value_or(text);
    if (dbs_logging(kDbsLogSql))
        dbs_log_flagged(kDbsLogSql, "\nSQL> ora_parse( \"%.*s\" ) ", static_cast<int>(traced.size()), traced.data());
    dbs_log_trace("\nSQL> ora_parse( %p )", static_cast<void*>(&statement));
    ora_set_last_statement_text(traced);
    const MeasuredCall measured(StatKind::kParse);
    // OCIStmtPrepare works in the client: a syntax error or an unknown table shows up at the
    // execute, not here. The text must stay in place and unchanged until the statement has been
    // executed and fetched.
    const int32_t status =
        oci_calls.OCIStmtPrepare(statement.handle, error_handle(), reinterpret_cast<const OraText*>(text.data()),
                                 static_cast<uint32_t>(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (!succeeded(status)) return ora_error(OraOperation::kParse, &session);
    statement.is_query = starts_with_ignoring_case(text, "select") || starts_with_ignoring_case(text, "with");
    dbs_log_trace("\nora_parse( %p ) done", static_cast<void*>(&statement));
    return 0;
}

// OCI notes the addresses and reads them at the execute, so the value, indicator and length areas
// must outlive this call. `size` is the room of one element, by which OCI steps through the values
// when several rows are executed.
int32_t ora_bind(ora_statement& statement, ora_session& session, int number, void* address, int32_t size, uint16_t type,
                 bool b_names, int16_t* indicators, uint16_t* lengths) {
    dbs_log_trace("\nora_bind   %p : nr %d, addr %p, size %d, ext_type %d, mode %d, indp %p lenp %p",
                  static_cast<void*>(&statement), number, address, size, type, b_names ? 1 : 0,
                  static_cast<void*>(indicators), static_cast<void*>(lengths));
    const MeasuredCall measured(StatKind::kBind);
    // Bind 3 is looked up as ":b3" with `b_names` and as ":3" without. The name has to match the
    // marker in the parsed text, or the bind fails.
    const std::string name = b_names ? formatted(":%c%d", 'b', number) : formatted(":%d", number);
    OCIBind* bind = nullptr;
    const int32_t status = oci_calls.OCIBindByName(
        statement.handle, &bind, error_handle(), reinterpret_cast<const OraText*>(name.data()),
        static_cast<int32_t>(name.size()), address, size, static_cast<uint16_t>(type & kTypeMask), indicators, lengths,
        nullptr, 0, nullptr, OCI_DEFAULT);
    if (!succeeded(status)) {
        const int32_t error = ora_error(OraOperation::kBind, &session);
        dbs_mesg_printf("\nCursor %p, nr %d, addr %p, size %d, ext_type %d, mode %d ", static_cast<void*>(&statement),
                        number, address, size, type, b_names ? 1 : 0);
        return error;
    }
    if (type & kOraNational) {
        set_national(bind, OCI_HTYPE_BIND);
        dbs_log_trace("\nora_bind   %p : OCI_ATTR_CHARSET_ID %d, OCI_ATTR_CHARSET_FORM %d",
                      static_cast<void*>(&statement), OCI_UTF16ID, SQLCS_NCHAR);
    }
    return 0;
}

// Positions start at 1. The fetch, not this call, fills the value, length and code areas, so they
// must stay valid until the last fetch and hold as many elements as a fetch asks for rows.
int32_t ora_define(ora_statement& statement, ora_session& session, int position, void* address, int32_t size,
                   uint16_t type, uint16_t* lengths, uint16_t* codes) {
    dbs_log_trace("\nora_define %p : nr %d, addr %p, size %d, ext_type %d, lenp %p, rcode %p",
                  static_cast<void*>(&statement), position, address, size, type, static_cast<void*>(lengths),
                  static_cast<void*>(codes));
    const MeasuredCall measured(StatKind::kDefine);
    OCIDefine* define = nullptr;
    const int32_t status = oci_calls.OCIDefineByPos(
        statement.handle, &define, error_handle(), static_cast<uint32_t>(position), address, size,
        static_cast<uint16_t>(type & kTypeMask), shared_indicators(), lengths, codes, OCI_DEFAULT);
    if (!succeeded(status)) {
        const int32_t error = ora_error(OraOperation::kDefine, &session);
        dbs_mesg_printf("\nCursor %p, nr %d, addr %p, size %d, ext_type %d, lenp %p, rcode %p.",
                        static_cast<void*>(&statement), position, address, size, type, static_cast<void*>(lengths),
                        static_cast<void*>(codes));
        return error;
    }
    if (type & kOraNational) {
        set_national(define, OCI_HTYPE_DEFINE);
        dbs_log_trace("\nora_define %p : OCI_ATTR_CHARSET_ID %d, OCI_ATTR_CHARSET_FORM %d",
                      static_cast<void*>(&statement), OCI_UTF16ID, SQLCS_NCHAR);
    }
    return 0;
}

// OCI_DEFAULT does not commit, so DML stays pending until the caller commits. With 0 iterations a
// query is executed without fetching, which leaves its rows to `ora_multi_fetch`.
int32_t ora_multi_execute(ora_statement& statement, ora_session& session, int32_t timeout, int32_t interrupted,
                          uint32_t iterations, uint32_t offset, int32_t& rows) {
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nSQL> ora_multi_execute( %p ) do %u", static_cast<void*>(&statement), iterations);
        if (offset != 0) dbs_log_trace(", offset %u", offset);
        if (timeout != 0) dbs_log_trace(", timeout %d", timeout);
    }
    const MeasuredCall measured(StatKind::kExecute);
    if (!arm(session, timeout)) return dbs_errno;
    int32_t prefetch = ora_resources().tarv_oracle_prefetch;
    dbs_log_trace(", prefetch %d", prefetch);
    // OCI prefetches one row unless told otherwise, so the attribute is set just for other values;
    // 0 turns prefetching by rows off.
    if (prefetch != 1) {
        uint32_t rows_ahead = static_cast<uint32_t>(prefetch);
        oci_calls.OCIAttrSet(statement.handle, OCI_HTYPE_STMT, &rows_ahead, 0, OCI_ATTR_PREFETCH_ROWS, error_handle());
    }
    const int32_t status = oci_calls.OCIStmtExecute(session.service, statement.handle, error_handle(), iterations,
                                                    offset, nullptr, nullptr, OCI_DEFAULT);
    dbs_log_trace(" --> oci_ret %d ", status);
    int32_t result = 0;
    if (!succeeded(status)) {
        result = ora_error(OraOperation::kExecute, &session);
        // kOraCancelled means that the time-out has broken the call, so there is nothing left to
        // disarm. What the break means is the caller's choice: a lock that could not be had in
        // `exec_once`, for instance.
        if (result == kOraCancelled) {
            result = interrupted;
        } else if (timeout != 0) {
            ora_timeout_disarm();
        }
    } else if (timeout != 0) {
        ora_timeout_disarm();
    }
    rows = row_count(statement);
    ora_current_service = session.service;
    dbs_log_trace("\nora_multi_execute( %p ) done - rows %d", static_cast<void*>(&statement), rows);
    return result;
}

int32_t ora_multi_fetch(ora_statement& statement, ora_session& session, int32_t timeout, int32_t& rows) {
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nSQL> ora_multi_fetch( %p ) no_rows %d", static_cast<void*>(&statement), rows);
        if (timeout != 0) dbs_log_trace(", timeout %d", timeout);
    }
    const MeasuredCall measured(StatKind::kFetch);
    if (!arm(session, timeout)) return dbs_errno;
    // OCI's count runs on over the whole result, so the rows of this fetch are a difference. After
    // 200 rows, a fetch for 100 that finds 30 more moves the count to 230: `rows` becomes 30 and
    // the result kOraEndOfFetch.
    const int32_t before = row_count(statement);
    const int32_t status =
        oci_calls.OCIStmtFetch(statement.handle, error_handle(), static_cast<uint32_t>(rows), OCI_FETCH_NEXT, 0);
    int32_t result = 0;
    // OCI_NO_DATA can come with a last, short batch, so it is no failure, and callers must use
    // `rows` before they stop at kOraEndOfFetch.
    if (succeeded(status) || status == OCI_NO_DATA) {
        if (timeout != 0) ora_timeout_disarm();
        rows = row_count(statement) - before;
        if (status == OCI_NO_DATA) result = kOraEndOfFetch;
    } else {
        rows = 0;
        result = ora_error(OraOperation::kMultiFetch, &session);
        if (result == kOraCancelled) {
            result = E_QDM_QUERY_TIMEOUT;
        } else if (timeout != 0) {
            ora_timeout_disarm();
        }
    }
    dbs_log_trace("\nora_multi_fetch( %p ) done - rows fetched %d %s", static_cast<void*>(&statement), rows,
                  result == kOraEndOfFetch ? "- End of Fetch" : "");
    return result;
}

int32_t ora_cancel_cursor(ora_statement& statement, ora_session& session) {
    dbs_log_trace("\nSQL> ora_cancel_cursor( %p )", static_cast<void*>(&statement));
    const MeasuredCall measured(StatKind::kBreak);
    if (!statement.is_query) {
        dbs_log_trace(" - not done (no SELECT)");
        return 0;
    }
    // A fetch of 0 rows gives up the open result but keeps the handle, which can be executed
    // again.
    const int32_t status = oci_calls.OCIStmtFetch(statement.handle, error_handle(), 0, OCI_FETCH_NEXT, OCI_DEFAULT);
    if (status == OCI_SUCCESS) return 0;
    if (status == OCI_NO_DATA) return kOraEndOfFetch;
    return ora_error(OraOperation::kCancel, &session);
}

// Accepts a null handle, and clears the handle even when the free fails, so that a second close
// does not free it twice.
int32_t ora_close_cursor(ora_statement& statement, ora_session& session) {
    dbs_log_trace("\nora_close_cursor %p", static_cast<void*>(&statement));
    const MeasuredCall measured(StatKind::kClose);
    int32_t result = 0;
    if (statement.handle && oci_calls.OCIHandleFree(statement.handle, OCI_HTYPE_STMT) != OCI_SUCCESS) {
        result = ora_error(OraOperation::kCloseCursor, &session);
    }
    statement.handle = nullptr;
    return result;
}

namespace {

// Has no binds and no defines, so it suits DDL, DML and PL/SQL blocks but not queries, whose rows
// it could not deliver. DML is left uncommitted.
int32_t exec_once(ora_session& session, std::string_view sql, std::optional<std::string_view> shown, int32_t timeout,
                  int32_t* rows) {
    int32_t ignored = 1;
    int32_t& count = rows ? *rows : ignored;
    count = 1;
    const int32_t limit = dbs_settings().max_sql_buffer;
    // A text of exactly the limit is refused as well: with a limit of 1000, 999 bytes run and 1000
    // do not. A limit of 0 or less turns the test off.
    if (limit > 0 && sql.size() >= static_cast<size_t>(limit)) {
        // A statement is never cut to fit: that would run another one.
        dbs_errno = E_QDM_NO_RESOURCE;
        dbs_mesg_open("Sql buffer");
        dbs_mesg_printf("\nStatement of %zu bytes exceeds max_sql_buffer (%d).", sql.size(), limit);
        dbs_mesg_flush();
        return dbs_errno;
    }
    ora_sql_buffer().assign(sql);
    ora_statement statement;
    dbs_errno = ora_open_cursor(statement, session);
    if (dbs_errno != 0) return dbs_errno;
    int32_t result = dbs_errno = ora_parse(statement, session, ora_sql_buffer(), shown);
    if (result == 0) result = dbs_errno = ora_multi_execute(statement, session, timeout, E_QDM_LOCKED, 1, 0, count);
    // A handle that cannot be freed is reported, but the statement ran: its result stands.
    ora_close_cursor(statement, session);
    // Puts back the statement's own result, as reporting a failed close may have changed
    // `dbs_errno`.
    dbs_errno = result;
    // The secret goes no further than the call.
    if (shown) ora_sql_buffer().assign(ora_sql_buffer().size(), ' ');
    return result;
}

}  // namespace

int32_t ora_exec_immediate(ora_session& session, std::string_view sql, int32_t timeout, int32_t* rows) {
    return exec_once(session, sql, std::nullopt, timeout, rows);
}

int32_t ora_exec_secret(ora_session& session, std::string_view sql, std::string_view shown) {
    return exec_once(session, sql, shown, 0, nullptr);
}

// Callers have to test for non-zero, not for a positive number, because of the -1 for a missing
// session.
int32_t ora_exec_admin(std::string_view sql) {
    ora_session* admin = ora_admin_session();
    if (!admin) return -1;
    return ora_exec_immediate(*admin, sql);
}

}  // namespace tarv::driver
