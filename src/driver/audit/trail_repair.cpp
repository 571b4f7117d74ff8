/*
 * Brings a table's trail back to a consistent state after a commit, a file creation or a header
 * change was cut short. For commits, a record in the sequence file holds the old transaction count
 * and the offsets before and after, and the info header's current offset shows which side of the
 * commit point was reached. For a header whose length changes, the new end of the info file is
 * first saved in a copy beside it. `write_diff_size_dd` makes that copy, and both it and
 * `finish_cut_move` carry it out through `apply_move`, which can be repeated without changing the
 * result.
 */
#include "driver/audit/trail_repair.h"

#include <algorithm>

#include "driver/audit/audit_log.h"
#include "driver/audit/file_handlers.h"
#include "driver/audit/trail_files.h"
#include "driver/audit/trail_io.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace trail_io;

constexpr std::string_view kCommitRecordMagic = "ATRX";

// Used to probe offsets where something else may stand, so a short read, a failed read or a
// different magic just gives none and logs nothing.
std::optional<CommitRecord> read_commit_record(int descriptor, int64_t offset) {
    std::string bytes(kCommitRecordSize, '\0');
    const platform::Result<size_t> read = platform::read_at(descriptor, bytes, offset);
    if (!read || *read != kCommitRecordSize || !bytes.starts_with(kCommitRecordMagic)) return std::nullopt;
    // Skips the four bytes of the magic. The fields must be read in the order in which
    // `encode_commit_record` writes them.
    ByteReader in(std::string_view(bytes).substr(4));
    CommitRecord record;
    record.gati_first = in.read<int32_t>();
    record.gati_second = in.read<int32_t>();
    record.old_transactions = in.read<uint32_t>();
    record.old_offset = in.read<int32_t>();
    record.new_offset = in.read<int32_t>();
    return record;
}

