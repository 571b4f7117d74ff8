#include "ipc/asm_block.h"

#include <cstdio>
#include <cstring>

#include "env/log/log.h"
#include "util/bytes.h"

namespace tarv {
namespace {

constexpr int kSent = 0;
constexpr int kFailed = kAsmCommunicationFailed;

constexpr const char* kRequestNames[] = {
    "unknown message",
    "open connection",
    "close connection",
    "get service instances",
    "start service instance",
    "stop service instance",
    "start all instances",
    "stop all instances",
    "put instance ID",
    "get files",
    "put files",
};

constexpr const char* kStatusTexts[] = {
    "Succes",
    "Invalid data",
    "Invalid or unknown service",
    "Service already started",
    "Service not started",
    "Service already stopped",
    "Service not stopped",
    "Version mismatch",
    "Communication failed",
    "Server timeout",
    "No response",
    "Address in use",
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

/// The block's length: 16 bits below version 3, else 32.
std::optional<int32_t> receive_length(bl_connection& connection, int16_t version) {
    if (version > 2) {
        int32_t length = 0;
        if (bl_recv_long(connection, length) != 0) return std::nullopt;
        return length;
    }
    int16_t length = 0;
    if (bl_recv_short(connection, length) != 0) return std::nullopt;
    return static_cast<uint16_t>(length);
}

/// Code, count and strings, within the `length` bytes that the block announced; the rest of them is skipped.
int receive_body(bl_connection& connection, int64_t length, AsmBlock& block) {
    int16_t code = 0;
    int16_t count = 0;
    if (bl_recv_short(connection, code) != 0 || bl_recv_short(connection, count) != 0) return kFailed;
    block.code = code;
    int64_t left = length - 4;
    const int strings = std::max<int>(count, 0);
    for (int i = 0; i < strings; ++i) {
        if (left <= 0) return kFailed;
        std::string text;
        if (bl_recv_string(connection, text, static_cast<size_t>(left)) != 0) return kFailed;
        left -= static_cast<int64_t>(text.size()) + 1;
        block.strings.push_back(std::move(text));
    }
    block.length = static_cast<int32_t>(length - std::max<int64_t>(left, 0));
    return left > 0 && bl_skip(connection, static_cast<size_t>(left)) != 0 ? kFailed : 0;
}

}  // namespace

bool AsmBlock::add(int16_t status, std::string_view text) {
    if (text.find('\0') != std::string_view::npos || strings.size() >= static_cast<size_t>(INT16_MAX) ||
        static_cast<int64_t>(length) + static_cast<int64_t>(text.size()) + 1 > kAsmMaxBlock) {
        return false;
    }
    strings.emplace_back(text);
    length += static_cast<int32_t>(text.size()) + 1;
    if (code == 0) code = status;
    return true;
}

std::string asm_encode_request(const AsmBlock& block) {
    return encode(kAsmVersion, true, block);
}

int asm_send_request_block(bl_connection& connection, const AsmBlock& block) {
    std::string bytes(kAsmTag);
    bytes.push_back('\0');
    bytes += asm_encode_request(block);
    return bl_send_bytes(connection, bytes) == 0 ? kSent : kFailed;
}

int SendASMResponseBlock(bl_connection& connection, const AsmBlock& block) {
    const bool long_length = connection.request_version > 2;
    if (!long_length && block.length > 0x7FFF) return kFailed;
    return bl_send_bytes(connection, encode(connection.request_version, long_length, block)) == 0 ? kSent : kFailed;
}

int RecvASMRequestBlock(bl_connection& connection, AsmBlock& block) {
    block = AsmBlock();
    int16_t version = 0;
    if (bl_recv_short(connection, version) != 0) return kFailed;
    connection.request_version = version;
    const std::optional<int32_t> length = receive_length(connection, version);
    if (!length || *length < 4 || *length > kAsmMaxBlock) return kFailed;
    if (version > kAsmVersion) {
        log_mesg("RecvASMRequestBlock", 0, "ASM client-server version mismatch, client %d server %d", version,
                 kAsmVersion);
        return bl_skip(connection, static_cast<size_t>(*length)) == 0 ? kAsmVersionMismatch : kFailed;
    }
    return receive_body(connection, *length, block);
}

int RecvASMResponseBlock(bl_connection& connection, AsmBlock& block) {
    block = AsmBlock();
    int16_t version = 0;
    if (bl_recv_short(connection, version) != 0) return kFailed;
    // A server of an older version frames its length in 16 bits: read it so, or the skip below loses the stream.
    const std::optional<int32_t> length = receive_length(connection, version);
    if (!length || *length < 0 || *length > kAsmMaxBlock) return kFailed;
    if (version < kAsmVersion) {
        log_mesg("RecvASMResponseBlock", 0, "ASM client-server version mismatch, client %d server %d", kAsmVersion,
                 version);
        return bl_skip(connection, static_cast<size_t>(*length)) == 0 ? kAsmVersionMismatch : kFailed;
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
