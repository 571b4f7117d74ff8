// The login daemon's own debug log, beside the error log of every program, and the log of where clients come from.
#pragma once

#include <string>

#include "programs/valmord/request.h"

namespace tarv {

/// The registry values under SOFTWARE\Tarv\Services: "<name>Debug" (a number), "<name>DebugFile" (a path) and
/// "RexecLostrel" (a number).
inline constexpr const char* kDaemonRegistryName = "Rexec";

/// Switches the debug log on when the registry says so or `forced`. The file is the configured one, else log/
/// PROGRAM.log below the daemon's directory. It is opened once, for the owner and the group only, and never through
/// a symbolic link; a file that cannot be opened leaves the log off.
void TarvLogindDebug(bool forced, const std::string& program_name, const std::string& display_name);
bool logind_debug_on();
/// One line: the time and process, then the message, written in one call.
[[gnu::format(printf, 1, 2)]] void logind_debug_log(const char* format, ...);
/// Drops the file and switches the log off.
void logind_debug_close();

/// Whether "RexecLostrel" asks for client logging; read once at start.
void logind_read_client_logging();
bool logind_client_logging();
void logind_set_client_logging(bool on);
/// Logs the peer's address, with the request's user when it has one.
void TarvLoginDoLostrel(const logind_request& request);

}  // namespace tarv
