// The client's half of a remote function call: a function `<function>` in the server's library `<class>` is called
// with text parameters, a file may go along and one come back, and the result is the return value and the returned
// variables. Everything travels over one connection as NUL-terminated strings, decimal integers ("%lld" and a NUL)
// and raw blocks that follow their length.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// Receives what has come, at most the buffer: the count, 0 at the end of the data, -1 on failure (errno).
using RemoteCallReceiver = std::function<int64_t(std::span<char> buffer)>;
/// Sends all of the bytes; false on failure.
using RemoteCallSender = std::function<bool(std::string_view bytes)>;
/// Takes the next piece of a block; false when it cannot be kept.
using BlockSink = std::function<bool(std::string_view piece)>;

// Receive sizes: the most that one receive asks for, and so the longest text of each kind.
inline constexpr size_t kIntegerReceive = 24;
inline constexpr size_t kReplyReceive = 1024;
inline constexpr size_t kStringReceive = 4096;

/// A connection with its receive buffer. Every receive takes the unread bytes first. Texts that do not fit their
/// receive size, with room for the NUL, are refused: they are read to their NUL and the receive fails.
class OstrelConnection {
public:
    OstrelConnection(RemoteCallReceiver receive, RemoteCallSender send)
        : receive_(std::move(receive)), send_(std::move(send)) {}

    /// A text up to its NUL, of fewer than `chunk` characters.
    std::optional<std::string> RecvString(size_t chunk = kStringReceive);
    /// The whole decimal number that a text holds.
    std::optional<int64_t> RecvIntAsString();
    /// Exactly `count` bytes into `sink`, piece by piece; without a sink they are dropped.
    bool RecvBlock(int64_t count, const BlockSink& sink);
    bool DiscardBytes(int64_t count) { return RecvBlock(count, nullptr); }
    /// `count` bytes as a text, grown as they come.
    std::optional<std::string> RecvBytes(int64_t count);

    bool SendString(std::string_view text);
    bool SendInt(int64_t value);
    bool SendBytes(std::string_view bytes);

private:
    /// Fills the buffer with at most `limit` bytes once it is empty; false at the end or on failure.
    bool refill(size_t limit);

    RemoteCallReceiver receive_;
    RemoteCallSender send_;
    std::array<char, kStringReceive> buffer_{};
    size_t position_ = 0;
    size_t unread_ = 0;
};

/// What the client asks for.
struct RemoteCall {
    std::string protocol = "Murvane1.0";
    std::string class_name;
    std::string function_name;
    std::vector<std::string> parameters;
    std::string file;  // the bytes of the file to send; empty when there is none
};

/// What the server answered.
struct RemoteCallResult {
    std::string greeting;
    int64_t returned_file_size = 0;
    int64_t value = 0;
    std::vector<std::string> variables;
};

// Exit statuses of the exchange, as the client reports them.
inline constexpr int kCallCompleted = 0;
inline constexpr int kProtocolRefused = 4;
inline constexpr int kFunctionRefused = 16;
inline constexpr int kParametersRefused = 17;
inline constexpr int kFileTransferRefused = 35;
inline constexpr int kReturnedFileLost = 36;
inline constexpr int kFileTransferNotStarted = 37;
inline constexpr int kNoReply = 48;

/// How the exchange tells of what it does: debug lines and messages to log.
struct RemoteCallLog {
    std::function<void(const std::string& line)> debug;
    std::function<void(const char* keyword, const std::string& message)> error;
};

/// Runs the exchange from the greeting to the returned variables. `returned_file` takes the returned file's bytes.
/// Returns one of the statuses above; `result` holds what came until then.
int ostrel_exchange(OstrelConnection& connection, const RemoteCall& call, const BlockSink& returned_file,
                    RemoteCallResult& result, const RemoteCallLog& log);
/// The text with which the server ends the call; empty when none came.
std::string ostrel_final_reply(OstrelConnection& connection, const RemoteCallLog& log);

}  // namespace tarv
