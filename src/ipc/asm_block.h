// The blocks of strings that the application service manager and its clients trade, on the login daemon's framing.
// Both sides use this one codec: a request is the tag "ASMRequest" and a request block, an answer is one
// response block in the requester's version. All integers are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/login_wire.h"

namespace tarv {

/// The version of the protocol that this side speaks.
inline constexpr int16_t kAsmVersion = 3;
/// The tag before every request block; also the protocol's selector for the login daemon.
inline constexpr std::string_view kAsmTag = "ASMRequest";
/// The longest tag that the manager reads.
inline constexpr size_t kAsmMaxTag = 2048;
/// The longest block that either side accepts. The format allows 2 GiB; a peer that announces more than this is
/// refused rather than trusted with that much memory.
inline constexpr int32_t kAsmMaxBlock = 16 << 20;

// Request codes.
enum AsmCommand : int16_t {
    kAsmUnknownMessage = 0,
    kAsmOpenConnection = 1,
    kAsmCloseConnection = 2,
    kAsmGetInstances = 3,
    kAsmStartInstance = 4,
    kAsmStopInstance = 5,
    kAsmStartAll = 6,
    kAsmStopAll = 7,
    kAsmPutInstanceId = 8,
    kAsmGetFiles = 9,
    kAsmPutFiles = 10,
};

// Status codes: 0 or negative.
enum AsmStatus : int16_t {
    kAsmSuccess = 0,
    kAsmInvalidData = -1,
    kAsmUnknownService = -2,
    kAsmAlreadyStarted = -3,
    kAsmNotStarted = -4,
    kAsmAlreadyStopped = -5,
    kAsmNotStopped = -6,
    kAsmVersionMismatch = -7,
    kAsmCommunicationFailed = -8,
    kAsmServerTimeout = -9,
    kAsmNoResponse = -10,
    kAsmAddressInUse = -11,
    kAsmInvalidSocket = -12,
    kAsmCannotReadFiles = -13,
    kAsmCannotWriteFiles = -14,
};

/// A request or a response in memory: its code (a command, or a status) and its strings. `length` is what the wire
/// carries: 4 and, for every string, its length and its NUL.
struct AsmBlock {
    int32_t length = 4;
    int16_t code = 0;
    std::vector<std::string> strings;

    /// asm_strlist_add: appends a copy of `text` and, while the code is still 0, takes `status` as the code, so that
    /// the first error set wins. False, with nothing added, for a text that holds a NUL or would make the block
    /// longer than kAsmMaxBlock or give it more strings than its signed 16-bit count carries (32767).
    bool add(int16_t status, std::string_view text);
};

inline AsmBlock asm_block_new(int16_t code) {
    AsmBlock block;
    block.code = code;
    return block;
}

/// The bytes of a request block (without the tag) in this side's version.
std::string asm_encode_request(const AsmBlock& block);
/// The tag and the request block: 0, or -8 when sending failed.
int asm_send_request_block(bl_connection& connection, const AsmBlock& block);
/// asm_send_strlist, SendASMResponseBlock: the response in the peer's version (the connection's request_version); 0, or
/// -8 when sending failed or the block does not fit the 16-bit length of a version below 3.
int SendASMResponseBlock(bl_connection& connection, const AsmBlock& block);

/// The manager's reader: version (kept as the connection's request_version), length (16 bits below version 3, else 32),
/// command, count and strings. 0; -7 for a version above 3, whose block is skipped; -8 when reading fails or the block
/// is malformed.
int RecvASMRequestBlock(bl_connection& connection, AsmBlock& block);
/// The client's reader. 0; -7 for a version below 3, whose block is skipped so that the connection stays in step;
/// -8 when reading fails or the block is malformed.
int RecvASMResponseBlock(bl_connection& connection, AsmBlock& block);

/// asm_request_name: "unkown" outside 0 to 10.
const char* asm_request_name(int code);
/// asm_status_text: "unknown" outside 0 to -12.
const char* asm_status_text(int status);
/// asm_state_name: "unkown" outside 0 to 3.
const char* asm_state_name(int state);
/// Prints the response's texts, numbered from 1, to the standard error stream.
void asm_print_messages(const AsmBlock& response);

}  // namespace tarv
