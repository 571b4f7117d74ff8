#include "ipc/remote_call.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kKeyword = "ostrel";
constexpr const char* kReceiveKeyword = "Ostrel";
constexpr const char* kBlockKeyword = "Murvane CLient";

struct Step {
    const char* expected;
    int status;
};

constexpr Step kProtocolOk{"Protocol OK", kProtocolRefused};
constexpr Step kFunctionOk{"Class::Function OK", kFunctionRefused};
constexpr Step kParametersOk{"Param OK", kParametersRefused};
constexpr Step kStartTransfer{"Start File Transfer", kFileTransferNotStarted};
constexpr Step kTransferOk{"File Transfer OK", kFileTransferRefused};
constexpr Step kReply{"Reply", kNoReply};

class Exchange {
public:
    Exchange(OstrelConnection& connection, const RemoteCallLog& log) : connection_(connection), log_(log) {}

    void debug(const std::string& line) const {
        if (log_.debug) log_.debug(line);
    }
    void error(const char* keyword, const std::string& message) const {
        if (log_.error) log_.error(keyword, message);
    }

    void receive_failed(const char* operation) const {
        error(kReceiveKeyword, formatted("recv() failed %d %s", errno, operation));
    }

    /// False when the server's reply does not hold the step's text.
    bool expect(const Step& step) const {
        const std::optional<std::string> reply = connection_.RecvString(kReplyReceive);
        if (!reply) receive_failed("RecvString");
        const std::string text = reply.value_or("");
        debug(text);
        if (text.find(step.expected) != std::string::npos) return true;
        error(kKeyword, formatted("Server Replied '%s'\nexpected '%s'\n", text.c_str(), step.expected));
        return false;
    }

    void send(bool sent) const {
        if (!sent) error(kKeyword, formatted("send() failed errno %d", errno));
    }

    std::optional<int64_t> count(const char* what) const {
        const std::optional<int64_t> value = connection_.RecvIntAsString();
        if (!value) receive_failed("RecvIntAsString");
        if (value && *value < 0) {
            error(kKeyword, formatted("%d Negative %s %lld in reply\n", platform::process_id(), what,
                                      static_cast<long long>(*value)));
            return std::nullopt;
        }
        return value;
    }

    int incomplete() const {
        error(kKeyword, formatted("%d Incomplete reply from server\n", platform::process_id()));
        return kNoReply;
    }

private:
    OstrelConnection& connection_;
    const RemoteCallLog& log_;
};

void send_call(OstrelConnection& connection, const Exchange& exchange, const RemoteCall& call) {
    exchange.send(connection.SendString(call.class_name));
    exchange.send(connection.SendString(call.function_name));
}

void send_parameters(OstrelConnection& connection, const Exchange& exchange, const RemoteCall& call) {
    exchange.send(connection.SendInt(static_cast<int64_t>(call.parameters.size())));
    for (const std::string& parameter : call.parameters) {
        exchange.send(connection.SendInt(static_cast<int64_t>(parameter.size())));
        exchange.send(connection.SendBytes(parameter));
    }
}

int receive_result(OstrelConnection& connection, const Exchange& exchange, const BlockSink& returned_file,
                   RemoteCallResult& result) {
    const std::optional<int64_t> file_size = exchange.count("file size");
    if (!file_size) return exchange.incomplete();
    result.returned_file_size = *file_size;
    if (*file_size > 0 && !connection.RecvBlock(*file_size, returned_file)) {
        exchange.error(kBlockKeyword, formatted("%d Error in ReadBlockToFile() %d (%s)\n", platform::process_id(),
                                                errno, std::strerror(errno)));
        return kReturnedFileLost;
    }
    const std::optional<int64_t> value = connection.RecvIntAsString();
    if (!value) {
        exchange.receive_failed("RecvIntAsString");
        return exchange.incomplete();
    }
    result.value = *value;
    const std::optional<int64_t> variables = exchange.count("variable count");
    if (!variables) return exchange.incomplete();
    for (int64_t index = 0; index < *variables; ++index) {
        const std::optional<int64_t> length = exchange.count("variable length");
        std::optional<std::string> variable = length ? connection.RecvBytes(*length) : std::nullopt;
        if (!variable) return exchange.incomplete();
        result.variables.push_back(std::move(*variable));
    }
    return kCallCompleted;
}

}  // namespace

