// The bytes between the runtime and the JVM: 32-bit big-endian integers and texts without a NUL. Every command
// begins with the length of its word and the word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "builtins/java/java_bucket.h"

namespace tarv::builtins {

inline constexpr size_t kMaxCommandWord = 64;
/// Of a logged text; the rest is read and dropped.
inline constexpr size_t kMaxLogMessage = 8192;

/// Where the commands of the JVM come from.
class JvmByteSource {
public:
    virtual ~JvmByteSource() = default;
    /// Fills `into` whole; false when the stream ended or failed first.
    virtual bool read_exact(std::span<char> into) = 0;
};

struct JvmPutBucket {
    int32_t queue = 0;
    JavaBucket bucket;
};
struct JvmInstallListener {
    int32_t queue = 0;
};
struct JvmLogMessage {
    int32_t error_flag = 0;
    std::string text;  // at most kMaxLogMessage bytes, and "..." when it was longer
};
using JvmCommand = std::variant<JvmPutBucket, JvmInstallListener, JvmLogMessage>;

/// The next command of the JVM. Nothing after a failed read, an unknown word, or a length beyond the limits: each of
/// them is the end of the JVM.
std::optional<JvmCommand> readJvmCommand(JvmByteSource& source);

// The commands of the runtime, each as the bytes that precede any header and body.

std::string jvm_command(std::string_view word);
std::string jvm_queue_command(std::string_view word, int32_t queue);
std::string jvm_bucket_command(int32_t queue, const JavaBucket& bucket);

/// A low-level print to standard error, made only while the variable DEBUG is set.
[[gnu::format(printf, 1, 2)]] void bridge_debug(const char* format, ...);

/// The version text that the JVM sends first, and that the runtime expects.
inline constexpr std::string_view kProxyVersion = "1.0";

}  // namespace tarv::builtins
