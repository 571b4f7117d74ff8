/*
 * Keeps what the surrounding program plugs into the client, and supplies the default answers. The
 * host and the observers are held in `client_state()` as bare pointers, so they must live until
 * they are replaced or removed.
 */
#include "db/client/client.h"

#include "db/client/state.h"
#include "env/log/log.h"
#include "env/system/startup.h"
#include "platform/process.h"

namespace tarv {

void ClientHost::server_died() {
    log_mesg("server_death", 0, "Detected server disconnection");
}

std::string ClientHost::position_text() const {
    if (!al_program_name_known()) return "Unknown!Unknown!Unknown:Unknown";
    const std::string& program = al_get_program_name();
    return program + '!' + program + '!' + program + ":000000";
}

int32_t ClientHost::process_id() const {
    return platform::process_id();
}

ClientHost& client_host() {
    static ClientHost defaults;
    return client_state().host ? *client_state().host : defaults;
}

void c_set_host(ClientHost* host) {
    client_state().host = host;
}

void c_set_flush_hook(std::function<void(bool starting)> hook) {
    client_state().flush_hook = std::move(hook);
}

void c_add_session_observer(SessionObserver& observer) {
    client_state().observers.push_back(&observer);
}

// Removes every entry for this observer, even if it was added twice; an unknown one changes
// nothing.
void c_remove_session_observer(SessionObserver& observer) {
    std::erase(client_state().observers, &observer);
}

}  // namespace tarv
