// The login protocol's request and reply, as both the login daemon and its clients read and write them. After the
// protocol name "TarVLogin" comes the version, the length of the rest, the crypt method, the enciphered user and
// password, the action, and by version either the command and the client's version text (1) or the daemon's host and
// the environment directory (2). The reply is {1, length, status, text}. All shorts are big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/login_wire.h"

namespace tarv {

inline constexpr std::string_view kLoginProtocolName = "TarVLogin";

// Actions of a request.
inline constexpr int16_t kLoginVerify = 0;
inline constexpr int16_t kLoginStart = 1;
inline constexpr int16_t kLoginSsoStart = 2;
inline constexpr int16_t kLoginSsoCheck = 3;

// Statuses of a reply.
inline constexpr int16_t kLoginSucceeded = 0;
inline constexpr int16_t kLoginRefused = 3;
inline constexpr int16_t kLoginIllegal = 6;
inline constexpr int16_t kLoginFailed = 7;

inline constexpr int16_t kLoginVersion1 = 1;
inline constexpr int16_t kLoginVersion2 = 2;
inline constexpr int16_t kReplyVersion = 1;
/// The method that clients send.
inline constexpr int16_t kDefaultCryptMethod = 3;

// What the daemon keeps of a request's texts, each with its NUL.
inline constexpr size_t kLoginWireText = 2048;  // enciphered user and password, host, directory
inline constexpr size_t kLoginNameRoom = 257;   // deciphered user and password
inline constexpr size_t kLoginCommandRoom = 260;
inline constexpr size_t kLoginVersionRoom = 8;

/// One row of the crypt-method table: both operations return nothing on failure.
struct bl_crypt_method {
    int32_t id;
    std::optional<std::string> (*encrypt)(std::string_view plain, size_t room);
    std::optional<std::string> (*decrypt)(std::string_view enciphered, size_t room);
};

/// The row of `id`; null, after logging "Unknown crypt-method %d", when there is none.
const bl_crypt_method* GetCryptMethod(int id);
/// Method 3, into 2048 bytes.
std::optional<std::string> bl_encrypt_default(std::string_view text);
/// Nothing for an unknown method or a text that does not decipher into `room` bytes.
std::optional<std::string> bl_decrypt_with_method(std::string_view text, size_t room, int id);

/// A request as the daemon's reader delivers it, deciphered.
struct TarvLoginRequest {
    int16_t version = 0;
    int16_t crypt_method = 0;
    std::string user;
    std::string password;  // or the single sign-on ticket
    int16_t action = 0;
    std::string command;         // version 1
    std::string client_version;  // version 1
    std::string host;            // version 1: the peer's name, looked up; version 2: the daemon's host as sent
    std::string directory;       // version 2
};

/// Where a request's texts go, and how much room each has with its NUL.
struct LoginRequestRooms {
    size_t user = kLoginNameRoom;
    size_t password = kLoginNameRoom;
    size_t host = kLoginWireText;
    size_t directory = kLoginWireText;
    size_t command = kLoginCommandRoom;
    size_t version_text = kLoginVersionRoom;
    bool look_up_peer = true;  // version 1: name the peer's address in `host`
};

/// Version 1: actions 0 and 1, with the command and this runtime's version text.
int bl_send_login_request(bl_connection& connection, std::string_view user, std::string_view password, int16_t action,
                          std::string_view command);
/// Version 2: actions 2 and 3, with the daemon's host and the environment directory there.
int bl_send_login_request_v2(bl_connection& connection, std::string_view user, std::string_view password,
                             int16_t action, std::string_view host, std::string_view directory);

/// The daemon's reader, after the protocol name. 0, or -1 after logging: another version (its rest is skipped), an
/// unknown method, a text longer than its room, or one that does not decipher.
int bl_recv_login_request(bl_connection& connection, TarvLoginRequest& request,
                          const LoginRequestRooms& rooms = LoginRequestRooms());

/// The reply block {1, length, status, text}.
int bl_send_request_block(bl_connection& connection, int16_t status, std::string_view text);
/// The rest of a reply whose version the caller has read. A text that needs more than `room` bytes with its NUL
/// fails.
int bl_recv_reply(bl_connection& connection, int16_t& status, std::string& text, size_t room, int16_t version);

/// The reply block's bytes, as bl_send_request_block sends them.
std::string login_reply_block(int16_t status, std::string_view text);

}  // namespace tarv
