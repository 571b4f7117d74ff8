/*
 * Appends to, clears, measures and reads one BLOB value, found by table, column and the uuid of
 * its row. Each operation builds a BlobStatement, which binds the uuid, brackets the work in the
 * replayable trace and, when it ends, frees its handle and translates a missing row into its own
 * error. Appended data is handed over while the statement executes; reading fetches a locator and
 * then pulls the bytes in chunks through a second statement. The SQL takes its names from the
 * dictionary, while the uuid and data go in as parameters. No operation here calls db2_end_tran.
 */
#include "driver/db2/blobs.h"

#include <algorithm>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/trace.h"
#include "driver/db2/session.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

// Upper bound in bytes for one SQLGetSubString call; read_chunks splits longer reads.
constexpr int32_t kChunkSize = 32000;

/// A statement of these operations is freed without a look at the result, as its work is done or given up; `note`
/// follows its line in the replayable trace.
void release(db2_statement& statement, const char* note = "") {
    // Without a connection there is nothing left to free the handle through, so it is left alone.
    if (!statement.handle || !statement.connection.is_connected()) return;
    // The handle is taken out of the object before it is freed, so a second release finds nullptr
    // and does nothing.
    const SQLHANDLE handle = std::exchange(statement.handle, nullptr);
    db2_cli.SQLFreeHandle(SQL_HANDLE_STMT, handle);
    if (db2_trace_on()) {
        db2_trace_printf("SQLFreeHandle( SQL_HANDLE_STMT, %s );%s",
                         db2_trace_free_var(kStatementVariable, handle).c_str(), note);
    }
}

/// A statement that an operation uses beside its own, released as above when it ends.
class HelperStatement : public db2_statement {
public:
    HelperStatement(db2_connection& connection, const char* note) : db2_statement(connection), note_(note) {}
    HelperStatement(const HelperStatement&) = delete;
    ~HelperStatement() { release(*this, note_); }

private:
    const char* note_;
};

/// The statement of one operation, whose last parameter is the row's uuid.
class BlobStatement : public db2_statement {
public:
    /// `start` and `end` are the operation's lines in the replayable trace.
    BlobStatement(dbs_session& session, const BlobAddress& blob, const char* start, const char* end)
        : db2_statement(db2_session_of(session).connection),
          uuid(padded(blob.uuid, kUuidSize, '\0')),
          blob_(blob),
          end_(end) {
        db2_trace_printf("%s", start);
    }

    ~BlobStatement() {
        // This runs after the operation has worked out its result, so callers see the negative
        // result together with the error for a missing row. It must stay ahead of the release,
        // while dbs_errno still belongs to the operation.
        if (dbs_errno == E_QDM_END_OF_FILE) dbs_errno = E_QDM_NO_RECORD;
        release(*this);
        db2_trace_printf("%s", end_);
    }

    const char* table() const { return blob_.dd.phys_name.c_str(); }
    const char* column() const { return blob_.column.db_name.c_str(); }
    const char* uuid_column() const { return blob_.dd.uuid->db_name.c_str(); }
    const char* blob_name() const { return blob_.column.name.c_str(); }
    std::string uuid_text() const { return hex_encode(uuid); }

    int prepare(const std::string& sql, int uuid_parameter) {
        // `uuid_parameter` counts from 1 and is the place of the uuid's marker in the SQL: 2 for
        // an append, where the data comes first, and 1 elsewhere. The library keeps the addresses
        // of `uuid` and `length_`, so this object must stay where it is until the statement has
        // run.
        if (db2_alloc_hstmt(*this, CursorHold::kOn) < 0 || db2_prepare(*this, sql) < 0) return -1;
        if (db2_bind_parameter(*this, uuid_parameter, SQL_BINARY, {SQL_C_BINARY, uuid.data(), kUuidSize, &length_}) <
            0) {
            return -1;
        }
        if (db2_trace_on()) {
            db2_trace_printf("memcpy(%s,%s,%d);", db2_trace_var(kDataVariable, uuid.data()).c_str(),
                             db2_trace_hex_literal(uuid).c_str(), kUuidSize);
            db2_trace_printf("%s = %d;", db2_trace_var(kLengthVariable, &length_).c_str(), length_);
        }
        return 0;
    }