/// The transaction count that the trail's last commit left, when a commit record tells: behind the current offset
/// when the commit point was passed, past the transaction there when it was not.
std::optional<uint32_t> committed_count(AuditDd& dd) {
    const int seq = dd.handler->seq.number();
    const int32_t offset = dd.info.current_offset;
    // Say the current offset is 500. A record at 500 whose `new_offset` is also 500 shows that the
    // commit was completed, so its transaction is added to the old count. The offset must match
    // because a record found here could belong to another commit.
    if (const std::optional<CommitRecord> record = read_commit_record(seq, offset);
        record && record->new_offset == offset) {
        return record->old_transactions + 1;
    }
    std::string bytes(kTranHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(seq, bytes, offset);
    if (!read || *read != kTranHeaderSize) return std::nullopt;
    const std::optional<TranHeader> header = decode_tran_header(bytes);
    // A negative size would put the next probe before the end of this transaction's header.
    if (!header || header->bytes < 0) return std::nullopt;
    // With the offset at 500 and 200 bytes of data, the record is sought at 700 plus the header
    // size. There `old_offset` must be 500, and the old count stands. The sum is done in 64 bits
    // so that it cannot overflow.
    const int64_t past = int64_t{offset} + static_cast<int64_t>(kTranHeaderSize) + header->bytes;
    if (const std::optional<CommitRecord> record = read_commit_record(seq, past);
        record && record->old_offset == offset) {
        return record->old_transactions;
    }
    return std::nullopt;
}

/// The copy of a header move, beside the info file: the place, the new header and what follows it.
std::string move_copy_path(const AuditDd& dd) {
    const size_t slash = dd.info_path.find_last_of('/');
    // A path without a slash lies in the current directory. Table `orders` of company 7 with its
    // info file in `/d` gives `/d/orders007.tinf`.
    const std::string directory = slash == std::string::npos ? "." : dd.info_path.substr(0, slash);
    return formatted("%s/%s%03d.tinf", directory.c_str(), dd.table.c_str(), dd.company);
}

/// Writes the moved part into the info file, and drops the copy once that is on the disk.
bool apply_move(AuditDd& dd, int64_t position, std::string_view moved) {
    const int info = dd.handler->info.number();
    if (!write_bytes(info, moved, position, formatted("write new hdr failed on info file. table %s\n", cstr(dd.name())),
                     "write_diff_size_dd"))
        return false;
    // When the new header is shorter than the old one, the file must shrink too, or the last bytes
    // of the old content would stay behind as a false header.
    if (!platform::truncate_file(info, position + static_cast<int64_t>(moved.size()))) {
        dbs_errno = errno != 0 ? errno : EIO;
        log_mesg("write_diff_size_dd", 1, "write FROM TEMP to info file failed. table %s\n", cstr(dd.name()));
        return false;
    }
    // The info file has to be on the disk before the copy goes. Until then the copy is the only
    // full record of the move, and a crash is mended by writing it again.
    if (!sync(info)) return false;
    const std::string copy = move_copy_path(dd);
    // The directory is synced so that the removal lasts. A copy that came back after a crash would
    // be written over newer headers by `finish_cut_move`.
    return platform::remove_file(copy) && sync_directory_of(copy);
}

/// Whether a whole copy can be the move that its process made: a chain of sequence headers, from a place among those
/// of the info file.
bool is_move_of(std::string_view moved, int64_t position, int64_t info_size) {
    if (position < static_cast<int64_t>(kInfoHeaderSize) || position > info_size ||
        position + static_cast<int64_t>(moved.size()) > kMaxInfoFileSize)
        return false;
    // Walks from header to header by their stored lengths; the last one must end exactly where the
    // bytes end.
    for (size_t at = 0; at < moved.size();) {
        if (at + kSeqHeaderFixedSize > moved.size()) return false;
        const size_t length = load_big_endian<uint16_t>(moved.data() + at);
        const size_t columns = load_big_endian<uint16_t>(moved.data() + at + 54);
        // A header without columns stores 63, and each column adds `kSeqColumnSize`. The column
        // count sits at byte 54, and the two bytes of the length field are not counted in the
        // length.
        if (length != 63 + kSeqColumnSize * columns || at + 2 + length > moved.size()) return false;
        at += 2 + length;
    }
    return !moved.empty();
}

}  // namespace

// The magic and five fields of four bytes make 24 bytes. `read_commit_record` accepts only a full
// `kCommitRecordSize`, so a change of layout must be made in both functions and in that constant.
std::string encode_commit_record(const CommitRecord& record) {
    std::string bytes;
    ByteWriter out(bytes);
    out.bytes(kCommitRecordMagic);
    out.write<int32_t>(record.gati_first);
    out.write<int32_t>(record.gati_second);
    out.write<uint32_t>(record.old_transactions);
    out.write<int32_t>(record.old_offset);
    out.write<int32_t>(record.new_offset);
    return bytes;
}

bool repair_cut_commit(AuditDd& dd, SeqHeader& info_copy, int64_t info_position) {
    // A copy that cannot be read is not repaired here: the comparison of the two copies refuses it.
    std::optional<SeqHeader> file_copy = read_seq_file_header(dd.handler->seq.number(), info_copy.columns.size());
    if (!file_copy) return true;
    const std::optional<uint32_t> count = committed_count(dd);
    // Without a commit record to go by, or with both copies already right, nothing is written.
    if (!count || (file_copy->transactions == *count && info_copy.transactions == *count)) return true;
    audit_trace("Repairing a cut commit of %s.%03d: %u transactions\n", cstr(dd.name()), dd.info.current_seq, *count);
    // With a true count of 8, a file copy at 8 and an info copy at 7, the file copy is taken,
    // since it is written first and is the newer one. If both are at 7, or only the info copy is
    // at 8, the info copy is the base. The count is then set in either case.
    SeqHeader repaired =
        same_headers(*file_copy, info_copy) || file_copy->transactions != *count ? info_copy : *file_copy;
    repaired.transactions = *count;
    if (!write_seq_header_both(dd, repaired, info_position)) return false;
    if (!sync(dd.handler->seq.number()) || !sync(dd.handler->info.number())) return false;
    // The caller's copy changes only after both files are synced, so on failure it still shows
    // what was read before.
    info_copy = repaired;
    return true;
}

