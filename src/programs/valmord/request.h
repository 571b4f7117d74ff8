// What one connection of the login daemon carries from its first string to the start of the boot program. Each
// connection's thread owns its request, and the protocols fill it in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ipc/login_reply.h"
#include "ipc/login_wire.h"
#include "platform/descriptor.h"
#include "platform/logon.h"

namespace tarv {

/// The limits of the request's texts, each with its NUL.
inline constexpr size_t kRequestUserRoom = 257;
inline constexpr size_t kRequestPasswordRoom = 257;
inline constexpr size_t kRequestClientHostRoom = 80;
inline constexpr size_t kRequestCommandRoom = 260;

struct ConnectionSlot;

struct logind_request {
    /// The accepted socket and the receive buffer of the readers; the socket is closed by the connection's thread.
    bl_connection connection;
    /// The connection's first string, by which the protocol was chosen; for rexec the client's error port.
    std::string first_string;
    LoginProtocolId protocol = LoginProtocolId::none;
    int16_t version = 0;
    std::string user;          // for SSPI and named pipes the account's name once the logon is done
    std::string password;      // deciphered, or the single sign-on ticket
    int32_t send_timeout = 0;  // seconds; 0: plain blocking sends
    std::string client_host;   // named pipes: where to connect back
    uint16_t client_port = 0;  // named pipes: likewise, in network order
    std::string command;
    /// The product user that a single sign-on found: only then may the command end in "-s -a USER".
    std::string sign_on_user;
    /// The logged-on user; dropped after the start of the boot program, which keeps its session.
    std::unique_ptr<platform::PamLogon> user_token;
    /// Of a boot program started and held: a byte lets it run, after the reply has been sent.
    std::optional<platform::Descriptor> main_thread;

    /// Where the client connects from, when the connection tells.
    std::optional<uint32_t> peer_address;
    /// The daemon's record of the connection while it is served.
    ConnectionSlot* slot = nullptr;

    int socket() const { return connection.socket; }
};

}  // namespace tarv
