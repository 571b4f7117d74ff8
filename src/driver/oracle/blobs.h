#pragma once

#include <cstdint>
#include <string_view>

#include "driver/framework/driver_ops.h"

// A BLOB is found by the uuid of its row: a SELECT gives its locator, on which the LOB call works.

namespace tarv::driver {

int oracle_blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                     int32_t& size);
int oracle_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data);
int oracle_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size);
int oracle_blob_clear(dbs_session& session, const BlobAddress& blob);

}  // namespace tarv::driver
