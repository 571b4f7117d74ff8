// The client of a logon without a password: the boot program started on another host under the identity of this
// process's Kerberos ticket. After "TarVSSPI" the client sends token messages {package, short n, n bytes}; the daemon
// answers with messages {short type, short n, n bytes}: 0 a text, 1 another package to start over with, 2 a token.
// Once the exchange is done the client sends the command, and an empty text confirms its start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/login_wire.h"
#include "platform/descriptor.h"

namespace tarv {

inline constexpr std::string_view kSspiProtocolName = "TarVSSPI";

// The types of the daemon's messages.
inline constexpr int16_t kSspiText = 0;
inline constexpr int16_t kSspiProposal = 1;
inline constexpr int16_t kSspiToken = 2;

// The statuses of a failed logon.
inline constexpr int kSspiSecurityFailure = 2;
inline constexpr int kSspiCommunicationFailure = 7;

/// The messages' texts are kept to this many bytes with their NUL.
inline constexpr size_t kSspiMessageRoom = 256;

/// Logs on at `host`, on `port` (0 or less: the daemon's port as the login protocol finds it), and has `command`
/// started. The socket, which then carries the command's standard streams; or an empty descriptor with `status` 2
/// (the security exchange failed) or 7 (the connection or the daemon failed) and `message`.
platform::Descriptor sspi_login(std::string host, int port, const std::string& command, int& status,
                                std::string& message);

/// The service that the client names: host@HOST.
std::string sspi_service_name(std::string_view host);

/// A message of the daemon; -1 when it cannot be read.
struct SspiServerMessage {
    int16_t type = 0;
    std::string data;
};
int sspi_recv_server_message(bl_connection& connection, SspiServerMessage& message);

/// A token message of the client: its package (at most `room` bytes with the NUL) and its token; -1 when it cannot
/// be read.
int sspi_recv_client_token(bl_connection& connection, std::string& package, std::string& token, size_t room);
int sspi_send_client_token(bl_connection& connection, std::string_view package, std::string_view token);

}  // namespace tarv
