// Resource commands, such as "DBSLOG=0100", that the client passes on to its drivers.
#pragma once

#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"

namespace tarv {

/// For all servers that there are now; one that is not connected is attached. Failures are only traced.
void dbc_broadcast_system(std::string_view setting);

/// Makes a new server write to this process's binary trace if that is on, and all servers follow its later changes.
void dbc_send_blat_setting(dbc_server& server);

}  // namespace tarv
