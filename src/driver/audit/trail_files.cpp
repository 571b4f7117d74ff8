/*
 * Finds a sequence's header in an info file, appends one transaction to an open sequence file, and
 * marks an appended one void. append_transaction works with the open files, headers and offsets
 * held in AuditDd, which prepare_trail must have readied, and moves the headers there on only
 * after the files have been written and synced. The WrittenTransaction that it fills in is what
 * void_transaction later needs to find the transaction again.
 */
#include "driver/audit/trail_files.h"

#include <algorithm>

#include "driver/audit/audit_dumps.h"
#include "driver/audit/sequence_check.h"
#include "driver/audit/trail_io.h"
#include "driver/audit/trail_repair.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/time/clock.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace trail_io;

uint32_t environment_group() {
    return platform::file_status(al_get_qrv()).value_or({}).group;
}

}  // namespace

// The result is dropped on purpose of the cast: a failure to change group or permissions does not
// reach the caller.
void share_new_file(int descriptor, bool directory) {
    static_cast<void>(platform::share_with_group(
        descriptor, environment_group(), directory ? platform::kDirectoryPermissions : platform::kFilePermissions));
}

// Hops from header to header by their stored lengths, starting at byte 41. With 3 columns the
// length is 63 + 36 = 99, so the next header starts 101 bytes on.
int64_t find_seq_header(std::string_view info_file, int32_t seq) {
    size_t position = kInfoHeaderSize;
    int32_t previous = -1;
    const auto corrupt = [&](int32_t current) {
        log_mesg("INFO_FILE_CORRUPT", 1, "Info. file is corrupted. Prev seq %d Curr Seq %d. Mapped to error %d !!!\n",
                 previous, current, E_QDM_AUDIT_CORRUPT);
        dbs_errno = E_QDM_AUDIT_CORRUPT;
        return int64_t{-1};
    };
    while (true) {
        // The chain ended without a match, so the new header goes at the end. A caller tells this
        // from a hit by comparing the result with the file's size.
        if (position >= info_file.size()) return static_cast<int64_t>(info_file.size());
        if (position + kSeqHeaderFixedSize > info_file.size()) return corrupt(-1);
        const size_t length = load_big_endian<uint16_t>(info_file.data() + position);
        const auto current = static_cast<int32_t>(load_big_endian<int16_t>(info_file.data() + position + 2));
        // The offsets 0, 2 and 54 follow the field order of encode_seq_header and must change with
        // it.
        const size_t columns = load_big_endian<uint16_t>(info_file.data() + position + 54);
        if (length != 63 + kSeqColumnSize * columns || position + 2 + length > info_file.size() || current < 0 ||
            current > kMaxSequenceNumber)
            return corrupt(current);
        if (current == seq) return static_cast<int64_t>(position);
        // The first header may carry any valid number; after it, each must be one higher than the
        // last.
        if (previous == -1 || current == previous + 1) {
            previous = current;
            position += 2 + length;
            continue;
        }
        // A gap is accepted only where the wanted sequence belongs: after 0, 1, 2 and then 5, a
        // search for 3 gives the position of 5, while a search for 4 is reported as corrupt.
        if (previous == seq - 1) return static_cast<int64_t>(position);
        return corrupt(current);
    }
}

namespace {

// Rewrites the whole info header at offset 0, not just the offset field, so info must carry the
// current values of all other fields.
bool write_info_offset(const AuditDd& dd, const InfoHeader& info) {
    if (write_bytes(dd.handler->info.number(), encode_info_header(info), 0, "Error writing info file header\n",
                    "WRITE_INFO_HDR"))
        return true;
    log_mesg("flush_to_file", 1, "Update curr_offset in Info file failed. Table %s.\n", cstr(dd.name()));
    return false;
}

// Zeros are written this far ahead of the transactions, so that a commit's sync writes into blocks that the file
// already has and leaves its size as it is: the file system's journal then has nothing to commit with it.
constexpr int64_t kSpaceAhead = 64 * 1024;

/// Makes the sequence file at least `needed` bytes long, from its end only, where no transaction lies. A failure only
/// costs the speed: the transaction's own writes report theirs.
void reserve_space(AuditDd& dd, int64_t needed) {
    FileHandler& h = *dd.handler;
    // A negative size means not yet known; it is asked once and then kept up to date here.
    if (h.seq_size < 0) {
        const platform::Result<int64_t> size = size_of(h.seq.number());
        if (!size) return;
        h.seq_size = *size;
    }
    if (needed <= h.seq_size) return;
    // Rounds up to whole steps of 64 KB: 70000 needed gives 131072. The next line caps that at
    // max_seq_size, but never below what is needed.
    const int64_t ahead = (needed + kSpaceAhead - 1) / kSpaceAhead * kSpaceAhead;
    const int64_t until = std::max(needed, std::min(ahead, int64_t{dd.info.max_seq_size}));
    // Only a successful write moves seq_size, so after a failure the next call starts from the
    // same place.
    if (platform::write_at(h.seq.number(), std::string(static_cast<size_t>(until - h.seq_size), '\0'), h.seq_size))
        h.seq_size = until;
}

}  // namespace

