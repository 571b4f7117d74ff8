#pragma once

#include "driver/framework/driver_ops.h"

// BLOB columns, which rows are not bound with: each is read, appended to, measured and cleared alone, in the row that
// the table's uuid column finds, on a statement of its own of the session's connection.

namespace tarv::driver {

/// Reads from `offset`, which counts from 1, at most `target.limit` bytes.
int msql_blob_read(dbs_session& session, const BlobAddress& blob, int32_t offset, const BlobReadTarget& target,
                   int32_t& size);
/// Writes at the BLOB's end, in updates of 8000 bytes at most.
int msql_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data);
int msql_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size);
/// Empties the BLOB; it is not NULL afterwards.
int msql_blob_clear(dbs_session& session, const BlobAddress& blob);

}  // namespace tarv::driver
