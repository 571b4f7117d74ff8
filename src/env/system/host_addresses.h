#pragma once

#include <cstdint>
#include <string>

namespace tarv {

/// This host's IPv4 address, first byte highest; the loopback address when its name does not resolve.
uint32_t ipc_host_addr();
/// An empty name is this host; 0 when the name is unknown.
uint32_t blat_host_addr(const std::string& name);
/// "unknown" when the name service has none.
std::string ipc_host_name(uint32_t address);

}  // namespace tarv
