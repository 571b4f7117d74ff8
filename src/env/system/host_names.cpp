/*
 * Works out what this machine, the account and the client are called. A host name that was set on
 * purpose comes before the system's own. The host name and the client id are cut to a fixed length
 * instead of being refused.
 */
#include "env/system/host_names.h"

#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "platform/process.h"
#include "platform/system.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxClientId = 127;
constexpr size_t kMaxHostName = 255;  // what the one buffer of the name holds

// An '@' or ':' must stand before the '>': "<user@box:12>" gives "user@box:12", while "<box>"
// gives nothing, because a failed find returns npos, which is greater than any position.
std::optional<std::string_view> inherited_client_id(std::string_view start_text) {
    take_field(start_text, '<');
    const size_t end = start_text.find('>');
    if (end == std::string_view::npos || start_text.find_first_of("@:") > end) return std::nullopt;
    return start_text.substr(0, end);
}

}  // namespace

std::string get_host_name() {
    if (auto chosen = al_getenv_nonempty("QRV_HOSTNAME")) return chosen->substr(0, kMaxHostName);
    if (auto chosen = ldres_get_value_by_name("hostname"); chosen && !chosen->empty())
        return chosen->substr(0, kMaxHostName);
    const auto name = platform::host_name();
    if (!name) log_mesg("ipc", 0, "gethostname() and GetComputerName() failed (error %d)", name.error().number);
    return name.value_or("").substr(0, kMaxHostName);
}

std::optional<std::string> get_user_name() {
    const auto account = platform::current_account();
    if (!account) return std::nullopt;
    return account->name;
}

// Asks the system for the host directly, so $QRV_HOSTNAME and the resource do not change this
// form.
std::optional<std::string> get_user_name_ex() {
    const auto name = get_user_name();
    if (!name) return std::nullopt;
    return platform::host_name().value_or("") + '\\' + *name;
}

std::string ipc_make_client_id(std::string_view start_text) {
    if (const auto inherited = inherited_client_id(start_text)) return std::string(inherited->substr(0, kMaxClientId));

    const auto user = get_user_name();
    const std::string host = platform::canonical_host_name().value_or("");
    // Without an account the '@' is left out too, as in "box:12".
    const std::string id = (user ? *user + '@' : "") + (host.empty() ? "unknown_host" : host);
    return formatted("%s:%d", id.c_str(), platform::process_id()).substr(0, kMaxClientId);
}

}  // namespace tarv
