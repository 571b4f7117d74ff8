#pragma once

#include <cstdint>

#include "db/client/table_requests.h"

namespace tarv {

/// Reads, extends, clears or measures the BLOB that a locator names. For a change its row must have been read with a
/// lock; a delayed lock becomes a real one.
int c_open_cursor(int32_t trans_id, BlobAction action, BlobTransfer& transfer);

}  // namespace tarv
