#include "ipc/asm_block.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "env/log.h"
#include "ipc/server_start.h"
#include "ipc/sock_client.h"
#include "util/bytes.h"

namespace tarv {
namespace {

constexpr int kSent = 0;
constexpr int kFailed = kAsmCommunicationFailed;

constexpr const char* kRequestNames[] = {
    "unknown message",       "open connection",        "close connection",     "get service instances",
    "start service instance", "stop service instance", "start all instances",  "stop all instances",
    "put instance ID",       "get files",              "put files",
};

constexpr const char* kStatusTexts[] = {
    "Succes",           "Invalid data",           "Invalid or unknown service", "Service already started",
    "Service not started", "Service already stopped", "Service not stopped",     "Version mismatch",
    "Communication failed", "Server timeout",       "No response",               "Address in use",
    "Invalid socket",
};

constexpr const char* kStateNames[] = {"unknown", "stopped", "running", "defined"};

void put_short(std::string& out, int16_t value) {
    char bytes[2];
    store_big_endian(bytes, value);
    out.append(bytes, 2);
}

void put_long(std::string& out, int32_t value) {
    char bytes[4];
    store_big_endian(bytes, value);
    out.append(bytes, 4);
}

std::string encode(int16_t version, bool long_length, const AsmBlock& block) {
    std::string out;
    out.reserve(static_cast<size_t>(block.length) + 8);
    put_short(out, version);
    if (long_length) {
        put_long(out, block.length);
    } else {
        put_short(out, static_cast<int16_t>(block.length));
    }
    put_short(out, block.code);
    put_short(out, static_cast<int16_t>(block.strings.size()));
    for (const std::string& text : block.strings) out.append(text.c_str(), text.size() + 1);
    return out;
}

/// Code, count and strings, within the `length` bytes that the block announced; the rest of them is skipped.
int receive_body(AsmConnection& connection, int64_t length, AsmBlock& block) {
    const std::optional<int16_t> code = connection.receive_short();
    const std::optional<int16_t> count = code ? connection.receive_short() : std::nullopt;
    if (!count) return kFailed;
    block.code = *code;
    int64_t left = length - 4;
    const int strings = std::max<int>(*count, 0);
    for (int i = 0; i < strings; ++i) {
        if (left <= 0) return kFailed;
        std::optional<std::string> text = connection.receive_string(static_cast<size_t>(left));
        if (!text) return kFailed;
        left -= static_cast<int64_t>(text->size()) + 1;
        block.strings.push_back(std::move(*text));
    }
    block.length = static_cast<int32_t>(length - std::max<int64_t>(left, 0));
    return left > 0 && !connection.skip(left) ? kFailed : 0;
}

}  // namespace

bool AsmBlock::add(int16_t status, std::string_view text) {
    if (text.find('\0') != std::string_view::npos || strings.size() >= 0xFFFF ||
        static_cast<int64_t>(length) + static_cast<int64_t>(text.size()) + 1 > kAsmMaxBlock) {
        return false;
    }
    strings.emplace_back(text);
    length += static_cast<int32_t>(text.size()) + 1;
    if (code == 0) code = status;
    return true;
}

AsmConnection::AsmConnection(int socket, int timeout_seconds) : socket(socket) {
    const int timeout = timeout_seconds > 0 ? timeout_seconds : kNoTimeout;
    receive_ = [socket, timeout](std::span<char> into) -> int64_t {
        bool timed_out = false;
        const int64_t count = SockRecv(socket, into, timeout, timed_out, false);
        if (count < 0) {
            log_mesg("RecvBytes", 0, "Failed to recieve data, %s (error=%d)",
                     timed_out ? "operation timed out" : "no timeout", errno);
            ipc_set_error_class(IpcErrorClass::unknown_host);
        }
        return count;
    };
    send_ = [socket, timeout](std::string_view bytes) {
        bool timed_out = false;
        if (SockSend(socket, bytes, timeout, timed_out) == static_cast<int64_t>(bytes.size())) return true;
        log_mesg("TarvLogin", 0, "send() failed, %s (%d)", timed_out ? "operation timed out" : "no timeout", errno);
        ipc_set_error_class(IpcErrorClass::unknown_host);
        return false;
    };
}

bool AsmConnection::send(std::string_view bytes) {
    return send_(bytes);
}

bool AsmConnection::fill() {
    if (position_ > 0) {
        std::memmove(buffer_, buffer_ + position_, count_);
        position_ = 0;
    }
    const int64_t received = receive_(std::span<char>(buffer_ + count_, sizeof buffer_ - count_));
    if (received <= 0) {
        count_ = 0;
        return false;
    }
    count_ += static_cast<size_t>(received);
    return true;
}

bool AsmConnection::receive(std::span<char> out) {
    size_t done = 0;
    while (done < out.size()) {
        if (count_ == 0 && !fill()) return false;
        const size_t piece = std::min(count_, out.size() - done);
        std::memcpy(out.data() + done, buffer_ + position_, piece);
        done += piece;
        position_ += piece;
        count_ -= piece;
    }
    return true;
}

std::optional<int16_t> AsmConnection::receive_short() {
    char bytes[2];
    if (!receive(bytes)) return std::nullopt;
    return load_big_endian<int16_t>(bytes);
}

std::optional<int32_t> AsmConnection::receive_long() {
    char bytes[4];
    if (!receive(bytes)) return std::nullopt;
    return load_big_endian<int32_t>(bytes);
}

std::optional<std::string> AsmConnection::receive_string(size_t limit) {
    std::string text;
    for (;;) {
        if (count_ == 0 && !fill()) return std::nullopt;
        const char* const start = buffer_ + position_;
        const void* const end = std::memchr(start, '\0', count_);
        const size_t piece = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : count_;
        if (text.size() + piece + (end ? 1 : 0) > limit) return std::nullopt;
        text.append(start, piece);
        position_ += piece + (end ? 1 : 0);
        count_ -= piece + (end ? 1 : 0);
        if (end) return text;
    }
}

bool AsmConnection::skip(int64_t count) {
    char sink[512];
    while (count > 0) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(count, sizeof sink));
        if (!receive(std::span<char>(sink, piece))) return false;
        count -= static_cast<int64_t>(piece);
    }
    return true;
}

