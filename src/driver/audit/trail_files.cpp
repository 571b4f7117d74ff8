#include "driver/audit/trail_files.h"

#include "driver/audit/audit_dumps.h"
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

void share_new_file(int descriptor, bool directory) {
    static_cast<void>(platform::share_with_group(
        descriptor, environment_group(), directory ? platform::kDirectoryPermissions : platform::kFilePermissions));
}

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
        if (position >= info_file.size()) return static_cast<int64_t>(info_file.size());
        if (position + kSeqHeaderFixedSize > info_file.size()) return corrupt(-1);
        const size_t length = load_big_endian<uint16_t>(info_file.data() + position);
        const auto current = static_cast<int32_t>(load_big_endian<int16_t>(info_file.data() + position + 2));
        const size_t columns = load_big_endian<uint16_t>(info_file.data() + position + 54);
        if (length != 63 + kSeqColumnSize * columns || position + 2 + length > info_file.size() || current < 0 ||
            current > kMaxSequenceNumber)
            return corrupt(current);
        if (current == seq) return static_cast<int64_t>(position);
        if (previous == -1 || current == previous + 1) {
            previous = current;
            position += 2 + length;
            continue;
        }
        if (previous == seq - 1) return static_cast<int64_t>(position);
        return corrupt(current);
    }
}

namespace {

bool write_info_offset(const AuditDd& dd, const InfoHeader& info) {
    if (write_bytes(dd.handler->info.number(), encode_info_header(info), 0, "Error writing info file header\n",
                    "WRITE_INFO_HDR"))
        return true;
    log_mesg("flush_to_file", 1, "Update curr_offset in Info file failed. Table %s.\n", cstr(dd.name()));
    return false;
}

}  // namespace

bool append_transaction(AuditDd& dd, const TranHeader& header,
                        const std::function<bool(const std::function<bool(std::string_view)>&)>& images,
                        WrittenTransaction& written) {
    FileHandler& h = *dd.handler;
    const int seq = h.seq.number();
    const int32_t start = dd.info.current_offset;
    int64_t at = start;
    dump_tran_header("put_tran_hdr", header);
    if (!write_bytes(seq, encode_tran_header(header), at, "Error while writing tran. header\n", "WRITE_TRAN_HDR")) {
        log_mesg("flush_to_file", 1, "write tran hdr. failed. Table %s, Seq %03d\n", cstr(dd.name()),
                 dd.info.current_seq);
        return false;
    }
    at += kTranHeaderSize;
    const bool wrote = images([&](std::string_view piece) {
        if (!platform::write_at(seq, piece, at)) {
            dbs_errno = errno != 0 ? errno : EIO;
            return false;
        }
        at += static_cast<int64_t>(piece.size());
        return true;
    });
    if (!wrote) return false;
    const auto end = static_cast<int32_t>(at);
    const CommitRecord record{header.gati_first, header.gati_second, dd.seq.transactions, start, end};
    if (!write_bytes(seq, encode_commit_record(record), at, "write of the commit record failed.\n") || !sync(seq))
        return false;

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
        written = {dd.seq.seq, start};
        return true;
    }
    // The commit did not happen: the headers go back to what they were, which the record also tells a later open.
    const KeepErrno keep;
    static_cast<void>(write_seq_header_both(dd, seq_before, dd.seq_position));
    static_cast<void>(platform::write_at(h.info.number(), encode_info_header(before), 0));
    static_cast<void>(platform::sync_file(h.info.number()));
    return false;
}

bool void_transaction(AuditDd& dd, const WrittenTransaction& written) {
    if (!dd.handler || !dd.handler->seq || dd.seq.seq != written.seq) {
        log_mesg("SEQ_HDR_CHANGED", 1, "Seq header for %s.%03d was changed after it was closed for LRU. ABORT\n",
                 cstr(dd.name()), written.seq);
        return fail(E_QDM_AUDIT_COMMIT);
    }
    const int seq = dd.handler->seq.number();
    std::string bytes(kTranHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(seq, bytes, written.offset);
    std::optional<TranHeader> header = read && *read == kTranHeaderSize ? decode_tran_header(bytes) : std::nullopt;
    if (!header) {
        log_mesg("SET_TBL_STATUS", 1, "read failed for %s.%03d\n", cstr(dd.name()), written.seq);
        return fail(read ? EIO : read.error().number);
    }
    dump_tran_header("get_tran_hdr", *header);
    header->status = kTranHasIdentifier | kTranVoid;
    header->date_time = date_time_of(al_time());
    if (!write_bytes(seq, encode_tran_header(*header), written.offset,
                     formatted("write failed on %s.%03d\n", cstr(dd.name()), written.seq), "SET_TBL_STATUS"))
        return false;
    return sync(seq);
}

}  // namespace tarv::driver
