/*
 * Reads, measures, extends and empties one BLOB value, found by the uuid of its row. Each
 * operation builds its SQL from the names in the BlobAddress and runs it through a BlobStatement,
 * which owns the ODBC handle and binds the uuid as the last parameter. Appending first asks for
 * the present size and then writes piece by piece from there. Nothing here commits or rolls back,
 * so that is left to the caller.
 */
#include "driver/msql/blobs.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/msql/session.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// The most that one update writes: SQL Server's largest VARBINARY that is not max.
constexpr int32_t kChunkSize = 8000;
constexpr int32_t kLargestBlob = INT32_MAX;

/// A statement of one operation, freed at its end whatever happens. It keeps the row's uuid bound, which the
/// statement names in its last parameter.
class BlobStatement {
public:
    BlobStatement(dbs_session& session, const BlobAddress& blob)
        : blob_(blob), uuid_(padded(blob.uuid, kUuidSize, '\0')) {
        allocated_ = msql_alloc_hstmt(msql_session_of(session).connection, statement) == 0;
    }
    // ODBC keeps the addresses of uuid_ and uuid_length_ from the binding until the execution. A
    // copy would own the same handle while the bindings still pointed into the first object.
    BlobStatement(const BlobStatement&) = delete;

    ~BlobStatement() {
        // The destructor also runs on the way out of a failure, and freeing the handle must not
        // replace the error that the caller is about to read.
        const KeepErrno keep;
        msql_free_hstmt(statement);
    }

    bool allocated() const { return allocated_; }
    const char* table() const { return blob_.dd.phys_name.c_str(); }
    const char* column() const { return blob_.column.db_name.c_str(); }
    const char* uuid_column() const { return blob_.dd.uuid->db_name.c_str(); }

    /// Prepares `sql`, whose parameter `uuid_number` is the uuid.
    int prepare(const std::string& sql, SQLUSMALLINT uuid_number) {
        if (!allocated_ || msql_parse(statement, sql) < 0) return -1;
        return msql_odbc_bind_parameter(statement, uuid_number, SQL_BINARY, kUuidSize,
                                        {SQL_C_BINARY, uuid_.data(), kUuidSize, &uuid_length_});
    }

    // Binds the address of `value`, not its content, so the variable must still exist when
    // execute() runs.
    int bind_integer(SQLUSMALLINT number, SQLINTEGER& value) {
        return msql_odbc_bind_parameter(statement, number, SQL_INTEGER, sizeof value,
                                        {SQL_C_LONG, &value, sizeof value, nullptr});
    }

    int execute() {
        int32_t rows = 0;
        return msql_execute(statement, rows);
    }

    MsqlStatement statement;

private:
    const BlobAddress& blob_;
    std::string uuid_;
    SQLLEN uuid_length_ = kUuidSize;
    bool allocated_ = false;
};

/// A row that is not there is no record, whichever call found it.
int blob_result(int result) {
    if (result < 0 && dbs_errno == E_QDM_END_OF_FILE) dbs_errno = E_QDM_NO_RECORD;
    return result;
}

/// The first column of the fetched row, whose length is asked first, so that the target takes only what is there.
int read_value(MsqlStatement& statement, const BlobReadTarget& target, int32_t& size) {
    char probe = 0;
    SQLLEN length = 0;
    // A buffer of size 0 makes the driver report the length without handing over any data, so the
    // second call still starts at the first byte.
    if (msql_get_data(statement, {SQL_C_BINARY, &probe, 0, &length}) < 0) return -1;
    // A NULL value is reported as a negative length and becomes 0. With a limit of 100, a value of
    // 30 bytes gives 30 and one of 250 gives 100. The target is asked for a place even when the
    // size is 0.
    const auto held = static_cast<int32_t>(std::clamp<SQLLEN>(length, 0, target.limit));
    char* data = target.place(held);
    if (held > 0 && msql_get_data(statement, {SQL_C_BINARY, data, held, &length}) < 0) return -1;
    size = held;
    return 0;
}

int append_chunk(dbs_session& session, const BlobAddress& blob, std::string_view chunk, SQLINTEGER offset) {
    BlobStatement statement(session, blob);
    // Binding comes before the preparation here: on a handle that was never allocated it would report its own error.
    if (!statement.allocated()) return -1;
    // .WRITE takes the data, an offset and the number of bytes to replace. The offset is the
    // present end of the value, where there is nothing to replace, so the chunk is appended.
    const std::string sql = formatted("update %s set %s .WRITE (?, ?, ?) where %s = ?", statement.table(),
                                      statement.column(), statement.uuid_column());
    dbs_log_trace("\nwriting BLOB from offset %d for %d bytes (sql: '%s')", offset, static_cast<int>(chunk.size()),
                  sql.c_str());
    SQLINTEGER length = static_cast<SQLINTEGER>(chunk.size());
    SQLLEN data_length = length;
    // An input buffer, which the driver only reads.
    const MsqlBuffer data{SQL_C_BINARY, const_cast<char*>(chunk.data()), data_length, &data_length};
    if (msql_odbc_bind_parameter(statement.statement, 1, SQL_VARBINARY, chunk.size(), data) < 0 ||
        statement.bind_integer(2, offset) < 0 || statement.bind_integer(3, length) < 0 ||
        statement.prepare(sql, 4) < 0) {
        return -1;
    }
    int32_t rows = 0;
    const int result = msql_execute(statement.statement, rows);
    dbs_log_trace("\nmsql_multi_execute: rows_done %d ret = %d", rows, result);
    return result;
}

}  // namespace

