/*
 * Packs a file's status into a record on a stream and unpacks it again; nothing in the record
 * marks where a field begins, so the writer and the reader must keep the same order and widths.
 */
#include "env/remote/remote_file_protocol.h"

namespace tarv {
namespace {

int32_t low_bits(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// An id of 65534 goes out as -2; the reader's mask of 0xffff turns it back into 65534.
int32_t sign_extended_16(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

uint32_t unsigned_long(al_stream& input) {
    return static_cast<uint32_t>(sgetlong(input));
}

}  // namespace

void write_status_record(al_stream& output, const FileStatus& status) {
    sputshort(output, static_cast<uint16_t>(status.mode));
    sputlong(output, static_cast<int32_t>(status.inode & 0xffff));
    sputlong(output, low_bits(static_cast<int64_t>(status.device)));
    sputlong(output, low_bits(static_cast<int64_t>(status.raw_device)));
    sputshort(output, static_cast<uint16_t>(status.links));
    sputlong(output, sign_extended_16(status.owner));
    sputlong(output, sign_extended_16(status.group));
    // The size travels modulo 2^32: 5 GiB arrives as 1 GiB, while 3 GiB survives because the
    // reader widens without a sign.
    sputlong(output, low_bits(status.size));
    sputlong(output, low_bits(status.accessed));
    sputlong(output, low_bits(status.modified));
    sputlong(output, low_bits(status.changed));
}

FileStatus read_status_record(al_stream& input) {
    FileStatus status;
    status.mode = sgetshort(input);
    status.inode = unsigned_long(input) & 0xffff;
    status.device = unsigned_long(input);
    status.raw_device = unsigned_long(input);
    status.links = sgetshort(input);
    status.owner = unsigned_long(input) & 0xffff;
    status.group = unsigned_long(input) & 0xffff;
    status.size = unsigned_long(input);
    status.accessed = unsigned_long(input);
    status.modified = unsigned_long(input);
    status.changed = unsigned_long(input);
    return status;
}

}  // namespace tarv
