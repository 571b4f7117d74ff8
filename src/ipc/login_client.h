// The client of the login daemon's own protocol: check a user's password on a host, or have the environment's boot
// program started there as that user, with a password or a single sign-on ticket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/login_reply.h"

namespace tarv {

inline constexpr int kLoginMessageRoom = 2048;

/// The message of the last login, set empty by each tarvlogin and tarvlogin_v1.
void bl_set_last_message(std::string_view text);
const std::string& bl_last_message();

/// The port of the daemon for a protocol kind: `port` when above 0, else (but for kind 4) what pindro's
/// GetDaemonPortFromRegistry answers outside display-server mode, else the services entry, else the kind's default.
int bl_daemon_port(LoginProtocolId kind, int port);
int bl_default_port(LoginProtocolId kind);
const char* bl_service_name(LoginProtocolId kind);

/// Actions 0 and 3 give 0, actions 1 and 2 the connected socket, which then carries the boot program's standard
/// streams. -1 on failure, with the daemon's status (or 7 for a local failure) and its text in `message`, cut to
/// `message_room` bytes with the NUL; the error class is 2 for a refusal (status 3), else 3. The command of actions
/// 0 and 1 is DIRECTORY/bin/strovi, or $STROVI in place of strovi; the host of actions 2 and 3 goes to the daemon.
int tarvlogin(const std::string& host, int port, const std::string& user, const std::string& password, int action,
              const std::string& directory, int16_t& status, std::string& message, size_t message_room);
int tarvlogin_v1(const std::string& host, int port, const std::string& user, const std::string& password, int action,
                 const std::string& command, int16_t& status, std::string& message, size_t message_room);

/// Action 3: 0 with the product user in `user`, or -1 with the message.
int tarvlogin_check_sso_ticket(const std::string& host, const std::string& port, const std::string& directory,
                               const std::string& ticket, std::string& user, size_t user_room, std::string& message,
                               size_t message_room);

}  // namespace tarv
