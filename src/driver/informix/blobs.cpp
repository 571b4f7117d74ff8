/*
 * Reads and changes BLOB columns through smart large objects. A request fetches the row's locator
 * with a prepared select, opens the object it points to, and then writes, truncates, measures or
 * reads it by descriptor. Creation goes the other way: it makes an empty object and hands its
 * locator to the row being inserted. Small guard objects undo the lookup and close the object on
 * each way out, and errors go through fail_with_status, which reads the runtime's latest status
 * and so must be called soon after the failing call.
 */
#include "driver/informix/blobs.h"

#include <cstring>
#include <string>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/server/session.h"
#include "driver/informix/connections.h"
#include "driver/informix/errors.h"
#include "driver/informix/library.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"
#include "driver/informix/values.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Every lookup uses these same two names, so one lookup has to be undone before the next one
// begins.
constexpr const char* kStatement = "s_blob_loc";
constexpr const char* kCursor = "c_blob_loc";

int fail_with_status(const char* operation) {
    const esql::Status& status = *esql_calls.esql_status();
    // A missing row becomes E_QDM_NO_RECORD without an error report; other codes are reported and
    // translated. The result is -1, so callers can return it directly.
    dbs_errno = status.sqlcode == esql::kNotFound ? E_QDM_NO_RECORD : inf_report_error(operation, status);
    return -1;
}

// "Not found" needs its own test because it is not a negative code.
bool failed(int32_t code) {
    return code < 0 || code == esql::kNotFound;
}

/// What the lookup made, undone however it ends.
struct Lookup {
    esql::Descriptor* columns = nullptr;
    // Each flag is set right after its step succeeds, so the destructor undoes what was really
    // made, in reverse: the cursor is closed, then cursor and statement are freed, then the
    // descriptor.
    bool prepared = false, declared = false, open = false;

    ~Lookup() {
        if (open) {
            if (esql::Named* cursor = esql_calls.esql_locate(kCursor, esql::kLocateCursor))
                esql_calls.esql_close(cursor);
        }
        if (declared) {
            if (esql::Named* cursor = esql_calls.esql_locate(kCursor, esql::kLocateToFree))
                esql_calls.esql_free(cursor);
        }
        if (prepared) {
            if (esql::Named* statement = esql_calls.esql_locate(kStatement, esql::kLocateToFree)) {
                esql_calls.esql_free(statement);
            }
        }
        if (columns) esql_calls.esql_free_descriptor(columns);
    }
};

/// Finds the row's locator; 0, or -1 with 111 for no row.
int find_locator(dbs_session& session, const BlobAddress& blob, esql::LargeObjectLocator& locator) {
    dbs_log_trace("\ninf_blob_open");
    // The session's own connection must be current before anything is prepared, since statements
    // and cursors belong to the connection on which they were made.
    if (inf_use_session_connection(static_cast<inf_session&>(*session.layer_data)) < 0) return -1;
    // Rows are addressed by the uuid column, so a table without one cannot be searched, and this
    // ends before anything is prepared.
    if (!blob.dd.uuid) return dbs_internal_error(Condition::kIllegal, {blob.dd.phys_name});
    const std::string sql = formatted("select %s from %s where %s = ?", blob.column.db_name.c_str(),
                                      blob.dd.phys_name.c_str(), blob.dd.uuid->db_name.c_str());
    dbs_log_trace("\ninf_blob_open: prepare '%s'", sql.c_str());
    Lookup lookup;
    if (failed(esql_calls.esql_prepare(kStatement, sql.c_str()))) return fail_with_status("PREPARE_STMT");
    lookup.prepared = true;
    dbs_log_trace("\ninf_blob_open: declare/open cursor");
    esql::Named* cursor = esql_calls.esql_locate(kCursor, esql::kLocateNewCursor);
    // The statement is looked up only if the cursor was found, so the one test for a null
    // statement below covers both.
    esql::Named* statement = cursor ? esql_calls.esql_locate(kStatement, esql::kLocateDeclaredStatement) : nullptr;
    if (!statement || failed(esql_calls.esql_declare(cursor, kCursor, statement, 0))) {
        return fail_with_status("PREPARE_STMT");
    }
    lookup.declared = true;
    // The key is sent as encoded text with its terminating zero, which the length includes: 32
    // characters are passed as 33. The string has to live until the cursor has been opened with
    // it.
    std::string key = inf_raw_encode(blob.uuid);
    int16_t key_indicator = 0;
    esql::DescriptorEntry key_entry{
        esql::kHostText, static_cast<int32_t>(key.size() + 1), key.data(), &key_indicator, nullptr, {}};
    const esql::Descriptor input{1, &key_entry, {}};
    cursor = esql_calls.esql_locate(kCursor, esql::kLocateCursor);
    if (!cursor || failed(esql_calls.esql_open(cursor, &input, 1))) return fail_with_status("PREPARE_STMT");
    lookup.open = true;
    dbs_log_trace("\ninf_blob_open: fetch...");
    statement = esql_calls.esql_locate(kStatement, esql::kLocateStatement);
    // The runtime allocates the descriptor and stores it in the lookup, which frees it even when
    // the column count turns out to be too small.
    if (!statement || esql_calls.esql_describe(statement, &lookup.columns) < 0 || !lookup.columns ||
        lookup.columns->count < 1) {
        return fail_with_status("PREPARE_STMT");
    }
    int16_t indicator = 0;
    esql::DescriptorEntry& first = lookup.columns->entries[0];
    // The described column is redirected to the caller's locator as fixed binary of exactly its
    // size, so the fetch writes straight into it without a conversion or a second copy.
    first.type = esql::kHostFixedBinary;
    first.length = sizeof locator;
    first.data = reinterpret_cast<char*>(&locator);
    first.indicator = &indicator;
    if (failed(esql_calls.esql_fetch(cursor, lookup.columns))) return fail_with_status("PREPARE_STMT");
    dbs_log_trace("\ninf_blob_open: close & free");
    return 0;
}

