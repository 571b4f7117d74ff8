#include "ipc/login_reply.h"

#include "ipc/login_request.h"

namespace tarv {

std::string logind_reply_bytes(LoginProtocolId protocol, int16_t status, std::optional<std::string_view> text) {
    const std::string_view shown = text ? text->substr(0, kMaxReplyText) : std::string_view();
    switch (protocol) {
        case LoginProtocolId::rexec: {
            if (!text) return std::string(1, '\0');
            std::string bytes(1, '\1');
            bytes.append(shown.substr(0, kMaxRexecText));
            bytes.append("\n", 2);
            return bytes;
        }
        case LoginProtocolId::login: return login_reply_block(status, shown);
        case LoginProtocolId::sspi: {
            const auto length = static_cast<uint16_t>(shown.size() + 1);
            std::string bytes{'\0', '\0', static_cast<char>(length >> 8), static_cast<char>(length)};
            bytes.append(shown);
            bytes.push_back('\0');
            return bytes;
        }
        default: return {};
    }
}

}  // namespace tarv
