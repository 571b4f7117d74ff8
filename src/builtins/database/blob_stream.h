#pragma once

#include <string>

#include "db/common/commands.h"
#include "env/streams/stream.h"

namespace tarv::builtins {

/// Reads a BLOB from some position on, or appends to it. A failure leaves its reason in `qdm_errno`.
class BlobTransport final : public StreamTransport {
public:
    /// `offset` counts from 1.
    BlobTransport(int32_t transaction, std::string_view locator, int32_t offset)
        : transaction_(transaction), locator_(locator), offset_(offset) {}

    int64_t read(void* destination, size_t length) override;
    int64_t write(const void* source, size_t length) override;
    int64_t seek(int64_t offset, int whence) override;
    int close() override;

    /// Of the next byte to be read.
    int32_t offset() const { return offset_; }

private:
    int32_t transaction_;
    std::string locator_;
    int32_t offset_;
    std::optional<int32_t> size_;  // once a read has come to the end
};

}  // namespace tarv::builtins