    /// Reads one value of the row into `value`.
    int select(const std::string& sql, SQLSMALLINT c_type, SQLINTEGER& value) {
        // The column is bound after execution and before the fetch, which is what writes `value`.
        // Until then `value` is unchanged, and it must outlive the fetch.
        if (prepare(sql, 1) < 0 || db2_execute(*this) < 0) return -1;
        return db2_bind_col(*this, 1, {c_type, &value, sizeof value}) < 0 ? -1 : db2_fetch(*this);
    }

    std::string uuid;  // bound, so the library may read it until the statement ends

private:
    const BlobAddress& blob_;
    const char* end_;
    SQLINTEGER length_ = kUuidSize;
};

SQLRETURN param_data(db2_statement& statement) {
    SQLPOINTER token = nullptr;
    const SQLRETURN returned = db2_cli.SQLParamData(statement.handle, &token);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kDataVariable, &token);
        db2_trace_printf("SQLPOINTER %s;", name.c_str());
        db2_trace_call(returned, "SQLParamData( %s, &%s)", db2_trace_var(statement).c_str(), name.c_str());
    }
    // The return code is left to the caller, because SQL_NEED_DATA is the normal answer to the
    // first call and only the second one tells how the statement ended.
    return returned;
}

int put_data(db2_statement& statement, std::string_view data) {
    const auto size = static_cast<SQLINTEGER>(data.size());
    // An empty view may hold a null pointer; the library gets a real address with length 0
    // instead.
    const char* bytes = data.empty() ? "" : data.data();
    const SQLRETURN returned = db2_cli.SQLPutData(statement.handle, bytes, size);
    if (db2_trace_on()) {
        const std::string name = db2_trace_new_var(kDataVariable, bytes);
        db2_trace_printf("char %s[%d];", name.c_str(), size);
        db2_trace_printf("memcpy(&%s,%s,%d);", name.c_str(), db2_trace_hex_literal(data).c_str(), size);
        db2_trace_call(returned, "SQLPutData( %s, %s, %d )", db2_trace_var(statement).c_str(), name.c_str(), size);
    }
    return db2_check(statement, db2_cli_call::kPutData, returned);
}

int execute_with_data(db2_statement& statement, std::string_view data) {
    const SQLRETURN returned = db2_cli.SQLExecute(statement.handle);
    if (db2_trace_on()) db2_trace_call(returned, "SQLExecute( %s )", db2_trace_var(statement).c_str());
    if (returned != SQL_NEED_DATA) {
        // An execution that does not ask for the data has not stored them.
        return db2_check(statement, db2_cli_call::kExecute, returned) < 0 ? -1 : dbs_fail(E_QDM_BAD_BLOB);
    }
    // The first call makes the data parameter current, put_data sends its bytes in one piece, and
    // the second call says that they are complete, which lets DB2 finish the statement. The token
    // is not looked at, as only one parameter waits for data.
    param_data(statement);
    if (put_data(statement, data) < 0) return -1;
    return db2_check(statement, db2_cli_call::kParamData, param_data(statement));
}

// `locator` is a reference because the trace finds its variable by address; a copy would have an
// address that the trace does not know.
int length_of(db2_statement& statement, const SQLINTEGER& locator, SQLINTEGER& length) {
    SQLINTEGER indicator = 0;
    const SQLRETURN returned = db2_cli.SQLGetLength(statement.handle, SQL_C_BLOB_LOCATOR, locator, &length, &indicator);
    if (db2_check(statement, db2_cli_call::kGetLength, returned) < 0) return -1;
    dbs_log_trace("\ndb2_blob_read: SQLGetLength() total_length %d", length);
    if (db2_trace_on()) {
        const std::string total = db2_trace_new_var(kLengthVariable, &length);
        const std::string null = db2_trace_new_var(kLengthVariable, &indicator);
        db2_trace_printf("SQLINTEGER %s, %s;", total.c_str(), null.c_str());
        db2_trace_call(returned, "SQLGetLength(%s, SQL_C_BLOB_LOCATOR, *((SQLINTEGER *)%s), &%s, &%s)",
                       db2_trace_var(statement).c_str(), db2_trace_var(kDataVariable, &locator).c_str(), total.c_str(),
                       null.c_str());
        db2_trace_printf("M_EXPECT_EQUALS(%d, %s, STR, \"\");", length, total.c_str());
    }
    return 0;
}

