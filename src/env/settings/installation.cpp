// Which environment this process belongs to, and what the registry says about environments.

#include <cstdlib>

#include "env/files/paths.h"
#include "env/settings/environment_block.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "env/system/errno_results.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/system.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr std::string_view kAffinityKey = "ProcessAffinity";

// What this process has found out about its environment. An empty name or root means that it is
// not known yet and is worked out at the next request.
struct Identity {
    std::string name;
    std::string root;
    int view = kRegView64;
    bool module_mode = false;
};

Identity& identity() {
    static Identity& instance = forgettable(*new Identity);
    return instance;
}

// A module in /opt/q/bin or /opt/q/shlib gives /opt/q. From any other folder the root is the
// generic directory if it exists, and otherwise the current directory, or empty when that cannot
// be read.
std::string root_of_module() {
    const std::string path = reg_module_path();
    for (const std::string_view folder : {"/bin", "/shlib"}) {
        if (al_dirname(path).ends_with(folder)) return al_dirname(al_dirname(path));
    }
    const std::string generic = al_get_generic_dir();
    return platform::file_exists(generic) ? generic : platform::current_directory().value_or("");
}

std::vector<std::string> product_subkeys(int flags) {
    // A hive that cannot be read counts as one without environments.
    return platform::read_registry(reg_hive(RegRoot::kMachine, flags)).value_or({}).subkeys(kProductKey);
}

// Brings two spellings of a directory to one form, so that a trailing separator makes no
// difference.
std::string comparable_path(std::string_view path) {
    return al_to_slashes(trim_right(path, kPathSeparators));
}

