// A driver works from the client's dictionaries, and asks for those that it lacks by answering E_QDM_NO_DD.
#pragma once

#include <span>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"
#include "util/function_ref.h"

namespace tarv {

DbStatus c_dd_info_table(dbc_session& session, const qpd_table& table, Compnr compnr);

void c_trace_missing_dds(std::span<const dd_missing_entry> missing, const char* title);

/// Fails with E_QDM_WRONG_VERSION for a driver that knows no BLOBs.
DbStatus c_check_blob_support(const dbc_server& server);

/// `c_send_missing_dds` and `c_request_with_dictionaries` of the front door, inside the client.
DbStatus c_send_missing_dictionaries(dbc_session& session, std::span<const dd_missing_entry> missing,
                                     Compnr compnr = kNoCompnr);
DbStatus c_request_with_missing(dbc_session& session, const char* title, const MissingDictionaries& missing,
                                FunctionRef<DbStatus()> send);

}  // namespace tarv
