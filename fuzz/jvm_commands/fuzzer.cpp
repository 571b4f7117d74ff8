// The input is what the JVM sends to the runtime after its version: commands are read from it until one ends the
// listener. Each command that is read keeps within the bridge's limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <variant>

#include "builtins/java/bridge_wire.h"

namespace {

class Input final : public tarv::builtins::JvmByteSource {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool read_exact(std::span<char> into) override {
        if (into.size() > size_ - position_) return false;
        std::memcpy(into.data(), data_ + position_, into.size());
        position_ += into.size();
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::builtins;
    Input input(data, size);
    while (const std::optional<JvmCommand> command = readJvmCommand(input)) {
        if (const auto* put = std::get_if<JvmPutBucket>(&*command)) {
            if (put->bucket.header.size() > kMaxBucketHeader || put->bucket.body.size() > kMaxBucketBody) std::abort();
        } else if (const auto* log = std::get_if<JvmLogMessage>(&*command)) {
            if (log->text.size() > kMaxLogMessage + 3) std::abort();
        }
    }
    return 0;
}
