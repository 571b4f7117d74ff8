#include "ipc/login_request.h"

#include <algorithm>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/users/password.h"
#include "platform/host_address.h"
#include "platform/tcp_socket.h"

namespace tarv {
namespace {

constexpr const char* kArea = "TarvLogin";

std::optional<std::string> kept(CipherResult result) {
    if (!result) return std::nullopt;
    return std::move(result.text);
}

std::optional<std::string> crypt1_encrypt(std::string_view plain, size_t room) {
    std::optional<std::string> encoded = user_pwd_encode_plain(plain);
    if (!encoded || encoded->size() >= room) return std::nullopt;
    return encoded;
}

std::optional<std::string> crypt1_decrypt(std::string_view enciphered, size_t room) {
    return kept(user_pwd_decrypt(enciphered, kCryptPlain, room));
}

/// The tagged method without its tag; where that method cannot be used, the plain one.
std::optional<std::string> crypt3_encrypt(std::string_view plain, size_t room) {
    if (std::optional<std::string> enciphered = kept(user_pwd_encrypt(plain, kCryptS1, CryptTag::kOmit, room))) {
        return enciphered;
    }
    return crypt1_encrypt(plain, room);
}

std::optional<std::string> crypt3_decrypt(std::string_view enciphered, size_t room) {
    return kept(user_pwd_decrypt(enciphered, kCryptS1, room));
}

constexpr bl_crypt_method kCryptMethods[] = {
    {1, crypt1_encrypt, crypt1_decrypt},
    {3, crypt3_encrypt, crypt3_decrypt},
    {4, crypt3_encrypt, crypt3_decrypt},
};

/// The length field: the bytes behind it.
std::optional<int16_t> request_length(std::initializer_list<std::string_view> texts) {
    size_t length = 8;  // method, action and the four NULs
    for (std::string_view text : texts) length += text.size();
    if (length > static_cast<size_t>(INT16_MAX)) {
        log_mesg(kArea, 0, "Request of %zu bytes exceeds %d bytes", length, INT16_MAX);
        return std::nullopt;
    }
    return static_cast<int16_t>(length);
}

struct Enciphered {
    std::string user;
    std::string password;
};

std::optional<Enciphered> encipher(std::string_view user, std::string_view password) {
    const bl_crypt_method* method = GetCryptMethod(kDefaultCryptMethod);
    if (!method) {
        log_mesg(kArea, 0, "Encryption failure");
        return std::nullopt;
    }
    std::optional<std::string> secret_user = method->encrypt(user, kLoginWireText);
    std::optional<std::string> secret_password = secret_user ? method->encrypt(password, kLoginWireText) : std::nullopt;
    if (!secret_password) {
        log_mesg(kArea, 0, "Encryption failure");
        return std::nullopt;
    }
    return Enciphered{std::move(*secret_user), std::move(*secret_password)};
}

int send_request(bl_connection& connection, int16_t version, std::string_view user, std::string_view password,
                 int16_t action, std::string_view fifth, std::string_view sixth) {
    const std::optional<Enciphered> secret = encipher(user, password);
    if (!secret) return -1;
    const std::optional<int16_t> length = request_length({secret->user, secret->password, fifth, sixth});
    if (!length) return -1;
    std::string block(kLoginProtocolName);
    block.push_back('\0');
    const auto put_short = [&](int16_t value) {
        block.push_back(static_cast<char>(static_cast<uint16_t>(value) >> 8));
        block.push_back(static_cast<char>(value));
    };
    const auto put_string = [&](std::string_view text) {
        block.append(text);
        block.push_back('\0');
    };
    put_short(version);
    put_short(*length);
    put_short(kDefaultCryptMethod);
    put_string(secret->user);
    put_string(secret->password);
    put_short(action);
    put_string(fifth);
    put_string(sixth);
    return bl_send_bytes(connection, block);
}

std::string peer_host_name(int socket) {
    const platform::Result<platform::SocketAddress> peer = platform::peer_address_of(socket);
    if (!peer) return {};
    return platform::name_of_host(peer->address).value_or("");
}

}  // namespace

const bl_crypt_method* GetCryptMethod(int id) {
    const auto found = std::ranges::find(kCryptMethods, id, &bl_crypt_method::id);
    if (found != std::end(kCryptMethods)) return found;
    log_mesg("GetCryptMethod", 0, "Unknown crypt-method %d", id);
    return nullptr;
}

std::optional<std::string> bl_encrypt_default(std::string_view text) {
    const bl_crypt_method* method = GetCryptMethod(kDefaultCryptMethod);
    return method ? method->encrypt(text, kLoginWireText) : std::nullopt;
}

std::optional<std::string> bl_decrypt_with_method(std::string_view text, size_t room, int id) {
    const bl_crypt_method* method = GetCryptMethod(id);
    return method ? method->decrypt(text, room) : std::nullopt;
}

int bl_send_login_request(bl_connection& connection, std::string_view user, std::string_view password, int16_t action,
                          std::string_view command) {
    return send_request(connection, kLoginVersion1, user, password, action, command, al_version_text());
}

int bl_send_login_request_v2(bl_connection& connection, std::string_view user, std::string_view password,
                             int16_t action, std::string_view host, std::string_view directory) {
    return send_request(connection, kLoginVersion2, user, password, action, host, directory);
}

int bl_recv_login_request(bl_connection& connection, TarvLoginRequest& request, const LoginRequestRooms& rooms) {
    int16_t length = 0;
    if (bl_recv_short(connection, request.version) != 0 || bl_recv_short(connection, length) != 0) return -1;
    if (request.version != kLoginVersion1 && request.version != kLoginVersion2) {
        log_mesg(kArea, 0, "Unknown protocol version (client sends: %d, daemon expects %d)", request.version,
                 kLoginVersion2);
        if (length > 0) bl_skip(connection, static_cast<size_t>(length));
        return -1;
    }
    std::string user, password;
    if (bl_recv_short(connection, request.crypt_method) != 0 || bl_recv_string(connection, user, kLoginWireText) != 0 ||
        bl_recv_string(connection, password, kLoginWireText) != 0 || bl_recv_short(connection, request.action) != 0) {
        return -1;
    }
    if (request.version == kLoginVersion1) {
        if (bl_recv_string(connection, request.command, rooms.command) != 0 ||
            bl_recv_string(connection, request.client_version, rooms.version_text) != 0) {
            return -1;
        }
        if (rooms.look_up_peer) request.host = peer_host_name(connection.socket);
    } else if (bl_recv_string(connection, request.host, rooms.host) != 0 ||
               bl_recv_string(connection, request.directory, rooms.directory) != 0) {
        return -1;
    }
    const bl_crypt_method* method = GetCryptMethod(request.crypt_method);
    if (!method) return -1;
    std::optional<std::string> plain_user = method->decrypt(user, rooms.user);
    if (!plain_user) return -1;
    std::optional<std::string> plain_password = method->decrypt(password, rooms.password);
    if (!plain_password) return -1;
    request.user = std::move(*plain_user);
    request.password = std::move(*plain_password);
    return 0;
}

std::string login_reply_block(int16_t status, std::string_view text) {
    std::string block;
    const auto put_short = [&](int value) {
        block.push_back(static_cast<char>(static_cast<uint16_t>(value) >> 8));
        block.push_back(static_cast<char>(value));
    };
    put_short(kReplyVersion);
    put_short(static_cast<int>(text.size() + 3));
    put_short(status);
    block.append(text);
    block.push_back('\0');
    return block;
}

int bl_send_request_block(bl_connection& connection, int16_t status, std::string_view text) {
    if (text.size() + 3 > static_cast<size_t>(INT16_MAX)) return -1;
    return bl_send_bytes(connection, login_reply_block(status, text));
}

int bl_recv_reply(bl_connection& connection, int16_t& status, std::string& text, size_t room, int16_t version) {
    int16_t length = 0;
    if (bl_recv_short(connection, length) != 0) return -1;
    if (version != kReplyVersion) {
        log_mesg(kArea, 0, "Protocol mismatch (client expects: %d, daemon sends %d)", kReplyVersion, version);
        if (length > 0) bl_skip(connection, static_cast<size_t>(length));
        return -1;
    }
    if (bl_recv_short(connection, status) != 0 || bl_recv_string(connection, text, room) != 0) return -1;
    return 0;
}

}  // namespace tarv
