#include "env/system/tools_version.h"

#include <algorithm>
#include <optional>

#include "env/files/file_names.h"
#include "env/files/name_search.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/remote/remote_files.h"
#include "env/streams/stream_mode.h"
#include "env/users/user_record.h"
#include "util/process_state.h"

namespace tarv {
namespace {

struct ToolsVersion {
    bool at_least_7_1 = false, at_least_7_3 = false, at_least_7_6 = false;
};
/// Read from the environment at the first question.
std::optional<ToolsVersion>& known_version() {
    static std::optional<ToolsVersion>& known = forgettable(*new std::optional<ToolsVersion>);
    return known;
}

/// The release of a version text such as tt7.5_b: what follows its two-letter package code, within eight bytes.
std::string_view release_of(std::string_view version) {
    constexpr size_t kPackageCode = 2, kComparedBytes = 8;
    version = version.substr(0, kComparedBytes);
    return version.substr(std::min(kPackageCode, version.size()));
}

/// Only the releases are ordered: the package codes of one release differ.
bool is_at_least(std::string_view version, std::string_view floor) {
    return release_of(version) >= release_of(floor);
}

/// The tools object's path. A remote environment's object is named for its host to find: the path comes from the
/// file server there, which answers an open with what it opened or tried.
std::optional<std::string> tools_object_path() {
    std::optional<std::string> object = get_explode_fname(kToolsProbe);
    if (!object || !is_remote_name(*object)) return object;
    RemoteHost* host = host_node(*object);
    if (host == nullptr) return std::nullopt;
    RemoteHost::OpenFile file = host->open(remote_path(*object), kOpenReadOnly);
    if (file.transport) (void)file.transport->close();
    if (file.path.empty()) return std::nullopt;
    return file.path;
}

ToolsVersion version() {
    determine_DT_version();
    return known_version().value_or(ToolsVersion{});
}

}  // namespace

std::string al_tools_obj_path() {
    static std::string& directory = forgettable(*new std::string);
    if (directory.empty()) {
        if (const auto object = tools_object_path()) directory = al_base_name(al_dirname(al_dirname(*object)));
    }
    return directory;
}

bool determine_DT_version() {
    if (known_version()) return true;
    const std::string version = user_record().name == "Install" ? "Install" : al_tools_obj_path();
    if (version.empty()) {
        log_mesg("determine_DT_version", 0, "Failed to determine Development Tools version (could not explode '%s')",
                 kToolsProbe);
        return false;
    }
    dt_version_from_text(version);
    return true;
}

void dt_version_from_text(std::string_view version) {
    if (version.empty() || version == "Install") {
        known_version() = {true, true, true};
    } else if (version.starts_with("ttK50")) {
        known_version() = known_version().value_or(ToolsVersion{});
    } else {
        known_version() = {is_at_least(version, "da7.1_z"), is_at_least(version, "da7.3_d"),
                           is_at_least(version, "du7.6_r")};
    }
}

bool al_dt_version_flag() {
    return version().at_least_7_1;
}

bool al_dt_version_flag2() {
    return version().at_least_7_3;
}

bool al_dt_version_flag3() {
    return version().at_least_7_6;
}

}  // namespace tarv
