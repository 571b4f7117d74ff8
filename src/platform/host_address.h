#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarv::platform {

/// IPv4 addresses, as numbers whose highest byte is the first of the dotted form.
constexpr uint32_t kLoopbackAddress = 0x7f000001;

/// An empty name stands for this machine.
std::optional<uint32_t> address_of_host(std::string name);
std::optional<std::string> name_of_host(uint32_t address);

}  // namespace tarv::platform
