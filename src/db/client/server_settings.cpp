/*
 * Sends settings as text to the drivers, and hooks into the trace log so that its later changes
 * are broadcast to the servers too.
 */
#include "db/client/server_settings.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/requests.h"
#include "db/client/state.h"
#include "env/trace/trace_log.h"

namespace tarv {
namespace {

/// A driver that fails to take a setting has traced why; the others still get it.
void send_setting(dbc_server& server, std::string_view setting) {
    // The closing NUL is sent as part of the setting.
    static_cast<void>(c_exe_system(server, kSystemSetting, std::string(setting) + '\0'));
}

void dbc_on_blatlog_change() {
    dbc_broadcast_system("BLATLOG='" + blat_file_name() + "'");
}

void dbc_on_blat_change() {
    dbc_broadcast_system("BLAT='" + blat_selection().text() + "'");
}

void dbc_on_blat_text(std::string_view text) {
    // The inner double quotes mark a text, as against a selection: hello goes out as
    // BLAT='"hello"'.
    dbc_broadcast_system("BLAT='\"" + std::string(text) + "\"'");
}

}  // namespace

void c_add_server_setting(std::string_view setting) {
    client_state().server_settings.emplace_back(setting);
}

void dbc_broadcast_system(std::string_view setting) {
    for (const auto& server : client_state().servers) send_setting(*server, setting);
}

void dbc_send_blat_setting(dbc_server& server) {
    if (blat_selection() != TraceSelection()) {
        send_setting(server, "BLAT='log \"" + blat_file_name() + "\" " + blat_selection().text() + "'");
    }
    // The hooks are set even when nothing is traced yet, so that a trace switched on later still
    // reaches the drivers.
    blat_set_hooks({dbc_on_blatlog_change, dbc_on_blat_change, dbc_on_blat_text});
}

}  // namespace tarv