/// The open object's descriptor, or -1 with `dbs_errno` set.
int32_t open_object(dbs_session& session, const BlobAddress& blob, int32_t mode) {
    esql::LargeObjectLocator locator{};
    // By the time this returns, the cursor and statement are already gone; opening the object
    // needs just the locator.
    if (find_locator(session, blob, locator) < 0) return -1;
    int32_t error = 0;
    const int32_t object = esql_calls.esql_lo_open(&locator, mode, &error);
    if (object < 0) {
        dbs_log_trace("\ninf_blob_open failed (%d)", error);
        return fail_with_status("PREPARE_STMT");
    }
    dbs_log_trace("\ninf_blob_open returns %d", object);
    return object;
}

/// Closes the object however the work went.
struct OpenObject {
    int32_t object;
    ~OpenObject() {
        // A negative value means that nothing was opened. This lets callers build the guard
        // straight from open_object's result and test it afterwards.
        if (object >= 0) esql_calls.esql_lo_close(object);
    }
};

int32_t object_size(int32_t object, int64_t& size) {
    esql::LargeObjectStat* stat = nullptr;
    if (esql_calls.esql_lo_stat(object, &stat) < 0) {
        dbs_log_trace("\nifx_lo_stat failed (%d)", esql_calls.esql_status()->sqlcode);
        return fail_with_status("PREPARE_STMT");
    }
    const int32_t result = esql_calls.esql_lo_stat_size(stat, &size);
    // Freed before the result is tested, so that a failed size query releases it too.
    esql_calls.esql_lo_stat_free(stat);
    if (result < 0) {
        dbs_log_trace("\nifx_lo_stat_size failed (%d)", result);
        return fail_with_status("PREPARE_STMT");
    }
    return 0;
}

}  // namespace

int inf_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) {
    dbs_log_trace("\ninf_blob_append( sess %d, table %s column %s uuid %.*s nbytes %zu )", session.id,
                  blob.dd.phys_name.c_str(), blob.column.name.c_str(),
                  static_cast<int>(std::min<size_t>(blob.uuid.size(), 49)), blob.uuid.data(), data.size());
    const OpenObject open{open_object(session, blob, esql::kObjectReadWrite)};
    if (open.object < 0) return -1;
    int32_t error = 0;
    // An offset of 0 from the end puts the data after what is already there, without asking for
    // the size first.
    const int32_t written = esql_calls.esql_lo_write_with_seek(
        open.object, data.data(), static_cast<int32_t>(data.size()), 0, esql::kSeekFromEnd, &error);
    if (written == static_cast<int32_t>(data.size())) return 0;
    dbs_log_trace("\nifx_lo_writewithseek() failed. nbytes %zu nbytes_written %d error %d", data.size(), written,
                  error);
    // A count other than -1 means that part of the data was written, which is taken as lack of
    // space: 4000 of 10000 bytes gives E_QDM_DATABASE_FULL. With -1 the reason is in the status.
    if (written != -1) return dbs_fail(E_QDM_DATABASE_FULL);
    return fail_with_status("PREPARE_STMT");
}

