// The framing of the login daemon's conversations: a socket with a small receive buffer, and big-endian shorts,
// longs, strings and counted blocks. The login protocol, the SSPI logon and the application service requests all
// speak it, on both sides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr size_t kLoginReceiveRoom = 512;
inline constexpr size_t kServiceRequestRoom = 514;

/// One conversation. The socket is the caller's, who closes it. Each reading primitive consumes from the buffer and
/// receives more until it has what it needs; after any failure the unread count is 0.
struct bl_connection {
    int socket = -1;
    std::array<char, kLoginReceiveRoom> buffer{};
    size_t position = 0;  // of the first unread byte
    int32_t unread = 0;
    int16_t request_version = 0;                           // the application service requests only
    std::array<char, kServiceRequestRoom> request_area{};  // likewise
    int32_t timeout = 0;                                   // seconds; 0 or less: sends and receives block

    std::string_view unread_bytes() const { return {buffer.data() + position, static_cast<size_t>(unread)}; }
};

// All return 0, or -1 after logging, with the error class 3 set.

int bl_send_bytes(bl_connection& connection, std::string_view bytes);
inline int bl_send_raw(bl_connection& connection, std::string_view bytes) {
    return bl_send_bytes(connection, bytes);
}
int bl_send_short(bl_connection& connection, int16_t value);
int bl_send_long(bl_connection& connection, int32_t value);
/// The text and its NUL.
int bl_send_string(bl_connection& connection, std::string_view text);
/// A short count, then the bytes; more than 32767 bytes fail.
int bl_send_counted(bl_connection& connection, std::string_view bytes);
int bl_send_typed_block(bl_connection& connection, int16_t type, std::string_view bytes);

/// Receives at most `missing` more bytes behind the unread ones, in one receive.
int RecvBytes(bl_connection& connection, size_t missing);

int bl_recv_short(bl_connection& connection, int16_t& value);
int bl_recv_long(bl_connection& connection, int32_t& value);
/// The bytes up to the NUL, which is consumed too. A text that with its NUL needs more than `room` bytes fails,
/// after logging "String exceeds %zu bytes": it is never cut.
int bl_recv_string(bl_connection& connection, std::string& text, size_t room);
int bl_recv_raw(bl_connection& connection, std::span<char> bytes);
/// A short count, then that many bytes; a negative count fails.
std::optional<std::string> bl_recv_block(bl_connection& connection);
/// A string of at most `room` bytes with its NUL, then a counted block.
std::optional<std::string> bl_recv_string_and_block(bl_connection& connection, std::string& text, size_t room);
int bl_skip(bl_connection& connection, size_t count);

}  // namespace tarv
