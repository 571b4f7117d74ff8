#include "programs/valmord/protocols.h"

#include <algorithm>
#include <array>

namespace tarv {
namespace {

std::array<logind_protocol, 5>& table() {
    static std::array<logind_protocol, 5> protocols{{
        {"TarVLogin", LoginProtocolId::login, TarvLoginProtocol},
        {"", LoginProtocolId::rexec, RexecProtocol},
        {"TarVSSPI", LoginProtocolId::sspi, TarvSSPIProtocol},
        {"TarvNamedPipes", LoginProtocolId::named_pipes, nullptr},
        {"ASMRequest", LoginProtocolId::service_requests, ASMRequestProtocol},
    }};
    return protocols;
}

uint32_t logind_protocol::*member(ProtocolFlag flag) {
    switch (flag) {
        case ProtocolFlag::supported: return &logind_protocol::supported;
        case ProtocolFlag::enabled: return &logind_protocol::enabled;
        case ProtocolFlag::active: break;
    }
    return &logind_protocol::active;
}

}  // namespace

std::span<logind_protocol> logind_protocols() {
    return table();
}

logind_protocol* logind_find_protocol(LoginProtocolId id) {
    const auto found = std::ranges::find(table(), id, &logind_protocol::id);
    return found == table().end() ? nullptr : &*found;
}

void logind_set_flag(LoginProtocolId id, ProtocolFlag flag, bool on) {
    if (logind_protocol* protocol = logind_find_protocol(id)) protocol->*member(flag) = on ? 1 : 0;
}

bool logind_has_flag(LoginProtocolId id, ProtocolFlag flag) {
    const logind_protocol* protocol = logind_find_protocol(id);
    return protocol && protocol->*member(flag) != 0;
}

std::string_view logind_shown_name(const logind_protocol& protocol) {
    return protocol.name.empty() ? std::string_view("Rexec") : protocol.name;
}

std::string logind_list_names(ProtocolFlag flag) {
    std::string names;
    for (const logind_protocol& protocol : table()) {
        if (protocol.*member(flag) == 0) continue;
        names += logind_shown_name(protocol);
        names += ' ';
    }
    return names;
}

}  // namespace tarv
