/*
 * Answers questions about host addresses and names through the platform's name service, and keeps
 * this host's address for the life of the process.
 */
#include "env/system/host_addresses.h"

#include "platform/host_address.h"

namespace tarv {

uint32_t ipc_host_addr() {
    static const uint32_t address = platform::address_of_host("").value_or(platform::kLoopbackAddress);
    return address;
}

uint32_t blat_host_addr(const std::string& name) {
    return name.empty() ? ipc_host_addr() : platform::address_of_host(name).value_or(0);
}

// The latest answer is kept, "unknown" included, so asking again about the same address costs no
// second lookup.
std::string ipc_host_name(uint32_t address) {
    static std::pair<uint32_t, std::string> last;
    if (last.second.empty() || last.first != address)
        last = {address, platform::name_of_host(address).value_or("unknown")};
    return last.second;
}

}  // namespace tarv
