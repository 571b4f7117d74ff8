#include "ipc/shm_names.h"

#include <utility>

#include "env/files/directories.h"
#include "env/settings/resources.h"
#include "platform/file.h"
#include "util/checksums.h"
#include "util/strings.h"

namespace tarv {
namespace {

bool use_param_file = false;

std::string config_path_below(const std::string& root) {
    return root + (use_param_file ? "/lib/shm_param" : "/lib/shm_config");
}

std::string root_directory() {
    ldres_load_defaults();
    return get_qrv_dir();
}

}  // namespace

bool shm_uses_param_file() {
    return use_param_file;
}

bool shm_set_param_file(bool on) {
    return std::exchange(use_param_file, on) != on;
}

std::string shm_config_path() {
    return config_path_below(root_directory());
}

int32_t ShmGetKey() {
    constexpr uint32_t kEnvironmentBit = 0x8000'0000;
    return static_cast<int32_t>(al_name_checksum(shm_config_path()) | kEnvironmentBit);
}

platform::SharedName shm_segment_name() {
    const std::string configured = root_directory();
    const std::string root = platform::canonical_path(configured).value_or(configured);
    return {"tarv-" + sha1_hex(config_path_below(root)), platform::file_status(root).value_or({}).group};
}

platform::SharedName shm_sync_name(ShmSyncObject object) {
    platform::SharedName name = shm_segment_name();
    name.name += formatted(".%d", static_cast<int>(object));
    return name;
}

}  // namespace tarv
