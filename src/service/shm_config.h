#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

/// The settings of an environment's shared memory server, from its registry key SharedMemory.
struct ShmConfig {
    uint64_t start_address = 0x3000'0000;
    uint32_t max_size_mb = 64;
    bool load_at_startup = true;
    int32_t show_load_errors = 0;  // 0: no report
    std::string load_as_user = "tarv";
    bool maintain_timer = true;
    int32_t default_already_exist = 0;  // the MessageBoxAnswer to whether an old segment is cleared
    bool use_system_start_address = false;
    bool server_supports_system_address = false;  // from the version of the installed server
};

/// For the current environment. A value that is missing or unusable takes its default.
ShmConfig shm_read_config();

/// Whether a server with this file version, such as "8.6.1.3", can choose its start address.
bool supports_system_start_address(std::string_view version);

}  // namespace tarv