// Cuts at the last dot only: "/usr/bin/a.b.x" gives "a.b", and a name without a dot stays whole.
std::string_view program_base_name(std::string_view path) {
    const std::string_view name = al_base_name(path);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

// The first answer is kept, the fallback "Qrv" included, so a later change of QRV_NAME has no
// effect. In module mode the name is the one whose registered root matches al_get_qrv().
std::string reg_current_env_name() {
    std::string& name = identity().name;
    if (name.empty()) {
        name = (identity().module_mode ? reg_find_env_name(al_get_qrv()) : process_variable("QRV_NAME")).value_or("");
    }
    if (name.empty()) name = "Qrv";
    return name;
}

// An empty name makes the next reg_current_env_name() work it out again.
void reg_set_env_name(std::string_view name) {
    identity().name = name;
}

int reg_current_env_view() {
    return identity().view;
}

void reg_set_env_view(int flags) {
    // Only kRegView32 by itself selects the 32-bit view; both flags together, or neither, give the
    // 64-bit one.
    identity().view = (flags & (kRegView32 | kRegView64)) == kRegView32 ? kRegView32 : kRegView64;
}

// More than a test: a match also becomes this process's current environment name, while a miss
// leaves the name as it was.
bool reg_env_exists(std::string_view qrv_dir) {
    const auto name = reg_find_env_name(qrv_dir);
    if (name) reg_set_env_name(*name);
    return name.has_value();
}

// Returns the first environment, in the order of the subkeys, whose root is this directory; those
// without a root value are passed over.
std::optional<std::string> reg_find_env_name(std::string_view qrv_dir, int flags) {
    if (qrv_dir.empty()) return std::nullopt;
    for (const std::string& name : product_subkeys(flags)) {
        const auto root = reg_env_qrv_dir(name, flags);
        if (root && comparable_path(*root) == comparable_path(qrv_dir)) return name;
    }
    return std::nullopt;
}

std::optional<std::string> reg_env_qrv_dir(std::string_view env, int flags) {
    return env.empty() ? std::nullopt : reg_query_value(env, {}, "QRV", flags);
}

// An empty result is not kept, so the next call tries again.
std::string al_get_qrv() {
    std::string& root = identity().root;
    // Read once on purpose: a later change of the variable QRV leaves the root, and qrv.dir$, as first read.
    if (root.empty()) root = identity().module_mode ? root_of_module() : process_variable("QRV").value_or("");
    return root;
}

void al_set_qrv(std::string_view directory) {
    if (!directory.empty()) identity().root = directory;
}

// Must come before the first request for the name or the root, since values already found are not
// worked out again.
void reg_set_module_mode() {
    identity().module_mode = true;
}

std::string reg_module_path() {
    return platform::module_path();
}

std::string al_get_generic_dir(int flags) {
    return GetGenericTarvDirectoryEx("/opt", flags);
}

std::string GetGenericTarvDirectoryEx(std::string_view base_dir, int flags) {
    const std::string base(base_dir);
    const std::string own = base + (flags & kRegView32 ? "/tarv" : "/tarvx64");
    // The directory directly under the base is taken only if this process may both read and write
    // it; the fallback is returned without any check that it exists.
    if (platform::check_access(own, platform::kMayRead | platform::kMayWrite)) return own;
    return base + (flags & kRegView32 ? "/Zelto/Dravik/commonx86" : "/Zelto/Dravik/commonx64");
}

// Answers only for this machine: an empty host, "localhost" or its own host name in any case. For
// other hosts it fills `error`, which stays untouched on success.
std::optional<std::string> GetGenericTarvDirectoryOnRemoteHostEx(std::string_view host, std::string& error, int flags) {
    if (host.empty() || host == "localhost" || equal_ignoring_case(host, platform::host_name().value_or(""))) {
        return al_get_generic_dir(flags);
    }
    error = formatted("GetGenericTarvDirectoryOnRemoteHostEx: RegConnectRegistry ('%s') failed (last error= %d)",
                      std::string(host).c_str(), EOPNOTSUPP);
    return std::nullopt;
}

// Lists the 64-bit view's environments before the 32-bit ones, so a name present in both appears
// twice. A key without QRV is left out, and a missing or non-numeric InstallType counts as 0.
std::vector<InstallInfo> reg_get_install_info() {
    std::vector<InstallInfo> environments;
    for (const int view : {kRegView64, kRegView32}) {
        // One reading of the hive for all environments: a machine may have hundreds.
        const platform::RegistryTree hive = platform::read_registry(reg_hive(RegRoot::kMachine, view)).value_or({});
        for (const std::string& name : hive.subkeys(kProductKey)) {
            const std::string key = reg_path(name);
            const platform::RegistryData* root = hive.find(key, "QRV");
            if (!root) continue;
            const platform::RegistryData* type = hive.find(key, "InstallType");
            environments.push_back({name, reg_data_text(*root, process_variable),
                                    type ? std::atoi(reg_data_text(*type, process_variable).c_str()) : 0, view});
        }
    }
    return environments;
}

// The program's own mask wins, even a stored 0; "default" is asked only when there is none.
// Programs whose names differ only in directory or extension share one entry.
std::optional<uint64_t> reg_get_process_affinity(std::string_view program_path) {
    const auto own = reg_get_env_value(kAffinityKey, program_base_name(program_path));
    return own ? own : reg_get_env_value(kAffinityKey, "default");
}

// A mask of 0 removes the program's entry, after which "default" applies to it again.
bool reg_set_process_affinity(std::string_view program_path, uint64_t mask) {
    const std::string_view program = program_base_name(program_path);
    if (mask == 0) {
        // A program without a value of its own has none to remove.
        return !reg_get_env_value(kAffinityKey, program) ||
               reg_delete_value(reg_current_env_name(), kAffinityKey, program);
    }
    return reg_set_env_qword(kAffinityKey, program, mask);
}

bool al_apply_process_affinity(std::string_view program_path) {
    const uint64_t mask = reg_get_process_affinity(program_path).value_or(0);
    // With no mask, or a mask of 0, the processors are left as they are and the call succeeds.
    return mask == 0 || zero_or_fail(platform::restrict_to_processors(mask)) == 0;
}

}  // namespace tarv
