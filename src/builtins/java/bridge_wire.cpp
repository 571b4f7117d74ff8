#include "builtins/java/bridge_wire.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "env/settings/variables.h"
#include "util/bytes.h"

namespace tarv::builtins {
namespace {

constexpr size_t kDiscardPiece = 1024;
/// A body grows by this much at a time, so that a length that the stream does not live up to costs little.
constexpr size_t kBodyPiece = size_t{1} << 20;

std::optional<int32_t> read_int(JvmByteSource& source) {
    char field[4];
    if (!source.read_exact(field)) return std::nullopt;
    return load_big_endian<int32_t>(field);
}

/// A length field that must lie within [0, limit].
std::optional<size_t> read_length(JvmByteSource& source, size_t limit) {
    const std::optional<int32_t> length = read_int(source);
    if (!length || *length < 0 || static_cast<size_t>(*length) > limit) return std::nullopt;
    return static_cast<size_t>(*length);
}

bool read_text(JvmByteSource& source, std::string& text, size_t length) {
    text.clear();
    while (text.size() < length) {
        const size_t done = text.size();
        text.resize(done + std::min(kBodyPiece, length - done));
        if (!source.read_exact(std::span(text).subspan(done))) return false;
    }
    return true;
}

std::optional<JvmCommand> read_put_bucket(JvmByteSource& source) {
    JvmPutBucket command;
    const std::optional<int32_t> queue = read_int(source);
    const std::optional<size_t> header = queue ? read_length(source, kMaxBucketHeader) : std::nullopt;
    const std::optional<size_t> body = header ? read_length(source, kMaxBucketBody) : std::nullopt;
    if (!body) return std::nullopt;
    command.queue = *queue;
    if (!read_text(source, command.bucket.header, *header) || !read_text(source, command.bucket.body, *body)) {
        return std::nullopt;
    }
    return command;
}

std::optional<JvmCommand> read_install_listener(JvmByteSource& source) {
    const std::optional<int32_t> queue = read_int(source);
    if (!queue) return std::nullopt;
    return JvmInstallListener{*queue};
}

std::optional<JvmCommand> read_log_message(JvmByteSource& source) {
    const std::optional<int32_t> flag = read_int(source);
    const std::optional<int32_t> length = flag ? read_int(source) : std::nullopt;
    if (!length) return std::nullopt;
    bridge_debug("error=%d\n", *flag);
    const auto total = static_cast<uint64_t>(static_cast<uint32_t>(*length));
    bridge_debug("messageLen=%llu\n", static_cast<unsigned long long>(total));
    JvmLogMessage command{*flag, {}};
    if (!read_text(source, command.text, std::min<uint64_t>(total, kMaxLogMessage))) return std::nullopt;
    if (total > kMaxLogMessage) {
        char piece[kDiscardPiece];
        for (uint64_t left = total - kMaxLogMessage; left > 0;) {
            const size_t size = std::min<uint64_t>(left, kDiscardPiece);
            if (!source.read_exact(std::span(piece, size))) return std::nullopt;
            left -= size;
        }
        command.text += "...";
    }
    bridge_debug("logMessage(\"%.*s\",%d)\n", static_cast<int>(command.text.size()), command.text.data(), *flag);
    return command;
}

}  // namespace

void bridge_debug(const char* format, ...) {
    static const bool wanted = al_getenv("DEBUG").has_value();
    if (!wanted) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

std::optional<JvmCommand> readJvmCommand(JvmByteSource& source) {
    const std::optional<int32_t> length = read_int(source);
    if (!length) return std::nullopt;
    bridge_debug("command_len=%d\n", *length);
    if (*length < 0 || static_cast<size_t>(*length) > kMaxCommandWord) return std::nullopt;
    char word_bytes[kMaxCommandWord];
    const std::span<char> word_span(word_bytes, static_cast<size_t>(*length));
    if (!source.read_exact(word_span)) return std::nullopt;
    const std::string_view word(word_span.data(), word_span.size());
    bridge_debug("JVMListener: commandStr: '%.*s'\n", static_cast<int>(word.size()), word.data());
    if (word == "putBucket") return read_put_bucket(source);
    if (word == "installListener") return read_install_listener(source);
    if (word == "logMessage") return read_log_message(source);
    return std::nullopt;
}

std::string jvm_command(std::string_view word) {
    std::string bytes;
    ByteWriter out(bytes);
    out.write<int32_t>(static_cast<int32_t>(word.size()));
    out.bytes(word);
    return bytes;
}

std::string jvm_queue_command(std::string_view word, int32_t queue) {
    std::string bytes = jvm_command(word);
    ByteWriter(bytes).write<int32_t>(queue);
    return bytes;
}

std::string jvm_bucket_command(int32_t queue, const JavaBucket& bucket) {
    std::string bytes = jvm_queue_command("putBucket", queue);
    ByteWriter out(bytes);
    out.write<int32_t>(static_cast<uint16_t>(bucket.header.size()));
    out.write<int32_t>(static_cast<int32_t>(bucket.body.size()));
    return bytes;
}

}  // namespace tarv::builtins
