#include "programs/valmord/local_logon_message.h"

#include <cstring>

#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kPortOffset = kLocalLogonHostRoom;
constexpr size_t kCommandOffset = kPortOffset + 2;

/// The text before the field's first NUL; nothing when it has none.
std::optional<std::string> field(std::span<const char> bytes) {
    const void* end = std::memchr(bytes.data(), '\0', bytes.size());
    if (!end) return std::nullopt;
    return std::string(bytes.data(), static_cast<const char*>(end));
}

}  // namespace

std::optional<LocalLogonMessage> read_local_logon_message(std::span<const char> bytes) {
    if (bytes.size() != kLocalLogonMessageSize) return std::nullopt;
    LocalLogonMessage message;
    std::optional<std::string> host = field(bytes.subspan(0, kLocalLogonHostRoom));
    std::optional<std::string> command = field(bytes.subspan(kCommandOffset, kLocalLogonCommandRoom));
    if (!host || !command) return std::nullopt;
    message.host = std::move(*host);
    message.command = std::move(*command);
    message.port = static_cast<uint16_t>(static_cast<unsigned char>(bytes[kPortOffset]) << 8 |
                                         static_cast<unsigned char>(bytes[kPortOffset + 1]));
    return message;
}

std::optional<std::array<char, kLocalLogonMessageSize>> write_local_logon_message(const LocalLogonMessage& message) {
    if (message.host.size() >= kLocalLogonHostRoom || message.command.size() >= kLocalLogonCommandRoom)
        return std::nullopt;
    std::array<char, kLocalLogonMessageSize> bytes{};
    message.host.copy(bytes.data(), message.host.size());
    bytes[kPortOffset] = static_cast<char>(message.port >> 8);
    bytes[kPortOffset + 1] = static_cast<char>(message.port & 0xff);
    message.command.copy(bytes.data() + kCommandOffset, message.command.size());
    return bytes;
}

std::array<char, kLocalLogonAnswerSize> local_logon_answer(int error) {
    std::array<char, kLocalLogonAnswerSize> answer{};
    if (error == 0) return answer;
    const std::string text = formatted("Unified Logon over Named Pipe failed (error %d)", error);
    text.copy(answer.data(), std::min(text.size(), answer.size() - 1));
    return answer;
}

}  // namespace tarv
