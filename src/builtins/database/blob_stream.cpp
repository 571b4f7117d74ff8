/*
 * Turns stream reads, appends and seeks on a BLOB into single cursor calls of the database client,
 * within the transaction given at construction. Positions count from 1 inside and from 0 towards
 * the stream. A read advances the position that the next read starts from and a seek sets it,
 * whereas an append passes offset 0 and leaves it as it is.
 */
#include "builtins/database/blob_stream.h"

#include <cstdio>

#include "builtins/database/session.h"
#include "db/client/client.h"

namespace tarv::builtins {

int64_t BlobTransport::read(void* destination, size_t length) {
    // Clipped so that `offset_` plus the count still fits in 32 bits.
    const auto count = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX - offset_));
    if (size_ && offset_ > *size_) {
        trace_action("blob_read_callback   '%s' offset %9d count %6d skip db lookup because BLOB is at EOF\n",
                     locator_.c_str(), offset_, count);
        return 0;
    }
    BlobTransfer transfer{BlobLocator(locator_), offset_, Row(static_cast<char*>(destination), count)};
    if (c_open_cursor(transaction_, kBlobRead, transfer) != 0) {
        trace_action("blob_read_callback   '%s' failed, returning -1. qdm_errno = %d\n", locator_.c_str(), qdm_errno);
        return -1;
    }
    // Fewer bytes than asked for mean the end: 100 bytes at offset 1 give size 100, and the next
    // read, at offset 101, returns 0 without a call. A full read leaves the end unknown.
    size_ = transfer.size < count ? std::optional(offset_ + transfer.size - 1) : std::nullopt;
    trace_action("blob_read_callback   '%s' offset %9d count %6d bytes read %6d%s\n", locator_.c_str(), offset_, count,
                 transfer.size, size_ ? (" EOF blobsize " + std::to_string(*size_)).c_str() : "");
    offset_ += transfer.size;
    return transfer.size;
}

int64_t BlobTransport::write(const void* source, size_t length) {
    std::string data(static_cast<const char*>(source), length);
    BlobTransfer transfer{BlobLocator(locator_), 0, data};
    if (c_open_cursor(transaction_, kBlobAppend, transfer) != 0) {
        trace_action("blob_append_callback failed, returning -1. qdm_errno = %d\n", qdm_errno);
        return -1;
    }
    trace_action("blob_append_callback '%s' offset %9d count %6zu\n", locator_.c_str(), offset_, length);
    return static_cast<int64_t>(length);
}

int64_t BlobTransport::seek(int64_t offset, int whence) {
    trace_action("blob_lseek_callback  '%s' offset %9ld whence %d\n", locator_.c_str(), offset, whence);
    if (whence != SEEK_SET && whence != SEEK_CUR) return -1;
    // The 1 converts from the stream's count: a SEEK_SET to 10 stores 11 and returns 10.
    const int64_t target = offset + (whence == SEEK_SET ? 1 : offset_);
    if (target < 1 || target > INT32_MAX) return -1;
    offset_ = static_cast<int32_t>(target);
    return offset_ - 1;
}

int BlobTransport::close() {
    trace_action("blob_close_callback  '%s'\n", locator_.c_str());
    return 0;
}

}  // namespace tarv::builtins
