// How the login daemon answers a client before the boot program takes the connection over: one form for each
// protocol, so that each client reads what its own protocol promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// The daemon's protocol numbers.
enum class LoginProtocolId : int32_t {
    none = 0,
    rexec = 1,
    login = 2,
    sspi = 3,
    service_requests = 4,
    named_pipes = 5,
};

/// A reply's text is cut at this many characters.
inline constexpr size_t kMaxReplyText = 2046;
/// A rexec notification carries at most this many characters of its text.
inline constexpr size_t kMaxRexecText = 509;

/// The bytes that answer a client of `protocol`: for rexec a zero byte without a text, else the byte 1, the text, a
/// line feed and a zero byte; for the login protocol the reply block; for SSPI {0, length + 1, text}; for any other
/// protocol nothing.
std::string logind_reply_bytes(LoginProtocolId protocol, int16_t status, std::optional<std::string_view> text);

}  // namespace tarv
