// The login service's configuration, which the library pindro ($QRV/shlib/pindro.so) keeps in the registry under
// SOFTWARE\Tarv\Services\Protocols: the daemon reads and writes it, and clients ask it for the daemon's port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarv {

/// Six 32-bit fields, in this order, as the library's callers pass them.
struct TarvLoginParameters {
    int32_t RexecEnabled;
    int32_t TarvLoginEnabled;
    int32_t SSPIEnabled;
    int32_t NamedPipeEnabled;
    int32_t ListeningPort;
    int32_t NonInteractiveDesktopSize;
};

using LoginGetParameters = int (*)(const char* name, TarvLoginParameters* parameters);
using LoginSetParameters = int (*)(const char* name, const TarvLoginParameters* parameters);
using DaemonPortGetter = int (*)();

/// The library's functions; each is null when the library or the export is missing. The library stays loaded.
struct LoginConfiguration {
    LoginGetParameters get = nullptr;
    LoginSetParameters set = nullptr;
    DaemonPortGetter daemon_port = nullptr;
};

/// Loads the library at `path`; nothing, after logging why, when it cannot be loaded.
std::optional<LoginConfiguration> load_login_configuration(const std::string& path);

}  // namespace tarv