std::string asm_encode_request(const AsmBlock& block) {
    return encode(kAsmVersion, true, block);
}

int asm_send_request_block(AsmConnection& connection, const AsmBlock& block) {
    std::string bytes(kAsmTag);
    bytes.push_back('\0');
    bytes += asm_encode_request(block);
    return connection.send(bytes) ? kSent : kFailed;
}

int SendASMResponseBlock(AsmConnection& connection, const AsmBlock& block) {
    const bool long_length = connection.peer_version > 2;
    if (!long_length && block.length > 0x7FFF) return kFailed;
    return connection.send(encode(connection.peer_version, long_length, block)) ? kSent : kFailed;
}

int RecvASMRequestBlock(AsmConnection& connection, AsmBlock& block) {
    block = AsmBlock();
    const std::optional<int16_t> version = connection.receive_short();
    if (!version) return kFailed;
    connection.peer_version = *version;
    std::optional<int32_t> length;
    if (*version > 2) {
        length = connection.receive_long();
    } else if (const std::optional<int16_t> short_length = connection.receive_short()) {
        length = static_cast<uint16_t>(*short_length);
    }
    if (!length || *length < 4 || *length > kAsmMaxBlock) return kFailed;
    if (*version > kAsmVersion) {
        log_mesg("RecvASMRequestBlock", 0, "ASM client-server version mismatch, client %d server %d", *version,
                 kAsmVersion);
        return connection.skip(*length) ? kAsmVersionMismatch : kFailed;
    }
    return receive_body(connection, *length, block);
}

int RecvASMResponseBlock(AsmConnection& connection, AsmBlock& block) {
    block = AsmBlock();
    const std::optional<int16_t> version = connection.receive_short();
    if (!version) return kFailed;
    // A server of an older version frames its length in 16 bits: read it so, or the skip below loses the stream.
    std::optional<int32_t> length;
    if (*version > 2) {
        length = connection.receive_long();
    } else if (const std::optional<int16_t> short_length = connection.receive_short()) {
        length = static_cast<uint16_t>(*short_length);
    }
    if (!length || *length < 0 || *length > kAsmMaxBlock) return kFailed;
    if (*version < kAsmVersion) {
        log_mesg("RecvASMResponseBlock", 0, "ASM client-server version mismatch, client %d server %d", kAsmVersion,
                 *version);
        return connection.skip(*length) ? kAsmVersionMismatch : kFailed;
    }
    if (*length < 4) return kFailed;
    return receive_body(connection, *length, block);
}

const char* asm_request_name(int code) {
    return code >= 0 && code <= kAsmPutFiles ? kRequestNames[code] : "unkown";
}

const char* asm_status_text(int status) {
    return status <= 0 && status >= kAsmInvalidSocket ? kStatusTexts[-status] : "unknown";
}

const char* asm_state_name(int state) {
    return state >= 0 && state <= 3 ? kStateNames[state] : "unkown";
}

void asm_print_messages(const AsmBlock& response) {
    if (response.strings.empty()) return;
    std::fputs("Response message(s) from server\n", stderr);
    for (size_t i = 0; i < response.strings.size(); ++i) {
        std::fprintf(stderr, "%d: %s\n", static_cast<int>(i + 1), response.strings[i].c_str());
    }
}

}  // namespace tarv
