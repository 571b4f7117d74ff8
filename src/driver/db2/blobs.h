#pragma once

#include "driver/framework/driver_ops.h"

// The BLOB operations of `dbs_driver_ops`. A row that does not exist gives 111.

namespace tarv::driver {

int db2_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data);
int db2_blob_clear(dbs_session& session, const BlobAddress& blob);
int db2_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size);
int db2_blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size);

}  // namespace tarv::driver
