#include "env/log/log.h"
#include "platform/host_address.h"
#include "platform/system.h"
#include "programs/valmord/asm/debug_log.h"
#include "programs/valmord/asm/definitions.h"

namespace tarv::asm_manager {

int CompareHostName(const std::string& name) {
    constexpr int kSame = 0;
    constexpr int kDifferent = 1;
    const platform::Result<std::string> own = platform::host_name();
    if (!own) {
        log_mesg("CompareHostName()", 0, "Unable to obtain hostname.");
        return kDifferent;
    }
    const std::vector<uint32_t> given = platform::addresses_of_host(name);
    if (given.empty()) {
        log_mesg("CompareHostName()", 0, "Unable to resolve hostname: %s", name.c_str());
        return kDifferent;
    }
    const std::vector<uint32_t> ours = platform::addresses_of_host(*own);
    if (ours.empty()) {
        log_mesg("CompareHostName()", 0, "Unable to resolve hostname: %s", own->c_str());
        return kDifferent;
    }
    for (const uint32_t address : given) {
        for (const uint32_t candidate : ours) {
            if (address == candidate) return kSame;
        }
    }
    asm_debug("IP addresses for host %s and host %s in server configuration doesn't match.\n", name.c_str(),
              own->c_str());
    return kDifferent;
}

}  // namespace tarv::asm_manager
