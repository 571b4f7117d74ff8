// Transactions are the database sessions of 4GL processes, known by an id from 1 to 255.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/client/records.h"

namespace tarv {

inline constexpr int32_t kMaxTransactions = 255;

/// The id, or 0 with E_QDM_NO_RESOURCE. An ended transaction of the same name is taken over with its sessions.
int32_t qdm_start_session(std::string_view name);

/// Frees the id. The record stays, with its sessions and handles, for a later start or for the sweep.
int c_end_transaction(int32_t id);

/// Null with E_QDM_BAD_SESSION, which is logged, for an id that is not started.
dbc_transaction* c_find_transaction(int32_t id);
/// Also finds one that has ended, and reports nothing.
dbc_transaction* c_lookup_transaction(int32_t id);

/// Detaches the sessions, which aborts what is not committed, and closes the handles.
int c_close_transaction(dbc_transaction& transaction);
int c_close_all_transactions();

int c_set_transaction_timeout(int32_t id, int32_t seconds);
std::optional<int32_t> c_get_transaction_timeout(int32_t id);

/// The time at which this was first asked since the last commit or abort; -1 for an invalid id.
int32_t c_transaction_start_time(int32_t id);

/// Why the last buffered action failed; null when none did.
const UpdateError* c_get_update_error(int32_t id);
const UpdateError* c_get_update_error_of(const dbc_transaction& transaction);

/// `qdm_errno`, or the driver's own reason in place of E_QDM_BUFFERED_UPDATE.
int32_t c_detailed_errno(const dbc_transaction& transaction);

}  // namespace tarv
