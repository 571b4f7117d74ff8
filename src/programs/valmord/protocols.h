// The login daemon's protocols, chosen by the first string of a connection. A protocol is served when it is
// supported by this program, enabled at start and switched on in the login-service configuration, and has a
// handler; the handlers of the other logon kinds go into the table of protocols.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ipc/login_reply.h"
#include "programs/valmord/request.h"

namespace tarv {

/// Serves a whole connection after its first string: the logon, and the start of the boot program or a refusal.
using LogindHandler = void (*)(logind_request& request);

struct logind_protocol {
    std::string_view name;  // the first string; rexec's is empty and stands for a string of digits
    LoginProtocolId id;
    LogindHandler handler;
    uint32_t supported = 0;
    uint32_t enabled = 0;
    uint32_t active = 0;
};

/// The table, in the order of every listing.
std::span<logind_protocol> logind_protocols();
logind_protocol* logind_find_protocol(LoginProtocolId id);

enum class ProtocolFlag { supported, enabled, active };
void logind_set_flag(LoginProtocolId id, ProtocolFlag flag, bool on);
bool logind_has_flag(LoginProtocolId id, ProtocolFlag flag);
/// The names of the rows with the flag, each followed by a blank; "Rexec" stands for the empty name.
std::string logind_list_names(ProtocolFlag flag);
/// The name as listings show it.
std::string_view logind_shown_name(const logind_protocol& protocol);

/// Tells the daemon that a handler has read its client's request: from then on the connection no longer gives way to
/// new ones, and what it logs is no longer the record of a refused connection.
void logind_request_read(logind_request& request);

/// The handlers: the login protocol (login_protocol.cpp), rexec (rexec_protocol.cpp) and the logon without a password
/// (sspi_protocol.cpp).
void TarvLoginProtocol(logind_request& request);
void RexecProtocol(logind_request& request);
void TarvSSPIProtocol(logind_request& request);
/// The handler of the application service requests, in service_manager.cpp.
void ASMRequestProtocol(logind_request& request);

}  // namespace tarv
