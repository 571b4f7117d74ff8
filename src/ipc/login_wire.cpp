#include "ipc/login_wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "env/log/log.h"
#include "ipc/server_start.h"
#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/wait.h"

namespace tarv {
namespace {

constexpr const char* kSendArea = "TarvLogin";
constexpr int kSelectTries = 5;

const char* timeout_word(bool timed_out) {
    return timed_out ? "operation timed out" : "no timeout";
}

int send_failed(bool timed_out, int error) {
    log_mesg(kSendArea, 0, "send() failed, %s (%d)", timeout_word(timed_out), error);
    ipc_set_error_class(IpcErrorClass::unknown_host);
    errno = error;
    return -1;
}

int receive_failed(bl_connection& connection, bool timed_out, int error) {
    log_mesg("RecvBytes", 0, "Failed to recieve data, %s (error=%d)", timeout_word(timed_out), error);
    ipc_set_error_class(IpcErrorClass::unknown_host);
    connection.unread = 0;
    connection.position = 0;
    return -1;
}

/// Waits for the socket to become readable within the connection's time-out; false with `timed_out` or `error`.
bool wait_for_bytes(const bl_connection& connection, bool& timed_out, int& error) {
    for (int tries = 0; tries < kSelectTries; ++tries) {
        platform::Watch watch{.descriptor = connection.socket};
        const platform::Result<int> ready =
            platform::wait_for_any({&watch, 1}, std::chrono::seconds(connection.timeout));
        if (ready && *ready > 0) return true;
        if (ready) {
            timed_out = true;
            return false;
        }
        if (ready.error().number != EINTR && ready.error().number != EAGAIN) {
            error = ready.error().number;
            log_mesg("ipc", 0, "SockRecv: select failed (error %d)", error);
            return false;
        }
        error = ready.error().number;
    }
    return false;
}

/// Consumes `count` unread bytes into `target`, receiving as needed.
int take(bl_connection& connection, char* target, size_t count) {
    while (count > 0) {
        if (connection.unread == 0 && RecvBytes(connection, count) != 0) return -1;
        const size_t piece = std::min(count, static_cast<size_t>(connection.unread));
        if (target) {
            std::memcpy(target, connection.buffer.data() + connection.position, piece);
            target += piece;
        }
        connection.position += piece;
        connection.unread -= static_cast<int32_t>(piece);
        count -= piece;
    }
    return 0;
}

}  // namespace

int bl_send_bytes(bl_connection& connection, std::string_view bytes) {
    if (connection.timeout <= 0) {
        const platform::Status sent = platform::send_all(connection.socket, bytes);
        return sent ? 0 : send_failed(false, sent.error().number);
    }
    const std::chrono::milliseconds limit = std::chrono::seconds(connection.timeout);
    while (!bytes.empty()) {
        const platform::Result<size_t> sent = platform::send_within(connection.socket, bytes, limit);
        if (!sent) return send_failed(false, sent.error().number);
        if (*sent == 0) return send_failed(true, ETIMEDOUT);
        bytes.remove_prefix(*sent);
    }
    return 0;
}

int bl_send_short(bl_connection& connection, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    const char bytes[2] = {static_cast<char>(bits >> 8), static_cast<char>(bits)};
    return bl_send_bytes(connection, {bytes, 2});
}

int bl_send_long(bl_connection& connection, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                           static_cast<char>(bits)};
    return bl_send_bytes(connection, {bytes, 4});
}

int bl_send_string(bl_connection& connection, std::string_view text) {
    std::string bytes(text);
    bytes.push_back('\0');
    return bl_send_bytes(connection, bytes);
}

int bl_send_counted(bl_connection& connection, std::string_view bytes) {
    if (bytes.size() > INT16_MAX) {
        log_mesg(kSendArea, 0, "Block of %zu bytes exceeds %d bytes", bytes.size(), INT16_MAX);
        return -1;
    }
    if (bl_send_short(connection, static_cast<int16_t>(bytes.size())) != 0) return -1;
    return bl_send_bytes(connection, bytes);
}

int bl_send_typed_block(bl_connection& connection, int16_t type, std::string_view bytes) {
    if (bl_send_short(connection, type) != 0) return -1;
    return bl_send_counted(connection, bytes);
}

int RecvBytes(bl_connection& connection, size_t missing) {
    if (connection.unread == 0) connection.position = 0;
    if (connection.position != 0) {
        std::memmove(connection.buffer.data(), connection.buffer.data() + connection.position, connection.unread);
        connection.position = 0;
    }
    const size_t room = connection.buffer.size() - connection.unread;
    const size_t wanted = std::min(missing, room);
    if (wanted == 0) return 0;

    bool timed_out = false;
    int error = 0;
    if (connection.timeout > 0 && !wait_for_bytes(connection, timed_out, error)) {
        return receive_failed(connection, timed_out, error);
    }
    const platform::Result<size_t> received =
        platform::receive_some(connection.socket, {connection.buffer.data() + connection.unread, wanted});
    if (!received || *received == 0) {
        error = received ? 0 : received.error().number;
        if (connection.timeout > 0) log_mesg("ipc", 0, "SockRecv: recv failed (error %d)", error);
        return receive_failed(connection, false, error);
    }
    connection.unread += static_cast<int32_t>(*received);
    return 0;
}

int bl_recv_short(bl_connection& connection, int16_t& value) {
    unsigned char bytes[2];
    if (take(connection, reinterpret_cast<char*>(bytes), 2) != 0) return -1;
    value = static_cast<int16_t>(bytes[0] << 8 | bytes[1]);
    return 0;
}

int bl_recv_long(bl_connection& connection, int32_t& value) {
    unsigned char bytes[4];
    if (take(connection, reinterpret_cast<char*>(bytes), 4) != 0) return -1;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]);
    return 0;
}

int bl_recv_string(bl_connection& connection, std::string& text, size_t room) {
    text.clear();
    for (;;) {
        if (connection.unread == 0 && RecvBytes(connection, 1) != 0) return -1;
        const std::string_view unread = connection.unread_bytes();
        const size_t end = unread.find('\0');
        const size_t piece = end == std::string_view::npos ? unread.size() : end;
        if (text.size() + piece + 1 > room) {
            log_mesg(kSendArea, 0, "String exceeds %zu bytes", room);
            connection.unread = 0;
            connection.position = 0;
            return -1;
        }
        text.append(unread.substr(0, piece));
        const size_t consumed = end == std::string_view::npos ? piece : piece + 1;
        connection.position += consumed;
        connection.unread -= static_cast<int32_t>(consumed);
        if (end != std::string_view::npos) return 0;
    }
}

int bl_recv_raw(bl_connection& connection, std::span<char> bytes) {
    return take(connection, bytes.data(), bytes.size());
}

std::optional<std::string> bl_recv_block(bl_connection& connection) {
    int16_t count = 0;
    if (bl_recv_short(connection, count) != 0) return std::nullopt;
    if (count < 0) {
        log_mesg(kSendArea, 0, "Negative block length %d", count);
        return std::nullopt;
    }
    std::string block(static_cast<size_t>(count), '\0');
    if (take(connection, block.data(), block.size()) != 0) return std::nullopt;
    return block;
}

std::optional<std::string> bl_recv_string_and_block(bl_connection& connection, std::string& text, size_t room) {
    if (bl_recv_string(connection, text, room) != 0) return std::nullopt;
    return bl_recv_block(connection);
}

int bl_skip(bl_connection& connection, size_t count) {
    return take(connection, nullptr, count);
}

}  // namespace tarv
