#pragma once

#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Writes a row of ttaud110 for each table that the audit servers have named in their answer to a commit, and forgets
/// them. Fails with E_QDM_AUDIT_COMMIT.
DbStatus qdm_end_notifications(dbc_transaction& transaction);

}  // namespace tarv
