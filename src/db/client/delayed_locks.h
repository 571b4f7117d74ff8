// Delayed locks: the images of the rows that a transaction has read for changing them.
#pragma once

#include "db/client/records.h"

namespace tarv {

/// When the transaction's process ends: closes the statements of its find commands, and forgets all its delayed
/// locks, the remembered ones too.
void dlock_release_all(dbc_transaction& transaction);

}  // namespace tarv
