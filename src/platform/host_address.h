#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarv::platform {

/// IPv4 addresses, as numbers whose highest byte is the first of the dotted form.
constexpr uint32_t kLoopbackAddress = 0x7f000001;
/// Where a listening socket takes connections on every interface.
constexpr uint32_t kAnyAddress = 0;

/// An empty name stands for this machine.
std::optional<uint32_t> address_of_host(std::string name);
/// All of them; empty when the name is unknown.
std::vector<uint32_t> addresses_of_host(std::string name);
/// This machine's name; empty when it has none.
std::string own_host_name();
std::optional<std::string> name_of_host(uint32_t address);
/// The official name under which the name resolves; none when it does not.
std::optional<std::string> official_name_of_host(const std::string& name);
/// The dotted form, "127.0.0.1".
std::string dotted_address(uint32_t address);

}  // namespace tarv::platform