int read_chunks(db2_statement& statement, SQLINTEGER locator, int32_t position, char* data, int32_t size) {
    dbs_log_trace("\ndb2_blob_read: Loop to simulate a SQLGetSubString(offset %d nbytes %d) using chunks of %d bytes",
                  position, size, kChunkSize);
    for (int32_t done = 0; done < size;) {
        // Offsets into a BLOB start at 1. Reading 70000 bytes from position 1 takes three calls:
        // 32000 at 1, 32000 at 32001 and 6000 at 64001. The range must lie within the value, which
        // db2_blob_read ensures by clamping the size.
        const int32_t chunk = std::min(size - done, kChunkSize);
        dbs_log_trace("\ndb2_blob_read: SQLGetSubString(offset %d nbytes %d)", position + done, chunk);
        SQLINTEGER length = 0, indicator = 0;
        const SQLRETURN returned =
            db2_cli.SQLGetSubString(statement.handle, SQL_C_BLOB_LOCATOR, locator, position + done, chunk, SQL_C_BINARY,
                                    data + done, chunk, &length, &indicator);
        if (db2_check(statement, db2_cli_call::kGetSubString, returned) < 0) return -1;
        done += chunk;
    }
    return 0;
}

/// A locator that stays goes with the transaction, so a failure is only logged.
void free_locator(db2_connection& connection, SQLINTEGER& locator) {
    // Declared before the statement, so it is destroyed after it and also covers the statement's
    // release. The read has already succeeded by now, and nothing here may change its error state.
    const KeepErrno keep;
    HelperStatement statement(connection, " /* hstmtLocFree */");
    if (db2_alloc_hstmt(statement, CursorHold::kOn) < 0) return;
    const SQLRETURN returned =
        db2_cli.SQLSetParam(statement.handle, 1, SQL_C_BLOB_LOCATOR, SQL_BLOB_LOCATOR, 0, 0, &locator, nullptr);
    if (db2_trace_on()) {
        db2_trace_call(returned, "SQLSetParam( %s, 1, SQL_C_BLOB_LOCATOR, SQL_BLOB_LOCATOR, 0, 0, &%s, NULL)",
                       db2_trace_var(statement).c_str(), db2_trace_var(kDataVariable, &locator).c_str());
    }
    if (db2_check(statement, db2_cli_call::kParamData, returned) < 0) return;
    if (db2_exec_direct(statement, "FREE LOCATOR ?") == 0) {
        dbs_log_trace("\nGOOD: 'FREE LOCATOR ?' statement was successful\n");
    } else {
        dbs_log_trace("\nERROR: 'FREE LOCATOR ?' failed. sql_state '%s' sql_mess '%s'\n",
                      db2_last_error().sqlstate.c_str(), db2_last_error().text.c_str());
    }
}

}  // namespace

