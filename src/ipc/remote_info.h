// How to log on to another host to start a server there: set by the program, or read from the product user's
// remote-user file "lib/user/r/rUSER" (else "lib/user/rUSER") under the environment root.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarv {

enum class RemoteProtocol : int32_t {
    rexec = 0,
    login = 1,   // the login daemon's own protocol
    sspi = 2,    // the login daemon with the current logon
    ruvidi = 3,  // started as rexec
};

/// Asked for a single-sign-on ticket before a start over the login protocol; empty, with `error`, when there is none.
using ProxyTicketFunction = std::function<std::optional<std::string>(std::string& error)>;

struct ipc_remote_info {
    std::string host;         // under 128 characters
    std::string environment;  // the environment's root on that host, under 256
    std::string password;     // deciphered; empty when none
    std::string os_user;
    ProxyTicketFunction proxy_ticket;
    std::string account;  // domain\user, or empty
    bool set_user = false;
    bool inherit_logon = false;
    std::string port;  // of the login daemon, as text; empty for its default
    RemoteProtocol protocol = RemoteProtocol::rexec;
};

/// What a display-server client told at its start about the host that it came from.
struct DisplayLogon {
    std::string host;
    std::string port;
    std::string environment;
    std::string os_user;
    std::string protocol;  // "TARV" or "SSPI", exactly; anything else is rexec
    std::string domain;
    std::string enciphered_password;
};
/// The display link plugs this in; it gives nothing while the program serves no display-server client. It is asked
/// only in display-server mode.
void ipc_set_display_logon_source(std::function<std::optional<DisplayLogon>()> source);

/// The settings for `host`: those that the program set, else those of its display-server client, else those of the
/// remote-user file. Nothing, after logging, when there are none.
std::optional<ipc_remote_info> ipc_read_remote_info(const std::string& host);

/// Takes these settings for every later start, whatever the host. Each text is checked, and the first that does not
/// fit is refused with its message in `error`: then nothing is kept.
int ipc_set_remote_info(const std::string& host, const char* port, const std::string& environment, const char* os_user,
                        const char* enciphered_password, ProxyTicketFunction proxy_ticket, RemoteProtocol protocol,
                        bool inherit_logon, std::string& error);
bool ipc_has_remote_info();
/// Forgets the settings that the program set: later starts take those of its client or of the file again.
void ipc_clear_remote_info();

/// Reads the settings for `host` out of a remote-user file's text; `path` is for the messages.
std::optional<ipc_remote_info> ipc_parse_remote_info(std::string_view text, const std::string& path,
                                                     const std::string& host);

}  // namespace tarv
