#include "service/shm_config.h"

#include <array>

#include "env/settings/registry.h"
#include "env/system/version.h"
#include "service/installation.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kKey = "SharedMemory";
constexpr size_t kMaxUserLength = 9;

template <class Setting>
void read_number(std::string_view name, Setting& setting) {
    if (const std::optional<uint32_t> value = reg_get_env_dword(kKey, name)) setting = static_cast<Setting>(*value);
}

bool installed_server_supports_system_address() {
    const std::optional<std::string> program =
        svc_installed_program({tarv_service_kind::shared_memory, reg_current_env_name()});
    const std::optional<std::string> version = program ? read_file_version(*program) : std::nullopt;
    return version && supports_system_start_address(*version);
}

}  // namespace

bool supports_system_start_address(std::string_view version) {
    std::array<int, 4> parts;
    for (int& part : parts) part = parse_integer<int>(take_field(version, '.')).value_or(0);
    const auto [major, minor, patch, build] = parts;
    if (major != 8) return major > 8;
    if (minor != 6) return minor > 6;
    return patch == 1 && build >= 2;
}

ShmConfig shm_read_config() {
    ShmConfig config;
    config.start_address = reg_get_env_value(kKey, "StartAddress").value_or(config.start_address);
    read_number("MaxSize", config.max_size_mb);
    read_number("LoadAtStartup", config.load_at_startup);
    read_number("ShowLoadErrors", config.show_load_errors);
    if (const auto user = reg_get_env_string(kKey, "LoadAsUser"); user && user->size() <= kMaxUserLength) {
        config.load_as_user = *user;
    }
    read_number("MaintainTimer", config.maintain_timer);
    read_number("DefaultAlreadyExist", config.default_already_exist);

    config.server_supports_system_address = installed_server_supports_system_address();
    config.use_system_start_address = config.server_supports_system_address;
    read_number("UseSystemStartAddress", config.use_system_start_address);
    return config;
}

}  // namespace tarv
