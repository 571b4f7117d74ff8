#include "env/settings/variables.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/system/errno_results.h"
#include "env/system/startup.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxSetting = 4096;  // NAME=VALUE

struct Variables {
    HostValues host;
    std::mutex mutex;
    StringMap<std::string> from_registry;
};

Variables& variables() {
    static Variables& instance = []() -> Variables& {
        auto& made = *new Variables;
        on_forget_process_state([&made] {
            const std::lock_guard held(made.mutex);
            made.host = HostValues();
            made.from_registry.clear();
        });
        return made;
    }();
    return instance;
}

std::optional<std::string> host_value(std::string_view name) {
    const HostValues& host = variables().host;
    if (name == "DS_AS") return host.ds_as;
    if (name == "QRV_USER") return host.user;
    if (name == "LOCALE") return host.locale;
    if (name == "RightToLeft") return host.right_to_left;
    return std::nullopt;
}

std::string with_root_filled_in(std::string_view name, const std::string& text) {
    constexpr std::string_view kRoot = "%QRV%";
    constexpr std::string_view kUserRoot = "%QRV_U%";
    if (text.starts_with(kRoot) && is_path_separator(text[kRoot.size()])) {
        if (const auto root = reg_env_qrv_dir(reg_current_env_name())) return *root + text.substr(kRoot.size());
    } else if (text.starts_with(kUserRoot) && !equal_ignoring_case(name, "QRV_U")) {
        if (const auto root = al_getenv_ex("QRV_U", true)) return *root + text.substr(kUserRoot.size());
    }
    return text;
}

std::string extended_path(const std::string& current, const std::string& directories, PathPlace place) {
    if (current.empty()) return directories;
    if (directories.empty() || (':' + current + ':').find(':' + directories + ':') != std::string::npos) return current;
    return place == PathPlace::kFirst ? directories + ':' + current : current + ':' + directories;
}

/// Cuts `value` to what a setting may hold, and tells whether that took anything off.
bool cut_to_fit(std::string_view name, std::string& value) {
    const size_t room = kMaxSetting - name.size() - 1;
    if (value.size() <= room) return false;
    value.resize(room);
    return true;
}

}  // namespace

std::optional<std::string> process_variable(std::string_view name) {
    // A start asks for the variable of every resource: a name of the usual length is made a C string in place.
    std::array<char, 64> buffer;
    const char* value = nullptr;
    if (name.size() < buffer.size()) {
        *std::ranges::copy(name, buffer.begin()).out = '\0';
        value = platform::get_variable(buffer.data());
    } else {
        value = platform::get_variable(std::string(name).c_str());
    }
    if (!value) return std::nullopt;
    return value;
}

std::optional<std::string> al_getenv(std::string_view name) {
    return al_getenv_ex(name, false);
}

std::optional<std::string> al_getenv_ex(std::string_view name, bool force) {
    if (al_standalone_mode1()) {
        if (auto value = host_value(name)) return value;
    }
    if (!force && !al_standalone()) return process_variable(name);

    const KeptErrno kept;
    const auto text = reg_get_env_string("Environment", name);
    if (!text) return process_variable(name);
    std::string value = with_root_filled_in(name, *text);
    const std::lock_guard lock(variables().mutex);
    // The first answer stays on purpose, though the registry is read each time: al_getenv_cached must agree with it.
    return variables().from_registry.emplace(name, std::move(value)).first->second;
}

std::optional<std::string> al_getenv_cached(std::string_view name) {
    const std::lock_guard lock(variables().mutex);
    const auto cached = variables().from_registry.find(name);
    if (cached == variables().from_registry.end()) return std::nullopt;
    return cached->second;
}

std::optional<std::string> al_getenv_nonempty(std::string_view name) {
    auto value = al_getenv(name);
    return value && !value->empty() ? value : std::nullopt;
}

int al_setenv(std::string_view name, std::string_view value) {
    return zero_or_fail(platform::set_variable(std::string(name), std::string(value)));
}

int al_setenv_assignment(std::string_view assignment) {
    const std::string_view name = take_field(assignment, '=');
    return name.empty() ? 0 : al_setenv(name, assignment);
}

void al_set_host_values(HostValues values) {
    variables().host = std::move(values);
}

void setSystemVars(std::string_view directories, PathPlace place) {
    if (auto home = al_getenv_ex("TARVHOME", true); home && !home->empty()) {
        if (cut_to_fit("TARVHOME", *home)) {
            log_mesg(
                "setSystemVars", 0,
                "Environment variable TARVHOME exceeds maximum of %zu characters, and is truncated to this maximum.",
                kMaxSetting);
        }
        al_setenv("TARVHOME", *home);
    }
    std::string path = extended_path(al_getenv("PATH").value_or(""), al_to_slashes(directories), place);
    if (path.empty()) return;
    if (cut_to_fit("PATH", path)) {
        log_mesg("setSystemVars", 0,
                 "Value of environment variable %s exceeds maximum of %zu characters, and is truncated to '%s'.",
                 "PATH", kMaxSetting, path.c_str());
    }
    al_setenv("PATH", path);
}

}  // namespace tarv
