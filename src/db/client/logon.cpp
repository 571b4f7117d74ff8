/*
 * Brings the client into use and winds it down. `qdm_logon` loads the settings, the audit columns
 * and the roles, and raises `logged_on` near its end, which `c_check_logged_on` tests.
 * `qdm_logoff` closes the transactions before it detaches the servers, because closing may still
 * need them.
 */
#include "db/client/logon.h"

#include <cstdio>
#include <ranges>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/resources.h"
#include "db/client/roles.h"
#include "db/client/sessions.h"
#include "db/client/state.h"
#include "db/client/transactions.h"
#include "db/common/debug.h"
#include "db/protocol/audit_columns.h"
#include "db/protocol/server_messages.h"
#include "env/settings/variables.h"
#include "env/system/tools_version.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// Drivers that are started later inherit the value.
void c_debug_changed() {
    al_setenv("QDM_DEBUG", formatted("%#o", qdm_debug));
    std::fprintf(stderr, "---- QDM_DEBUG set to %#o\n", qdm_debug);
}

void pass_on_query_settings() {
    for (SessionObserver* observer : client_state().observers) observer->settings_changed();
}

}  // namespace

int qdm_logon(std::string_view name) {
    ClientState& client = client_state();
    if (client.logged_on) return qdm_fail(E_QDM_LOGGED_ON);
    // A name longer than `kMaxLogonName` is cut without an error.
    client.logon_name = name.substr(0, kMaxLogonName);
    if (!determine_DT_version()) {
        return qdm_fail(E_QDM_CONFIG, "qdm_logon", "Could not determine development tools version");
    }

    // Registered before the load, so that changes which the load makes can reach the callbacks.
    dbc_on_resource_change("qdm_debug", c_debug_changed);
    dbc_on_resource_change("tarv_sql_trace", pass_on_query_settings);
    dbc_load_resources();
    // The value is a bit mask: -1 would have every bit set and so turn on all debugging.
    qdm_debug = std::max(qdm_debug, 0);

    if (auditcols_read_file() != 0) return qdm_fail(E_QDM_AUDIT_SETUP);
    if (!db_resources().qdm_driver.empty()) qpd_specify_server(db_resources().qdm_driver);
    if (const DbStatus loaded = dbc_load_db_roles(); !loaded) return qdm_report(loaded);

    pass_on_query_settings();
    // Set after the last step that can fail, so that a failed logon can be tried again.
    client.logged_on = true;
    client.flush_hook = nullptr;
    return 0;
}

int qdm_logoff() {
    if (const DbStatus logged_on = c_check_logged_on(); !logged_on) return qdm_report(logged_on);
    qdm_errno = 0;
    // The logged-on flag stays set on purpose: a second logoff, as a command server's shutdown may make, succeeds.
    for (dbc_transaction& transaction : client_state().transactions | std::views::reverse) {
        // A transaction that cannot be closed ends the logoff: it is not freed, and the servers
        // stay attached.
        if (c_close_transaction(transaction) != 0) return -1;
        c_free_transaction(transaction);
    }
    return qdm_report(c_detach_all_servers());
}

DbStatus c_check_logged_on() {
    return client_state().logged_on ? DbStatus() : DbStatus(DbFailure{E_QDM_NOT_LOGGED_ON});
}

// Lasts through later logons, which do not reset it. `c_dd_info_table` reads the flag when it
// describes a table.
void c_set_no_references() {
    client_state().no_references = true;
}

bool c_checks_references() {
    return !client_state().no_references;
}

}  // namespace tarv
