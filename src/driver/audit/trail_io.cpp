/*
 * Turns the bytes of a table's info file and sequence file into header structures and back,
 * through the descriptors in `dd.handler`. The info file starts with its own header, and the
 * sequence headers follow it. A sequence file starts with an id of `kSeqIdSize` bytes and then
 * holds its copy of the same sequence header, byte for byte. Reads and writes pass explicit
 * offsets, so they do not depend on a descriptor's file position. A commit can read the info file
 * once with `read_info_header` and hand those bytes to `find_in_info`.
 */
#include "driver/audit/trail_io.h"

#include <algorithm>

#include "driver/audit/audit_dumps.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/trail_files.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver::trail_io {

// The constant result lets a caller record the error and leave in one statement, as in `return
// fail(EIO);`.
bool fail(int32_t error) {
    dbs_errno = error;
    return false;
}

const char* cstr(const std::string& text) {
    return text.c_str();
}

// Mode 0 tests for existence alone, not for read or write permission. Any error counts as absent,
// whatever its number.
bool still_exists(const std::string& path) {
    return static_cast<bool>(platform::check_access(path, 0));
}

platform::Result<int64_t> size_of(int descriptor) {
    // This moves the descriptor's file position to the end, which does no harm to the reads and
    // writes here because they name their offset.
    return platform::seek(descriptor, 0, SEEK_END);
}

platform::Result<std::string> read_whole(int descriptor) {
    const platform::Result<int64_t> size = size_of(descriptor);
    if (!size) return size.error();
    // Checked before the buffer is allocated, so a damaged, huge file cannot demand that much
    // memory. A file of exactly the limit is still read.
    if (*size > kMaxInfoFileSize) return platform::Error{EFBIG};
    std::string bytes(static_cast<size_t>(*size), '\0');
    const platform::Result<size_t> read = platform::read_at(descriptor, bytes, 0);
    if (!read) return read.error();
    // The file may have shrunk since its size was taken; the string then keeps only the bytes that
    // were really read, not the zeros behind them.
    bytes.resize(*read);
    return bytes;
}

bool write_bytes(int descriptor, std::string_view bytes, int64_t offset, std::string_view what, const char* area) {
    if (platform::write_at(descriptor, bytes, offset)) return true;
    // A failed write that leaves `errno` at zero is reported as EIO, so that a failure never shows
    // up as error 0.
    dbs_errno = errno != 0 ? errno : EIO;
    log_mesg(area, 1, "%.*s", static_cast<int>(what.size()), what.data());
    return false;
}

bool sync(int descriptor) {
    if (const platform::Status synced = platform::sync_file(descriptor); !synced) {
        dbs_errno = synced.error().number;
        log_mesg("flush_to_file", 1, "Sync of a trail file failed, errno %d\n", synced.error().number);
        return false;
    }
    return true;
}

// Syncing a file does not by itself make its name durable. After a file is created or removed, its
// directory has to be synced as well.
bool sync_directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    platform::Result<platform::Descriptor> directory = platform::open_directory(path.substr(0, slash));
    return directory && sync(directory->number());
}

std::string seq_path(const AuditDd& dd, int32_t seq) {
    return sequence_path(dd.info_path, seq);
}

bool read_info_header(AuditDd& dd, std::optional<std::string>* whole) {
    const int info = dd.handler->info.number();
    std::string bytes(kInfoHeaderSize, '\0');
    platform::Result<size_t> read = size_t{0};
    // Without `whole`, the EFBIG put here by hand leads into the branch below that reads the
    // header alone, the same one an oversized file takes.
    platform::Result<std::string> all = whole ? read_whole(info) : platform::Error{EFBIG};
    // Emptied before anything can fail, so the caller never keeps bytes from an earlier read.
    if (whole) whole->reset();
    if (all) {
        // The size and the header bytes are taken first, because the move below empties `all`.
        read = std::min(all->size(), kInfoHeaderSize);
        bytes = all->substr(0, kInfoHeaderSize);
        *whole = std::move(*all);
    } else if (all.error().number == EFBIG) {
        read = platform::read_at(info, bytes, 0);
    } else {
        read = all.error();
    }
    // A read that succeeds but comes up short means a damaged file and gives E_QDM_AUDIT_CORRUPT;
    // a read that fails keeps its own error number.
    if (!read || *read != kInfoHeaderSize) {
        dbs_errno = read ? E_QDM_AUDIT_CORRUPT : read.error().number;
        log_mesg("READ_INFO_HDR", 1, "Error reading info file header\n");
        return false;
    }
    dd.info = *decode_info_header(bytes);
    dump_info_header("get_info_hdr", dd.info);
    return true;
}

bool write_info_header(AuditDd& dd) {
    dump_info_header("put_info_hdr", dd.info);
    return write_bytes(dd.handler->info.number(), encode_info_header(dd.info), 0, "Error writing info file header\n",
                       "WRITE_INFO_HDR");
}

