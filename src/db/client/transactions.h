// Transactions are the database sessions of 4GL processes, known by an id from 1 to 255.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

inline constexpr int32_t kMaxTransactions = 255;

/// Detaches the sessions, which aborts what is not committed, and closes the handles.
int c_close_transaction(dbc_transaction& transaction);
int c_close_all_transactions();

/// Forgets all that a closed transaction held: its name, settings and errors. A started id stays in use, and its
/// record is then the one that a lookup of an id without record would make.
void c_free_transaction(dbc_transaction& transaction);

/// `c_find_transaction` inside the client: a transaction that is not started is logged, and E_QDM_BAD_SESSION.
DbResult<dbc_transaction*> c_started_transaction(int32_t id);

/// `qdm_errno`, or the driver's own reason in place of E_QDM_BUFFERED_UPDATE: `c_command_failure`'s error.
int32_t c_detailed_errno(const dbc_transaction& transaction);

/// What a failure of the transaction's command comes to: `c_command_failure` for an error that has not reached
/// `qdm_errno`.
CommandFailure c_explain_failure(const dbc_transaction& transaction, int32_t error);
/// Its error.
int32_t c_detailed_error(const dbc_transaction& transaction, int32_t error);

}  // namespace tarv
