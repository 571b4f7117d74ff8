#include "programs/pindro/pindro.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "env/settings/registry.h"

using tarv::TarvLoginParameters;

namespace {

constexpr std::string_view kKey = "Services";
constexpr std::string_view kSubkey = "Protocols";
constexpr size_t kMaxValueName = 259;
constexpr int32_t kRexecPort = 512;
constexpr int32_t kLoginPort = 7150;
constexpr int32_t kServicePort = 7250;

std::optional<int32_t> read_number(std::string_view name, int flags) {
    const std::optional<tarv::platform::RegistryData> data = tarv::reg_get_value(kKey, kSubkey, name, flags);
    if (!data) return std::nullopt;
    if (const uint32_t* number = std::get_if<uint32_t>(&*data)) return static_cast<int32_t>(*number);
    return std::nullopt;
}

/// 0, or the error number.
int store_number(std::string_view name, int32_t value, int flags) {
    const int view = flags & (tarv::kRegView64 | tarv::kRegView32);
    errno = 0;
    if (tarv::reg_store(tarv::reg_write_root(), tarv::reg_path(kKey, kSubkey), view ? view : tarv::kRegView64, name,
                        static_cast<uint32_t>(value))) {
        return 0;
    }
    return errno ? errno : EIO;
}

std::string port_name(std::string_view name) {
    std::string full = std::string(name) + "ListeningPort";
    if (full.size() > kMaxValueName) full.resize(kMaxValueName);
    return full;
}

bool contains(const char* name, const char* part) {
    return name && std::strstr(name, part);
}

}  // namespace

int TarvLoginGetParametersEx2(const char* name, TarvLoginParameters* parameters, int flags) {
    if (!parameters) return 0;
    *parameters = {};
    parameters->NamedPipeEnabled = read_number("NamedPipeEnabled", flags).value_or(0);
    parameters->RexecEnabled = read_number("RexecEnabled", flags).value_or(1);
    parameters->TarvLoginEnabled = read_number("TarvLoginEnabled", flags).value_or(1);
    parameters->SSPIEnabled = read_number("SSPIEnabled", flags).value_or(1);
    parameters->NonInteractiveDesktopSize = read_number("NonInteractiveDesktopSize", flags).value_or(0);
    if (name && *name) {
        if (const std::optional<int32_t> port = read_number(port_name(name), flags)) {
            parameters->ListeningPort = *port;
            return 1;
        }
        if (contains(name, "Asm")) {
            parameters->ListeningPort = kServicePort;
            return store_number(port_name(name), kServicePort, flags) == 0 ? 1 : 0;
        }
    }
    if (const std::optional<int32_t> port = read_number("ListeningPort", flags)) {
        parameters->ListeningPort = *port;
        return 1;
    }
    parameters->ListeningPort = parameters->RexecEnabled == 1 ? kRexecPort : kLoginPort;
    return store_number("ListeningPort", parameters->ListeningPort, flags) == 0 ? 1 : 0;
}

int TarvLoginGetParametersEx(const char* name, TarvLoginParameters* parameters) {
    return TarvLoginGetParametersEx2(name, parameters, 0);
}

int TarvLoginGetParameters(TarvLoginParameters* parameters) {
    return TarvLoginGetParametersEx2("Rexec", parameters, 0);
}

int TarvLoginSetParametersEx2(const char* name, const TarvLoginParameters* parameters, int flags) {
    if (!parameters) return EINVAL;
    if (name && *name) {
        if (contains(name, "Rexec")) {
            // As on every system of today, the desktop size is stored with the switches.
            (void)store_number("RexecEnabled", parameters->RexecEnabled, flags);
            (void)store_number("TarvLoginEnabled", parameters->TarvLoginEnabled, flags);
            (void)store_number("SSPIEnabled", parameters->SSPIEnabled, flags);
            (void)store_number("NonInteractiveDesktopSize", parameters->NonInteractiveDesktopSize, flags);
        }
        const int stored = store_number(port_name(name), parameters->ListeningPort, flags);
        // A Rexec name stores the port twice on purpose, under that name and as ListeningPort, whose result counts.
        if (!contains(name, "Rexec")) return stored;
    }
    return store_number("ListeningPort", parameters->ListeningPort, flags);
}

int TarvLoginSetParametersEx(const char* name, const TarvLoginParameters* parameters) {
    return TarvLoginSetParametersEx2(name, parameters, 0);
}

int TarvLoginSetParameters(const TarvLoginParameters* parameters) {
    return TarvLoginSetParametersEx2("Rexec", parameters, 0);
}

int GetDaemonPortFromRegistry() {
    TarvLoginParameters parameters;
    TarvLoginGetParametersEx2("Rexec", &parameters, 0);
    return parameters.ListeningPort;
}
