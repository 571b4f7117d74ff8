#include "env/files/directories.h"

#include <utility>

#include "env/files/file_operations.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "env/system/errno_results.h"
#include "env/system/startup.h"
#include "platform/file.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

struct Directories {
    std::optional<std::string> temporary;
    std::optional<std::string> programs;
    std::optional<std::string> remote_host;
    bool remote_only = false;
    int version = 62;
};

Directories& directories() {
    static Directories& instance = forgettable(*new Directories);
    return instance;
}

enum class IfMissing { kFail, kCreate };

std::optional<std::string> try_qrv_tmp(std::string_view candidate, const char* consequence, IfMissing missing) {
    const std::string path = al_to_slashes(candidate);
    if (stream_access(path, kAccessReadWrite) == 0) return path;
    if (missing == IfMissing::kCreate && create_path_directories(path)) return path;
    log_mesg("try_qrv_tmp", kLogFile | kLogWarning, "%s: not accessible/writable%s", path.c_str(), consequence);
    return std::nullopt;
}

std::optional<std::string> find_temporary_directory() {
    if (const auto chosen = al_getenv("QRV_TMP")) {
        if (auto usable = try_qrv_tmp(*chosen, "; defaulting to $QRV/tmp", IfMissing::kCreate)) return usable;
    }
    if (auto usable = try_qrv_tmp(get_qrv_dir() + "/tmp", "; defaulting to TEMP directory", IfMissing::kFail))
        return usable;
    return try_qrv_tmp(platform::temporary_directory(), "", IfMissing::kFail);
}

}  // namespace

std::string get_qrv_dir() {
    std::string root = al_to_slashes(al_get_qrv());
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

void set_qrv_dir(std::string_view directory) {
    al_set_qrv(directory);
}

void al_set_qrv_tmp(std::string_view directory) {
    if (!directory.empty()) directories().temporary = directory;
}

std::optional<std::string> al_get_qrv_tmp() {
    // A $QRV_TMP that refers to itself must not be followed for ever.
    thread_local bool searching = false;
    auto& temporary = directories().temporary;
    if (!temporary && !std::exchange(searching, true)) {
        const KeptErrno kept;
        temporary = find_temporary_directory();
        searching = false;
    }
    return temporary;
}

std::string al_get_qrv_bin() {
    auto& programs = directories().programs;
    if (!programs) programs = al_to_slashes(al_getenv("QRV_BIN").value_or(get_qrv_dir() + "/bin"));
    return *programs;
}

std::string al_get_log_dir() {
    if (const auto chosen = al_getenv_nonempty("QRV_LOG")) return al_to_slashes(*chosen);
    if (al_standalone_mode1() && !al_getenv_nonempty("QRV")) return platform::temporary_directory();
    return get_qrv_dir() + "/log";
}

std::optional<std::string> al_get_qrv_rem() {
    const auto& host = directories().remote_host;
    if (host && host->empty()) return std::nullopt;
    return host ? host : al_getenv_nonempty("QRV_REM");
}

void al_set_qrv_rem(std::optional<std::string> host) {
    directories().remote_host = std::move(host);
}

bool al_set_remote_only(bool on) {
    return std::exchange(directories().remote_only, on);
}

std::string al_version_text() {
    return formatted("%1d.%1d", directories().version / 10, directories().version % 10);
}

void al_set_version(int version) {
    directories().version = version;
}

ProgramFile al_bin_file_exists(std::string_view name) {
    const auto look_in = [&](const std::string& directory) {
        const std::string path = al_to_slashes(directory) + '/' + std::string(name) + al_version_text();
        return ProgramFile{path, platform::file_exists(path)};
    };
    if (const auto chosen = al_getenv_nonempty("QRV_BIN")) {
        if (ProgramFile file = look_in(*chosen); file.exists) return file;
    }
    return look_in(get_qrv_dir() + "/bin");
}

std::string al_qrv_path_template(std::string_view names, PathList where) {
    const bool local = where == PathList::kLocalOnly || !directories().remote_only;
    const auto host = where == PathList::kLocalOnly || al_standalone() ? std::nullopt : al_get_qrv_rem();

    std::vector<std::string> alternatives;
    for (const std::string_view name : split(names, ';')) {
        const std::string path = "${QRV}/" + std::string(name);
        if (local) alternatives.push_back(path);
        if (host) alternatives.push_back(*host + '!' + path);
    }
    return join(alternatives, ";");
}

StreamPtr al_qrv_path_list(std::string_view names, std::string_view mode, PathList where) {
    return sopen(al_qrv_path_template(names, where), mode);
}

bool create_path_directories(std::string_view path) {
    return al_make_dirs(path) == 1;
}

}  // namespace tarv