std::optional<FoundHeader> find_in_info(AuditDd& dd, int32_t seq, const std::optional<std::string>* whole) {
    platform::Result<std::string> read = std::string();
    // The file is read only when the caller brought no bytes. Bytes that are passed in must match
    // the file, since the position found in them is used for later writes.
    if (!whole || !*whole) read = read_whole(dd.handler->info.number());
    if (!read && read.error().number == EFBIG) {
        log_mesg("INFO_FILE_CORRUPT", 1, "Info. file of %s is larger than a trail can be. Mapped to error %d !!!\n",
                 cstr(dd.name()), E_QDM_AUDIT_CORRUPT);
        dbs_errno = E_QDM_AUDIT_CORRUPT;
        return std::nullopt;
    }
    if (!read) {
        dbs_errno = read.error().number;
        log_mesg("read", 1, "read on seq. file failed\n");
        return std::nullopt;
    }
    const std::string_view info = whole && *whole ? std::string_view(**whole) : std::string_view(*read);
    const int64_t position = find_seq_header(info, seq);
    if (position < 0) return std::nullopt;
    FoundHeader found{position, std::nullopt};
    // A position equal to the size is the end of the file: the place is returned, but there is no
    // header to decode.
    if (static_cast<size_t>(position) < info.size()) {
        const std::string_view at = info.substr(static_cast<size_t>(position));
        // The stored length leaves out its own two bytes, so a stored 63 stands for a header of 65
        // bytes.
        const size_t length = load_big_endian<uint16_t>(at.data()) + 2u;
        found.header = decode_seq_header(at.substr(0, kSeqHeaderFixedSize),
                                         at.substr(kSeqHeaderFixedSize, length - kSeqHeaderFixedSize));
        // A header of another sequence is dropped but its position is kept, so a caller must test
        // `header` and not just the outer optional.
        if (found.header && found.header->seq != seq) found.header.reset();
    }
    return found;
}

std::optional<SeqHeader> read_seq_file_header(int descriptor, size_t likely_columns) {
    const auto failed = [](const platform::Result<size_t>& read, const char* part) {
        dbs_errno = read ? E_QDM_AUDIT_CORRUPT : read.error().number;
        log_mesg("READ_SEQ_HDR", 1, "Read %s failed for seq. header in %s file\n", part, "sequence");
        return std::nullopt;
    };
    // The buffer is sized for the expected number of columns, so a right guess needs no second
    // read. A wrong guess costs at most one more read, not a wrong result.
    std::string bytes(kSeqHeaderFixedSize + likely_columns * kSeqColumnSize, '\0');
    const platform::Result<size_t> read = platform::read_at(descriptor, bytes, kSeqIdSize);
    if (!read || *read < kSeqHeaderFixedSize) return failed(read, "HEADER");
    const size_t count = load_big_endian<uint16_t>(bytes.data() + 54);
    const size_t whole = kSeqHeaderFixedSize + count * kSeqColumnSize;
    // With a guess of 3 columns and 5 in the file, the first read holds 3 and the second fetches
    // the other 2. With a guess of 5 and 3 in the file, the read ran past the header, and the
    // surplus is cut off.
    const size_t held = std::min(*read, whole);
    bytes.resize(whole);
    if (held < whole) {
        const platform::Result<size_t> more =
            platform::read_at(descriptor, std::span(bytes).subspan(held), static_cast<int64_t>(kSeqIdSize + held));
        if (!more || held + *more != whole) return failed(more, "COLUMNS");
    }
    const std::string_view view(bytes);
    std::optional<SeqHeader> header =
        decode_seq_header(view.substr(0, kSeqHeaderFixedSize), view.substr(kSeqHeaderFixedSize));
    // The length stored in the header must agree with the one worked out from its contents;
    // otherwise the copy counts as unreadable.
    if (header && header->length != header->proper_length()) return std::nullopt;
    return header;
}

// Nothing is synced here, so a caller that needs both copies on the disk syncs both files
// afterwards. If the second write fails, the sequence file already holds the new header while the
// info file keeps the old one.
bool write_seq_header_both(AuditDd& dd, const SeqHeader& header, int64_t info_position) {
    dump_seq_header("put_seq_hdr", header);
    audit_trace("In write_info_hdr CURR_OFFSET IN INFO FILE %d, SEQ NUM %d\n", dd.info.current_offset, header.seq);
    const std::string bytes = encode_seq_header(header);
    if (!write_bytes(dd.handler->seq.number(), bytes, kSeqIdSize, "Error while writing seq. header to sequence file\n",
                     "WRITE_SEQ_HDR")) {
        log_mesg("flush_to_file", 1, "Write seq hdr to Seq file failed. Table %s. Seq %03d\n", cstr(dd.name()),
                 header.seq);
        return false;
    }
    if (!write_bytes(dd.handler->info.number(), bytes, info_position, "Error while writing seq. header to info. file\n",
                     "WRITE_SEQ_HDR")) {
        log_mesg("flush_to_file", 1, "Write seq hdr to Info file failed. Table %s.\n", cstr(dd.name()));
        return false;
    }
    return true;
}

bool same_headers(const SeqHeader& a, const SeqHeader& b) {
    // The column counts are compared before the loop, which indexes both lists with the same `i`.
    // Columns must also be in the same order to match.
    if (a.seq != b.seq || a.start != b.start || a.end != b.end || a.status != b.status ||
        a.transactions != b.transactions || a.appl != b.appl || a.primary != b.primary ||
        a.columns.size() != b.columns.size())
        return false;
    for (size_t i = 0; i < a.columns.size(); ++i) {
        const SeqColumn& x = a.columns[i];
        const SeqColumn& y = b.columns[i];
        if (x.name != y.name || x.type != y.type || x.depth != y.depth || x.size != y.size) return false;
    }
    return true;
}

/// Whether two copies of a header differ in no more than what closing a sequence changes.
bool differ_only_by_closing(SeqHeader a, SeqHeader b) {
    // Both headers are passed by value, so evening out `end` and `status` leaves the caller's
    // copies alone. A different transaction count still makes the result false.
    a.end = b.end;
    a.status = b.status;
    return same_headers(a, b);
}

}  // namespace tarv::driver::trail_io
