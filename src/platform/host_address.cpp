#include "platform/host_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace tarv::platform {

std::optional<uint32_t> address_of_host(std::string name) {
    if (std::array<char, NI_MAXHOST> own{}; name.empty() && ::gethostname(own.data(), own.size() - 1) == 0)
        name = own.data();
    const addrinfo wanted{.ai_family = AF_INET};
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0) return std::nullopt;
    sockaddr_in first;
    std::memcpy(&first, found->ai_addr, sizeof first);
    ::freeaddrinfo(found);
    return ntohl(first.sin_addr.s_addr);
}

std::optional<std::string> name_of_host(uint32_t address) {
    const sockaddr_in host{.sin_family = AF_INET, .sin_addr = {htonl(address)}};
    std::array<char, NI_MAXHOST> name;
    const auto* generic = reinterpret_cast<const sockaddr*>(&host);
    if (::getnameinfo(generic, sizeof host, name.data(), name.size(), nullptr, 0, NI_NAMEREQD) != 0)
        return std::nullopt;
    return name.data();
}

}  // namespace tarv::platform
