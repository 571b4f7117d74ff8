// A driver works from the client's dictionaries, and asks for those that it lacks by answering E_QDM_NO_DD.
#pragma once

#include <functional>
#include <span>

#include "db/client/client.h"
#include "db/client/records.h"

namespace tarv {

int c_dd_info_table(dbc_session& session, const qpd_table& table, Compnr compnr);

void c_trace_missing_dds(std::span<const dd_missing_entry> missing, const char* title);

/// Fails with E_QDM_WRONG_VERSION for a driver that knows no BLOBs.
int c_check_blob_support(const dbc_server& server);

}  // namespace tarv
