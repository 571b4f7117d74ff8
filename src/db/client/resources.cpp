/*
 * Holds the client's settings and ties each resource name to the variable that receives its value.
 * All loading, updating and registering goes through the one list built by table(), whose rows
 * point into `values` and at qdm_debug. dbc_load_resources has to run before db_resources gives
 * meaningful values, because until then the fields have their zero or empty initial values and not
 * the defaults listed here.
 */
#include "db/client/resources.h"

#include <vector>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/common/debug.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"

namespace tarv {
namespace {

// The rows keep pointers to these fields, so the object needs static storage and must stay in
// place.
DbResources values;

al_resource row(const char* name, al_resource::Variable variable, const char* default_text, uint32_t flags = 0) {
    // Every row gets kResourceFromEnv here, so a row lists only its additional flags.
    return {.name = name, .value = variable, .default_text = default_text, .flags = flags | kResourceFromEnv};
}

ResourceTable table() {
    // Built on the first call and never destroyed, so the rows remain valid for code that still
    // uses them while the process exits.
    static std::vector<al_resource>& rows = *new std::vector<al_resource>{
        row("ssts_set_rows", &values.ssts_set_rows, "3"),
        row("qdm_max_server_schedule", &values.qdm_max_server_schedule, "3"),
        row("rds_full", &values.rds_full, "5"),
        row("tt_sql_trace", &values.tt_sql_trace, "0", kResourceOctal | kResourceChangeable),
        row("use_shm_info", &values.use_shm_info, "1"),
        row("qdm_debug", &qdm_debug, "0", kResourceOctal),
        row("qdm_driver", &values.qdm_driver, ""),
        row("log_locking_start", &values.log_locking_start, "0"),
        row("log_locking_end", &values.log_locking_end, "0"),
        row("log_locking_version", &values.log_locking_version, "1"),
        row("log_locking_threshold", &values.log_locking_threshold, "0"),
        row("log_locking_logfile", &values.log_locking_logfile, ""),
        row("dbcinit", &values.dbcinit, "0", kResourceOctal),
        row("enable_refmsg", &values.enable_refmsg, "0"),
        row("audit_per_compnr", &values.audit_per_compnr, "0"),
        row("tarv_sql_trace", &values.tarv_sql_trace, "0", kResourceOctal),
        row("tarv_sql_stmt_cache_size", &values.tarv_sql_stmt_cache_size, "-1"),
        row("tarv_sql_cacherows", &values.tarv_sql_cacherows, "-1"),
        row("tarv_sql_soft_close_delay", &values.tarv_sql_soft_close_delay, "-1"),
        row("tarv_sql_compat_roles", &values.tarv_sql_compat_roles, "0"),
    };
    return rows;
}

}  // namespace

const DbResources& db_resources() {
    return values;
}

void dbc_load_resources() {
    ldres_load_file("lib/defaults/db_resource", table());
    ldres_load_file("lib/defaults/logging", table());
    // The file named by the user's variable is loaded after the two standard ones; an unset or
    // empty variable skips this step.
    if (const std::optional<std::string> own = al_getenv_nonempty("USR_DBC_RES")) ldres_load_file(*own, table());
    ldres_register_table(table());
}

int dbc_update_resources(std::string_view command) {
    // The log is quiet only for this first attempt, since a name missing from this table may still
    // belong to another one. `quiet` ends with the if statement, so the second attempt can log its
    // failure.
    if (const QuietLog quiet; ldres_update(command, table()) == 0) return 0;
    return ldres_update(command);
}

int dbc_on_resource_change(std::string_view name, std::function<void()> callback) {
    // The callback returns nothing, while the hook has to return a number; the wrapper supplies 0.
    const auto on_change = [callback = std::move(callback)] {
        callback();
        return 0;
    };
    // The classic query processor installs its hook through the front door.
    if (ldres_change_resource(name, on_change, table()) == 0) return 0;
    return qdm_report(DbFailure{E_QDM_ILLEGAL_STATE});
}

}  // namespace tarv
