#include "platform/host_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace tarv::platform {

std::string own_host_name() {
    std::array<char, NI_MAXHOST> own{};
    return ::gethostname(own.data(), own.size() - 1) == 0 ? std::string(own.data()) : std::string();
}

std::vector<uint32_t> addresses_of_host(std::string name) {
    if (name.empty()) name = own_host_name();
    const addrinfo wanted{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0) return {};
    std::vector<uint32_t> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        sockaddr_in address;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        addresses.push_back(ntohl(address.sin_addr.s_addr));
    }
    ::freeaddrinfo(found);
    return addresses;
}

std::optional<uint32_t> address_of_host(std::string name) {
    const std::vector<uint32_t> addresses = addresses_of_host(std::move(name));
    if (addresses.empty()) return std::nullopt;
    return addresses.front();
}

std::optional<std::string> name_of_host(uint32_t address) {
    const sockaddr_in host{.sin_family = AF_INET, .sin_addr = {htonl(address)}};
    std::array<char, NI_MAXHOST> name;
    const auto* generic = reinterpret_cast<const sockaddr*>(&host);
    if (::getnameinfo(generic, sizeof host, name.data(), name.size(), nullptr, 0, NI_NAMEREQD) != 0)
        return std::nullopt;
    return name.data();
}

std::optional<std::string> official_name_of_host(const std::string& name) {
    const addrinfo wanted{.ai_flags = AI_CANONNAME, .ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0) return std::nullopt;
    std::optional<std::string> official;
    if (found->ai_canonname) official = found->ai_canonname;
    ::freeaddrinfo(found);
    return official;
}

std::string dotted_address(uint32_t address) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                  address & 0xff);
    return text.data();
}

}  // namespace tarv::platform
