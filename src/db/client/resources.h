// The settings of the database client and the query engines. An environment variable with a resource's name in
// capitals wins over the files. The resource qdm_debug is the variable of that name in db/common/debug.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarv {

struct DbResources {
    int32_t ssts_set_rows = 0;
    int32_t qdm_max_server_schedule = 0;
    int32_t rds_full = 0;
    uint32_t tt_sql_trace = 0;
    int32_t use_shm_info = 0;
    std::string qdm_driver;
    int32_t log_locking_start = 0;
    int32_t log_locking_end = 0;
    int32_t log_locking_version = 0;
    int32_t log_locking_threshold = 0;
    std::string log_locking_logfile;
    uint32_t dbcinit = 0;
    int32_t enable_refmsg = 0;
    int32_t audit_per_compnr = 0;
    uint32_t tarv_sql_trace = 0;
    int32_t tarv_sql_stmt_cache_size = 0;
    int32_t tarv_sql_cacherows = 0;
    int32_t tarv_sql_soft_close_delay = 0;
    int32_t tarv_sql_compat_roles = 0;
};

/// The values, defaults included, are there once dbc_load_resources has run, which `qdm_logon` does.
const DbResources& db_resources();

void dbc_load_resources();

/// Applies a run-time command such as "QDM_DEBUG=02" to these resources, or else to all registered ones. 0 or -1.
int dbc_update_resources(std::string_view command);

/// Allows a resource to change at run time. An unknown name fails with E_QDM_ILLEGAL_STATE.
int dbc_on_resource_change(std::string_view name, std::function<void()> callback);

}  // namespace tarv