int inf_blob_clear(dbs_session& session, const BlobAddress& blob) {
    const OpenObject open{open_object(session, blob, esql::kObjectReadWrite)};
    if (open.object < 0) return -1;
    // The object is cut to length 0 and keeps its locator, so the row itself needs no update.
    return esql_calls.esql_lo_truncate(open.object, 0) < 0 ? fail_with_status("PREPARE_STMT") : 0;
}

int inf_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size) {
    dbs_log_trace("\ninf_blob_size\n");
    const OpenObject open{open_object(session, blob, esql::kObjectReadOnly)};
    if (open.object < 0) return -1;
    int64_t length = 0;
    if (object_size(open.object, length) < 0) return -1;
    // The caller's size is 32 bits wide, so an object of 3 GiB is given as 2147483647 instead of
    // wrapping to a negative number.
    size = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    dbs_log_trace("\nsize=%d", size);
    return 0;
}

int inf_blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size) {
    // Set first, so that a failure before the read reports no bytes.
    size = 0;
    const OpenObject open{open_object(session, blob, esql::kObjectReadOnly)};
    if (open.object < 0) return -1;
    int64_t length = 0;
    if (object_size(open.object, length) < 0) return -1;
    // Positions count from 1, and lower ones are taken as 1. With a length of 100, position 91 and
    // limit 50, reading starts at offset 90 and 10 bytes are wanted. Past the end the difference
    // is negative and is raised to 0.
    const int64_t from = std::max(position, 1) - 1;
    const int32_t wanted = static_cast<int32_t>(std::clamp<int64_t>(length - from, 0, target.limit));
    // The target is asked for room with the exact count, and also with 0, before the early return
    // for an empty result.
    char* buffer = target.place(wanted);
    if (wanted == 0) return 0;
    int32_t error = 0;
    const int32_t read =
        esql_calls.esql_lo_read_with_seek(open.object, buffer, wanted, from, esql::kSeekFromStart, &error);
    // The count is passed on even when an error came with it, although the call then still fails.
    size = std::max(read, 0);
    if (read < 0 || error != 0) {
        dbs_log_trace("\nifx_lo_readwithseek failed (%d)\n", error);
        return fail_with_status("PREPARE_STMT");
    }
    return 0;
}

int inf_blob_create(std::span<char> host) {
    // The locator is copied into host as a whole at the end, so a buffer that is too small is
    // refused before an object is made.
    if (host.size() < sizeof(esql::LargeObjectLocator)) return dbs_internal_error(Condition::kIllegal, {int64_t{0}});
    esql::CreateSpec* spec = nullptr;
    if (esql_calls.esql_lo_default_spec(&spec) < 0 || !spec) {
        dbs_log_trace("\nifx_lo_def_create_spec failed");
        return fail_with_status("INSERT");
    }
    const auto give_up = [&](const char* trace, int32_t code) {
        dbs_log_trace(trace, code);
        // The status is read before the specification is freed, because that further call to the
        // runtime could replace it.
        const int result = fail_with_status("INSERT");
        esql_calls.esql_lo_spec_free(spec);
        return result;
    };
    const std::string& space = inf_resources().inf_smart_blob_space;
    if (esql_calls.esql_lo_spec_set_space(spec, space.c_str()) < 0)
        return give_up("\nifx_lo_specset_sbspace failed %d", 0);
    // Logging makes later writes to the object part of the transaction, so that a rollback can
    // undo them.
    esql_calls.esql_lo_spec_set_flags(spec, esql::kObjectLogged);
    esql::LargeObjectLocator locator{};
    int32_t error = 0;
    const int32_t object =
        esql_calls.esql_lo_create(spec, esql::kObjectReadWrite | esql::kObjectUnbuffered, &locator, &error);
    if (object < 0) return give_up("\nifx_lo_create failed (%d)", error);
    if (esql_calls.esql_lo_write(object, "", 0, &error) < 0) {
        esql_calls.esql_lo_close(object);
        return give_up("\nifx_lo_write failed (%d)", error);
    }
    esql_calls.esql_lo_close(object);
    esql_calls.esql_lo_spec_free(spec);
    // Reached after every step has succeeded, so host is untouched on failure. The bytes are
    // copied because a span of char promises no alignment for the locator's type.
    std::memcpy(host.data(), &locator, sizeof locator);
    return 0;
}

}  // namespace tarv::driver
