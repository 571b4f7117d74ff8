// The logon over the local socket of the login daemon, which takes the place of its named pipe.
#pragma once

#include <string_view>

#include "platform/descriptor.h"

namespace tarv {

inline constexpr std::string_view kLocalLogonName = "TarvRexec";

/// The listening socket, of the kind that keeps each message whole.
platform::Result<platform::Descriptor> logind_listen_locally();

/// The listener's thread: one connector thread for each client, which reads its 344-byte message, logs on as the
/// account of the client's process, calls its port on this machine back, starts the boot program on that connection
/// and answers in 80 bytes. Ends only when the listener fails.
void NPListener(platform::Descriptor listener);

}  // namespace tarv