int db2_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) {
    // An arbitrary mark that SQLParamData hands back to name the waiting parameter. It takes the
    // place of a data address and is not one.
    constexpr int32_t kToken = 42;
    BlobStatement statement(session, blob, "\n   /* start db2_blob_append() */", "/* end db2_blob_append() */\n");
    // DB2 does the joining, so the bytes already stored are not fetched and sent back.
    const std::string sql = formatted("update %s set %s = concat(%s,?) where %s = ?", statement.table(),
                                      statement.column(), statement.column(), statement.uuid_column());
    dbs_log_trace("\ndb2_blob_append: sql '%s', uuid '%s' blob column '%s' nbytes %d", sql.c_str(),
                  statement.uuid_text().c_str(), statement.blob_name(), static_cast<int>(data.size()));
    if (statement.prepare(sql, 2) < 0) return -1;
    // This length tells the library to ask for the value during execution. The library reads it
    // when the statement executes, so it must live until then.
    SQLINTEGER later = SQL_DATA_AT_EXEC;
    if (db2_bind_parameter(statement, 1, SQL_BLOB, {SQL_C_BINARY, as_attribute_value(kToken), 0, &later}) < 0)
        return -1;
    if (db2_trace_on()) db2_trace_printf("%s = %d;", db2_trace_var(kLengthVariable, &later).c_str(), later);
    return execute_with_data(statement, data);
}

int db2_blob_clear(dbs_session& session, const BlobAddress& blob) {
    BlobStatement statement(session, blob, "\n   /* start db2_blob_clear() */", "/* end db2_blob_clear() */\n");
    // The column gets an empty value and not NULL: concat with NULL gives NULL, so a later append
    // would lose its data.
    const std::string sql = formatted("update %s set %s = blob(x'') where %s = ?", statement.table(),
                                      statement.column(), statement.uuid_column());
    dbs_log_trace("\ndb2_blob_clear: sql '%s', uuid '%s' blob column '%s'", sql.c_str(), statement.uuid_text().c_str(),
                  statement.blob_name());
    return statement.prepare(sql, 1) < 0 ? -1 : db2_execute(statement);
}

int db2_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size) {
    BlobStatement statement(session, blob, "\n   /* start db2_blob_size() */", "/* end db2_blob_size() */\n");
    // The server computes the length, so no BLOB content is transferred.
    const std::string sql = formatted("select length(%s) from %s where %s = ?", statement.column(), statement.table(),
                                      statement.uuid_column());
    dbs_log_trace("\ndb2_blob_size: sql '%s', uuid '%s' blob column '%s'", sql.c_str(), statement.uuid_text().c_str(),
                  statement.blob_name());
    return statement.select(sql, SQL_C_LONG, size);
}

int db2_blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size) {
    // Set first, so that a failed read reports no bytes. The real count is stored only after the
    // chunks have arrived.
    size = 0;
    BlobStatement statement(session, blob, "\n   /* start db2_blob_read() */", "/* end db2_blob_read() */\n");
    const std::string sql =
        formatted("select %s from %s where %s = ?", statement.column(), statement.table(), statement.uuid_column());
    dbs_log_trace("\ndb2_blob_read: sql '%s', uuid '%s' blob column '%s', offset %d nbytes %d", sql.c_str(),
                  statement.uuid_text().c_str(), statement.blob_name(), position, target.limit);
    SQLINTEGER locator = 0, length = 0;
    if (statement.select(sql, SQL_C_BLOB_LOCATOR, locator) < 0) return -1;

    // The locator calls need a statement handle with nothing prepared on it, and the first one
    // still holds the query.
    HelperStatement reader(statement.connection, " /* dummy */");
    if (db2_alloc_hstmt(reader, CursorHold::kOn) < 0 || length_of(reader, locator, length) < 0) return -1;
    // Counts the bytes from `position` to the end, at most `limit`. With a length of 100, position
    // 91 and limit 50, 100 - 91 + 1 leaves 10; position 101 or beyond gives 0, and no chunk is
    // read. The 64-bit sum keeps the + 1 from overflowing, and `limit` must not be negative.
    const auto held = static_cast<int32_t>(std::clamp<int64_t>(int64_t{length} - position + 1, 0, target.limit));
    if (read_chunks(reader, locator, position, target.place(held), held) < 0) return -1;
    size = held;
    // Freed now because a locator otherwise lasts as long as the transaction, and many reads in
    // one transaction would pile them up.
    free_locator(statement.connection, locator);
    return 0;
}

}  // namespace tarv::driver