bool append_transaction(AuditDd& dd, const TranHeader& header, const TransactionImages& images,
                        WrittenTransaction& written) {
    FileHandler& h = *dd.handler;
    const int seq = h.seq.number();
    const int32_t start = dd.info.current_offset;
    // With start 500 and 300 image bytes, end is 500 + 78 + 300 = 878. header.bytes must equal the
    // spilt and held bytes together, or the commit record would not lie at end.
    const auto end = static_cast<int32_t>(int64_t{start} + static_cast<int64_t>(kTranHeaderSize) + header.bytes);
    reserve_space(dd, int64_t{end} + static_cast<int64_t>(kCommitRecordSize));
    dump_tran_header("put_tran_hdr", header);
    const auto header_failed = [&] {
        log_mesg("WRITE_TRAN_HDR", 1, "Error while writing tran. header\n");
        log_mesg("flush_to_file", 1, "write tran hdr. failed. Table %s, Seq %03d\n", cstr(dd.name()),
                 dd.info.current_seq);
        return false;
    };
    // The header, the images and the record go in one write, unless images spilt to the overflow file: those go in
    // chunks of their own between the header and the rest.
    std::string pending = encode_tran_header(header);
    int64_t at = start;
    // Advances the position only after a successful write, so consecutive calls lay their bytes
    // end to end.
    const auto put = [&](std::string_view bytes) {
        if (!platform::write_at(seq, bytes, at)) {
            dbs_errno = errno != 0 ? errno : EIO;
            return false;
        }
        at += static_cast<int64_t>(bytes.size());
        return true;
    };
    if (images.spilt_chunks > 0) {
        if (!put(pending)) return header_failed();
        pending.clear();
        if (!images.spilt(put)) return false;
    }
    pending += images.held;
    // Keeps the transaction count and offset from before this commit. It lies behind the new
    // current_offset, so the next transaction is written over it.
    const CommitRecord record{header.gati_first, header.gati_second, dd.seq.transactions, start, end};
    pending += encode_commit_record(record);
    if (!put(pending)) {
        // The message depends on what this write held: with nothing spilt it began with the
        // transaction header; with nothing held in memory it was the commit record alone.
        if (images.spilt_chunks == 0) return header_failed();
        if (images.held.empty()) {
            log_mesg("flush_to_file", 1, "write of the commit record failed.\n");
            return false;
        }
        log_mesg("flush_to_file", 1, "write mem to seq. failed. Sess %.*s table %s Seq %d\n",
                 static_cast<int>(images.session.size()), images.session.data(), cstr(dd.name()), dd.info.current_seq);
        log_mesg("flush_to_file", 1, "write_audit_data() failed. Table %s. Seq %03d\n", cstr(dd.name()),
                 dd.info.current_seq);
        return false;
    }
    // Has to come before the headers change; otherwise a crash could leave them counting a
    // transaction whose bytes never reached the disk.
    if (!sync(seq)) return false;

    // The new values are built in copies, so dd still describes the old state if a write below
    // fails.
    SeqHeader moved = dd.seq;
    ++moved.transactions;
    InfoHeader info = dd.info;
    info.current_offset = end;
    const InfoHeader before = dd.info;
    const SeqHeader seq_before = dd.seq;
    if (write_seq_header_both(dd, moved, dd.seq_position) && write_info_offset(dd, info) && sync(h.info.number())) {
        dd.seq = moved;
        dd.info = info;
        dd.left_offset = end;
        note_checked_sequence(dd, end, moved.transactions);
        written = {dd.seq.seq, start};
        return true;
    }
    // The commit did not happen: the headers go back to what they were, which the record also tells a later open.
    const KeepErrno keep;
    // The results are ignored, as the commit has already failed and false is returned either way.
    static_cast<void>(write_seq_header_both(dd, seq_before, dd.seq_position));
    static_cast<void>(platform::write_at(h.info.number(), encode_info_header(before), 0));
    static_cast<void>(platform::sync_file(h.info.number()));
    return false;
}

// Overwrites only the 78-byte transaction header in place; the images behind it and the counts in
// the other headers stay.
bool void_transaction(AuditDd& dd, const WrittenTransaction& written) {
    // The open file must still be the sequence that was written to, or the offset would point into
    // another file.
    if (!dd.handler || !dd.handler->seq || dd.seq.seq != written.seq) {
        log_mesg("SEQ_HDR_CHANGED", 1, "Seq header for %s.%03d was changed after it was closed for LRU. ABORT\n",
                 cstr(dd.name()), written.seq);
        return fail(E_QDM_AUDIT_COMMIT);
    }
    const int seq = dd.handler->seq.number();
    std::string bytes(kTranHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(seq, bytes, written.offset);
    // A short read counts as a failure too and is reported as EIO, since no read error exists
    // then.
    std::optional<TranHeader> header = read && *read == kTranHeaderSize ? decode_tran_header(bytes) : std::nullopt;
    if (!header) {
        log_mesg("SET_TBL_STATUS", 1, "read failed for %s.%03d\n", cstr(dd.name()), written.seq);
        return fail(read ? EIO : read.error().number);
    }
    dump_tran_header("get_tran_hdr", *header);
    // Replaces the status, so kTranWritten is dropped: 0x08 and 0x02 give 10, which is 012 in
    // octal.
    header->status = kTranHasIdentifier | kTranVoid;
    header->date_time = date_time_of(al_time());
    if (!write_bytes(seq, encode_tran_header(*header), written.offset,
                     formatted("write failed on %s.%03d\n", cstr(dd.name()), written.seq), "SET_TBL_STATUS"))
        return false;
    return sync(seq);
}

}  // namespace tarv::driver
