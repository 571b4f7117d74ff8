#include "env/system/system_description.h"

#include "env/system/host_addresses.h"
#include "env/system/host_names.h"
#include "env/system/version.h"
#include "platform/system.h"
#include "util/strings.h"

namespace tarv {
namespace {

std::string dotted(uint32_t address) {
    if (address == 0) return {};
    return formatted("%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
}

}  // namespace

SystemDescription describe_system() {
    const platform::SystemIdentity system = platform::system_identity();
    return {.os_name = system.name,
            .os_version = system.release,
            .host_address = dotted(blat_host_addr(get_host_name())),
            .built_on = version_field(kVersionOsRelease),
            .database = version_field(kVersionDatabase),
            .release = version_field(kVersionRelease),
            .port_version = version_field(kVersionPortNumber)};
}

}  // namespace tarv