bool OstrelConnection::refill(size_t limit) {
    if (unread_ > 0) return true;
    const int64_t got = receive_(std::span(buffer_).first(std::min(limit, buffer_.size())));
    if (got <= 0) {
        if (got == 0) errno = ECONNRESET;
        return false;
    }
    position_ = 0;
    unread_ = static_cast<size_t>(got);
    return true;
}

std::optional<std::string> OstrelConnection::RecvString(size_t chunk) {
    std::string text;
    bool fits = true;
    while (true) {
        if (!refill(chunk)) return std::nullopt;
        const std::string_view unread(buffer_.data() + position_, unread_);
        const size_t end = unread.find('\0');
        const std::string_view piece = unread.substr(0, end);
        fits = fits && text.size() + piece.size() < chunk;
        if (fits) text.append(piece);
        const size_t used = end == std::string_view::npos ? unread.size() : end + 1;
        position_ += used;
        unread_ -= used;
        if (end == std::string_view::npos) continue;
        if (!fits) errno = EMSGSIZE;
        return fits ? std::optional(std::move(text)) : std::nullopt;
    }
}

std::optional<int64_t> OstrelConnection::RecvIntAsString() {
    const std::optional<std::string> text = RecvString(kIntegerReceive);
    if (!text) return std::nullopt;
    const std::optional<int64_t> value = parse_integer<int64_t>(*text);
    if (!value) errno = EINVAL;
    return value;
}

bool OstrelConnection::RecvBlock(int64_t count, const BlockSink& sink) {
    if (count < 0) {
        errno = EINVAL;
        return false;
    }
    auto left = static_cast<uint64_t>(count);
    while (left > 0) {
        if (!refill(kStringReceive)) return false;
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, unread_));
        if (sink && !sink({buffer_.data() + position_, piece})) return false;
        position_ += piece;
        unread_ -= piece;
        left -= piece;
    }
    return true;
}

std::optional<std::string> OstrelConnection::RecvBytes(int64_t count) {
    std::string bytes;
    const bool received = RecvBlock(count, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return received ? std::optional(std::move(bytes)) : std::nullopt;
}

bool OstrelConnection::SendString(std::string_view text) {
    return send_(std::string(text) + '\0');
}

bool OstrelConnection::SendInt(int64_t value) {
    return SendString(std::to_string(value));
}

bool OstrelConnection::SendBytes(std::string_view bytes) {
    return bytes.empty() || send_(bytes);
}

int ostrel_exchange(OstrelConnection& connection, const RemoteCall& call, const BlockSink& returned_file,
                    RemoteCallResult& result, const RemoteCallLog& log) {
    const Exchange exchange(connection, log);
    std::optional<std::string> greeting = connection.RecvString();
    if (!greeting) exchange.receive_failed("RecvString");
    result.greeting = greeting.value_or("");
    exchange.debug(result.greeting);

    exchange.send(connection.SendString(call.protocol));
    if (!exchange.expect(kProtocolOk)) return kProtocolOk.status;
    send_call(connection, exchange, call);
    if (!exchange.expect(kFunctionOk)) return kFunctionOk.status;
    send_parameters(connection, exchange, call);
    if (!exchange.expect(kParametersOk)) return kParametersOk.status;

    exchange.send(connection.SendInt(static_cast<int64_t>(call.file.size())));
    if (!call.file.empty()) {
        if (!exchange.expect(kStartTransfer)) return kStartTransfer.status;
        exchange.send(connection.SendBytes(call.file));
    }
    if (!exchange.expect(kTransferOk)) return kTransferOk.status;
    if (!exchange.expect(kReply)) return kReply.status;

    return receive_result(connection, exchange, returned_file, result);
}

std::string ostrel_final_reply(OstrelConnection& connection, const RemoteCallLog& log) {
    const Exchange exchange(connection, log);
    std::optional<std::string> final_reply = connection.RecvString();
    if (!final_reply) exchange.receive_failed("RecvString");
    exchange.debug("final reply: " + final_reply.value_or(""));
    return final_reply.value_or("");
}

}  // namespace tarv