int msql_blob_read(dbs_session& session, const BlobAddress& blob, int32_t offset, const BlobReadTarget& target,
                   int32_t& size) {
    size = 0;
    dbs_log_trace("\nmsql_blob_read(offset %d num_bytes %d)", offset, target.limit);
    BlobStatement statement(session, blob);
    const std::string sql = formatted("select substring(%s, ?, ?) from %s where %s = ?", statement.column(),
                                      statement.table(), statement.uuid_column());
    SQLINTEGER start = offset, count = target.limit;
    // prepare() comes first because it also fails when the handle was not allocated, which keeps
    // the bindings from being tried on it.
    if (statement.prepare(sql, 3) < 0 || statement.bind_integer(1, start) < 0 || statement.bind_integer(2, count) < 0 ||
        statement.execute() < 0 || msql_fetch(statement.statement) < 0) {
        return blob_result(-1);
    }
    return blob_result(read_value(statement.statement, target, size));
}

int msql_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size) {
    dbs_log_trace("\nmsql_blob_size()");
    BlobStatement statement(session, blob);
    const std::string sql = formatted("select DATALENGTH(%s) from %s where %s = ?", statement.column(),
                                      statement.table(), statement.uuid_column());
    SQLINTEGER length = 0;
    SQLLEN indicator = 0;
    if (statement.prepare(sql, 1) < 0 ||
        msql_odbc_bind_col(statement.statement, 1, {SQL_C_LONG, &length, sizeof length, &indicator}) < 0 ||
        statement.execute() < 0 || msql_fetch(statement.statement) < 0) {
        return blob_result(-1);
    }
    // DATALENGTH of a NULL value is itself NULL and leaves `length` without a meaning, so the
    // indicator decides. A NULL BLOB thus counts as empty.
    size = indicator == SQL_NULL_DATA ? 0 : length;
    return 0;
}

int msql_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) {
    dbs_log_trace("\nmsql_blob_append(col '%s.%s', uuid '%.*s', size %d)", blob.dd.phys_name.c_str(),
                  blob.column.db_name.c_str(), static_cast<int>(blob.uuid.size()), blob.uuid.data(),
                  static_cast<int>(data.size()));
    int32_t length = 0;
    if (msql_blob_size(session, blob, length) < 0) return -1;
    // The sum is taken in 64 bits, as it could overflow 32. With 2147483000 bytes held and 1000 to
    // add it is 2147484000, above the limit of 2147483647, and the call fails before anything is
    // written.
    if (int64_t{length} + std::ssize(data) > kLargestBlob) {
        msql_mesg_begin("BLOB");
        dbs_mesg_printf("\nAppending %zu bytes to the %d of BLOB %s.%s would pass its largest size, %d bytes.",
                        data.size(), length, blob.dd.phys_name.c_str(), blob.column.db_name.c_str(), kLargestBlob);
        dbs_errno = E_QDM_OUT_OF_RANGE;
        return msql_fail();
    }
    // For 20000 bytes added to a BLOB of 100, the chunks are 8000, 8000 and 4000 bytes at offsets
    // 100, 8100 and 16100. If one fails, those before it stay written until the caller rolls back.
    // Empty data writes nothing, though the row must still exist for the size query above.
    for (size_t written = 0; written < data.size();) {
        const std::string_view chunk = data.substr(written, kChunkSize);
        if (append_chunk(session, blob, chunk, static_cast<SQLINTEGER>(length + written)) < 0) return blob_result(-1);
        written += chunk.size();
    }
    return 0;
}

int msql_blob_clear(dbs_session& session, const BlobAddress& blob) {
    dbs_log_trace("\nmsql_blob_clear()");
    BlobStatement statement(session, blob);
    // The value becomes 0x, empty but not NULL, because SQL Server does not accept .WRITE on a
    // NULL column and a later append would fail.
    const std::string sql =
        formatted("update %s set %s = 0x where %s = ?", statement.table(), statement.column(), statement.uuid_column());
    return blob_result(statement.prepare(sql, 1) < 0 ? -1 : statement.execute());
}

}  // namespace tarv::driver
