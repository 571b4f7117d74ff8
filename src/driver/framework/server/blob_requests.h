#pragma once

#include "db/protocol/table_messages.h"

namespace tarv::driver {

/// The executor of EXE_BLOB. Appending and clearing are part of the session's transaction.
int dbs_exec_blob(const ExeBlobRequest& request, ExeBlobAnswer& answer);

}  // namespace tarv::driver