// Tells whether the file holds no more than the beginning that creation writes: nothing at all,
// zeros, or the id and a header for the table's columns. A whole id and header with nothing behind
// them pass as well.
bool is_cut_creation(const AuditDd& dd, const std::string& path) {
    const size_t most = kSeqIdSize + kSeqHeaderFixedSize + kSeqColumnSize * dd.columns.size();
    const platform::Result<platform::FileStatus> status = platform::file_status(path);
    if (!status || status->size > static_cast<int64_t>(most)) return false;
    const platform::Result<std::string> bytes = platform::read_file(path);
    // The size is checked again because the file may have grown between the status call and the
    // read.
    if (!bytes || bytes->size() > most) return false;
    // Zeros alone: the file grew, and the disk never got the page that was written into it.
    if (bytes->find_first_not_of('\0') == std::string::npos) return true;
    const std::string id = encode_seq_id(dd.table, static_cast<uint16_t>(dd.company));
    // A file cut inside the id must match the id's beginning: 5 bytes must equal its first 5. A
    // longer file must start with the whole id, so a file of another table or company is refused.
    return std::string_view(id).starts_with(std::string_view(*bytes).substr(0, kSeqIdSize)) || bytes->starts_with(id);
}

bool cut_torn_headers(AuditDd& dd, std::optional<std::string>& whole) {
    const int info = dd.handler->info.number();
    if (!whole) return true;
    const std::string* bytes = &*whole;
    size_t end = kInfoHeaderSize;
    // Sequences count from 0, so with `end_seq` at 2 three headers are walked, and `end` then
    // stands behind the third. What lies beyond belongs to no sequence that the info header knows.
    for (int32_t seq = 0; seq <= dd.info.end_seq; ++seq) {
        // A chain that is broken before END is the search's to refuse.
        if (end + kSeqHeaderFixedSize > bytes->size()) return true;
        const size_t length = load_big_endian<uint16_t>(bytes->data() + end);
        const size_t columns = load_big_endian<uint16_t>(bytes->data() + end + 54);
        if (length != 63 + kSeqColumnSize * columns || end + 2 + length > bytes->size()) return true;
        end += 2 + length;
    }
    if (bytes->size() <= end) return true;
    audit_trace("Cutting %zu bytes of a torn sequence header off the info file of %s\n", bytes->size() - end,
                cstr(dd.name()));
    if (!platform::truncate_file(info, static_cast<int64_t>(end))) return fail(errno != 0 ? errno : EIO);
    // The caller's bytes are cut along with the file, so that a later search in them sees the same
    // end.
    whole->resize(end);
    return sync(info);
}

