// The message of a logon over the local socket: 344 bytes, a host name of 80 bytes, a port in network order, a
// command of 260 bytes and two unused bytes. The daemon's answer is 80 bytes: zeros, or the text of the failure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarv {

inline constexpr size_t kLocalLogonMessageSize = 344;
inline constexpr size_t kLocalLogonHostRoom = 80;
inline constexpr size_t kLocalLogonCommandRoom = 260;
inline constexpr size_t kLocalLogonAnswerSize = 80;

struct LocalLogonMessage {
    std::string host;
    uint16_t port = 0;
    std::string command;
};

/// Nothing for a message of another length or a field without its NUL.
std::optional<LocalLogonMessage> read_local_logon_message(std::span<const char> bytes);
/// The bytes of a message; nothing when a field is too long for its room.
std::optional<std::array<char, kLocalLogonMessageSize>> write_local_logon_message(const LocalLogonMessage& message);

/// All zeros for success; else "Unified Logon over Named Pipe failed (error %d)", zero-filled.
std::array<char, kLocalLogonAnswerSize> local_logon_answer(int error);

}  // namespace tarv
