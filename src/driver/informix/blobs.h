#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "driver/framework/driver_ops.h"

// BLOB columns hold the locator of a smart large object. Each request finds the row's locator, opens the object for
// what it does and closes it again; the lookup's statement, cursor and descriptor are freed on every path.

namespace tarv::driver {

int inf_blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data);
int inf_blob_clear(dbs_session& session, const BlobAddress& blob);
int inf_blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size);
int inf_blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size);

/// Makes an empty object for a new row and writes its locator into `host`.
int inf_blob_create(std::span<char> host);

}  // namespace tarv::driver