bool finish_cut_move(AuditDd& dd) {
    const std::string copy = move_copy_path(dd);
    if (!still_exists(copy)) return true;
    const platform::Result<platform::FileStatus> copy_status = platform::file_status(copy);
    if (!copy_status) return true;
    const platform::Result<platform::FileStatus> info_status = platform::file_status(dd.handler->info.number());
    if (!info_status) return fail(info_status.error().number);
    // The copy starts with 16 bytes, the position and the length of the moved part, so it may be
    // that much larger than the largest info file.
    const platform::Result<std::string> bytes =
        copy_status->size <= kMaxInfoFileSize + 16 ? platform::read_file(copy) : platform::Error{EFBIG};
    // A moved part of 300 bytes makes a copy of 316 that stores 300. If only 200 bytes arrived,
    // 184 are left after the first 16, and the copy is not whole. The test for 16 bytes comes
    // first because the load and the subtraction rely on it.
    if (!bytes || bytes->size() < 16 || load_big_endian<uint64_t>(bytes->data() + 8) != bytes->size() - 16) {
        // Not whole: it was made before the info file was touched.
        return platform::remove_file(copy) && sync_directory_of(copy);
    }
    const auto position = load_big_endian<int64_t>(bytes->data());
    const std::string_view moved = std::string_view(*bytes).substr(16);
    // A copy of the right length can still hold wrong content. It is then left in place and
    // reported, and the info file is not touched.
    if (!is_move_of(moved, position, info_status->size)) {
        log_mesg("INFO_FILE_CORRUPT", 1, "Copy %s of a header move of %s is corrupted. Mapped to error %d !!!\n",
                 cstr(copy), cstr(dd.name()), E_QDM_AUDIT_CORRUPT);
        return fail(E_QDM_AUDIT_CORRUPT);
    }
    audit_trace("Finishing a cut header move of %s\n", cstr(dd.name()));
    return apply_move(dd, position, moved);
}

// Replaces the header at `position` by one of another length and shifts all that follows. `header`
// is the new header already encoded, with its length field.
bool write_diff_size_dd(AuditDd& dd, const std::string& header, int64_t position) {
    audit_trace("In write_diff_size_dd\n");
    const int info = dd.handler->info.number();
    platform::Result<std::string> whole = read_whole(info);
    if (!whole) {
        dbs_errno = whole.error().number;
        log_mesg("write_diff_size_dd", 1, "read on original info. file failed for table %s\n", cstr(dd.name()));
        return false;
    }
    if (static_cast<size_t>(position) + 2 > whole->size()) {
        dbs_errno = E_QDM_AUDIT_CORRUPT;
        log_mesg("write_diff_size_dd", 1, "Seek hdr on original info. file failed. table %s\n", cstr(dd.name()));
        return false;
    }
    const size_t old_length = load_big_endian<uint16_t>(whole->data() + position) + 2u;
    // With the old header at 1000 and a stored length of 163, what follows starts at 1165 and is
    // joined to the new header. The limit to the file's size gives an empty rest, not an
    // exception, when the stored length runs past the end.
    const std::string moved =
        header + whole->substr(std::min(whole->size(), static_cast<size_t>(position) + old_length));
    std::string record(16, '\0');
    // Position first, then the length of the moved part, both big-endian in eight bytes, just as
    // `finish_cut_move` reads them.
    store_big_endian<int64_t>(record.data(), position);
    store_big_endian<uint64_t>(record.data() + 8, moved.size());
    record += moved;
    const std::string copy_path = move_copy_path(dd);
    {
        platform::Result<platform::Descriptor> copy =
            platform::open_file(copy_path, {.access = platform::Access::kReadWrite,
                                            .create = true,
                                            .truncate = true,
                                            .no_link = true,
                                            .permissions = platform::kFilePermissions});
        if (!copy) {
            dbs_errno = copy.error().number;
            log_mesg("write_diff_size_dd", 1, "open on temporary info. failed for table %s\n", cstr(dd.name()));
            return false;
        }
        // The copy and its name must both be on the disk before the info file changes. This order
        // is why `finish_cut_move` may throw away an incomplete copy: the info file was still
        // whole when it was made.
        if (!platform::write_at(copy->number(), record, 0) || !sync(copy->number()) || !sync_directory_of(copy_path)) {
            dbs_errno = errno != 0 ? errno : EIO;
            log_mesg("write_diff_size_dd", 1, "move TO temp. info. file failed. table %s\n", cstr(dd.name()));
            return false;
        }
        share_new_file(copy->number(), false);
    }
    // If this fails before the copy is removed, the copy stays, and `finish_cut_move` can complete
    // the move from it.
    if (!apply_move(dd, position, moved)) return false;
    audit_trace("Out write_diff_size_dd\n");
    return true;
}

}  // namespace tarv::driver
