// A driver works from the client's dictionaries, and asks for those that it lacks by answering E_QDM_NO_DD.
#pragma once

#include <functional>
#include <span>

#include "db/client/records.h"

namespace tarv {

int c_dd_info_table(dbc_session& session, const qpd_table& table, Compnr compnr);

/// Sends those whose tables the session's server holds, each for its own company unless `compnr` names one.
int c_send_missing_dds(dbc_session& session, std::span<const dd_missing_entry> missing, Compnr compnr = kNoCompnr);

void c_trace_missing_dds(std::span<const dd_missing_entry> missing, const char* title);

/// Calls `send`, which fills `missing`, until it no longer fails for dictionaries, and sends those in between.
/// A driver that keeps asking for the same ones makes it fail with E_QDM_NO_DD.
int c_request_with_dictionaries(dbc_session& session, const char* title, const MissingDictionaries& missing,
                                const std::function<int()>& send);

/// Fails with E_QDM_WRONG_VERSION for a driver that knows no BLOBs.
int c_check_blob_support(const dbc_server& server);

}  // namespace tarv
