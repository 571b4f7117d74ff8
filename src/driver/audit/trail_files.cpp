#include "driver/audit/trail_files.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <vector>

#include "db/protocol/audit_columns.h"
#include "driver/audit/audit_dumps.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/audit_spec.h"
#include "driver/common/errors.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/settings/variables.h"
#include "env/time/clock.h"
#include "platform/clock.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kNearEndMargin = 3;
// Reasons to refuse a sequence, beside those that close it.
constexpr uint32_t kMissingConfiguration = 0x100;
constexpr uint32_t kNewerConfiguration = 0x200;
constexpr std::string_view kCommitRecordMagic = "ATRX";
constexpr size_t kCommitRecordSize = 24;
constexpr auto kFirstLockPoll = std::chrono::microseconds(50);
constexpr auto kLongestLockPoll = std::chrono::milliseconds(5);

struct Handlers {
    std::list<std::unique_ptr<FileHandler>> used;  // the most recently used first
    std::vector<std::unique_ptr<FileHandler>> free;
};

Handlers& handlers() {
    static Handlers lists;
    return lists;
}

bool fail(int32_t error) {
    dbs_errno = error;
    return false;
}

const char* c(const std::string& text) {
    return text.c_str();
}

uint32_t environment_group() {
    return platform::file_status(al_get_qrv()).value_or({}).group;
}

std::list<std::unique_ptr<FileHandler>>::iterator place_of(FileHandler* handler) {
    return std::ranges::find_if(handlers().used, [&](const auto& used) { return used.get() == handler; });
}

/// Closes the oldest table's files that holds no locks: those of a table in the middle of a commit stay.
bool close_lru_handler() {
    auto& used = handlers().used;
    if (used.empty()) {
        audit_trace("In close_lru_handler no used handler ! ERROR !!\n");
        log_mesg("close_lru_handler", 1, "Error !! No used handlers !!!\n");
        return false;
    }
    for (auto place = std::prev(used.end());; --place) {
        FileHandler& handler = **place;
        if (!(handler.flags & kAnyLock) && place != used.begin()) {
            audit_trace("In close_lru_handler handler %p Table %s Info %d Seq %d\n", static_cast<void*>(&handler),
                        c(handler.owner->name()), handler.info.number(), handler.seq.number());
            handler.owner->handler = nullptr;
            handler = {};
            handlers().free.push_back(std::move(*place));
            used.erase(place);
            return true;
        }
        if (place == used.begin()) break;
    }
    log_mesg("close_lru_handler", 1, "Error !! Current is Also LRU !!!\n");
    return false;
}

/// An open that gives up the files of the oldest unlocked table when the process has no descriptor left.
platform::Result<platform::Descriptor> open_lru(const std::string& path, const platform::OpenOptions& options) {
    platform::Result<platform::Descriptor> opened = platform::open_file(path, options);
    if (opened || (opened.error().number != EMFILE && opened.error().number != ENFILE)) {
        if (!opened) log_mesg("AUD_LRU_OPEN", 1, "Open failed for %s Error %d.\n", c(path), opened.error().number);
        return opened;
    }
    audit_trace("Open failed for %s. Error %d. Going to LRU_RETRY ...\n", c(path), opened.error().number);
    if (!close_lru_handler()) return platform::Error{EMFILE};
    opened = platform::open_file(path, options);
    if (!opened) log_mesg("LRU_RETRY_FAIL", 1, "Retry Open failed for %s. Error %d.\n", c(path), opened.error().number);
    return opened;
}

/// Opens a trail file: read-write, created when missing; a new one is the group's.
bool open_aud_file(const std::string& path, bool create, platform::Descriptor& into, bool& existed) {
    existed = platform::file_exists(path);
    platform::Result<platform::Descriptor> file = open_lru(path, {.access = platform::Access::kReadWrite,
                                                                  .create = create,
                                                                  .no_link = true,
                                                                  .permissions = platform::kFilePermissions});
    audit_trace("aud_open_file():\n Path = <%s>, fd = <%d>\n", c(path), file ? file->number() : -1);
    if (!file) {
        dbs_errno = file.error().number == EMFILE ? E_QDM_AUDIT_COMMIT : file.error().number;
        return false;
    }
    if (!existed) share_new_file(file->number(), false);
    into = std::move(*file);
    return true;
}

// --- locks ---

bool lock_region(int descriptor, int64_t start, int64_t length, bool take) {
    audit_trace("In audit_lock_mgmt fd %d type %d whence %d start %lld len %lld\n", descriptor, take ? 2 : 0, 0,
                static_cast<long long>(start), static_cast<long long>(length));
    const platform::LockType type = take ? platform::LockType::kExclusive : platform::LockType::kUnlock;
    const int32_t retry = audit_lock_retry();
    platform::Status status;
    if (!take || retry > 0) {
        // The holder lets go within a commit: asking again soon, then less often, finds that out quickly.
        const auto deadline = platform::monotonic_time() + std::chrono::seconds(std::max(retry, 0));
        std::chrono::nanoseconds poll = kFirstLockPoll;
        while (!(status = platform::lock_region(descriptor, type, {start, length})) && take &&
               status.error().number == EACCES && platform::monotonic_time() < deadline) {
            platform::pause(poll);
            poll = std::min<std::chrono::nanoseconds>(poll * 2, kLongestLockPoll);
        }
    } else {
        do {
            status = platform::lock_region(descriptor, type, {start, length}, platform::LockWait::kWait);
        } while (!status && status.error().number == EINTR);
    }
    if (status) return true;
    audit_trace("Operation failed errno %d\n", status.error().number);
    dbs_errno = status.error().number == EACCES ? E_QDM_AUDIT_LOCKED : status.error().number;
    return false;
}

bool lock_info_hdr(AuditDd& dd, bool take) {
    FileHandler& h = *dd.handler;
    audit_trace("In lock_info_hdr %s Opr %d\n", c(dd.name()), take ? 1 : 2);
    if (take == ((h.flags & kInfoHeaderLocked) != 0)) return true;
    if (!lock_region(h.info.number(), 0, kInfoHeaderSize, take)) {
        log_mesg("LOCK_INFO_HDR", 1, "%s failed for %s.inf, errno %d\n", take ? "Lock" : "Unlock", c(dd.name()),
                 dbs_errno);
        return false;
    }
    h.flags ^= kInfoHeaderLocked;
    audit_trace("Out lock_info_hdr\n");
    return true;
}

int64_t seq_header_length(const AuditDd& dd) {
    return static_cast<int64_t>(kSeqHeaderFixedSize + kSeqColumnSize * dd.columns.size());
}

bool lock_seq_hdr(AuditDd& dd, TrailFile which, bool take, int64_t position) {
    FileHandler& h = *dd.handler;
    const bool info = which == TrailFile::kInfo;
    const uint32_t flag = info ? kInfoSeqHeaderLocked : kSeqHeaderLocked;
    audit_trace("In lock_seq_hdr %s %s opr %s\n", c(dd.name()), info ? "INFO" : "SEQ", take ? "LOCK" : "UNLOCK");
    if (take == ((h.flags & flag) != 0)) return true;
    const int descriptor = info ? h.info.number() : h.seq.number();
    const bool done = info ? lock_region(descriptor, position, seq_header_length(dd), take)
                           : lock_region(descriptor, 0, static_cast<int64_t>(kSeqIdSize) + seq_header_length(dd), take);
    if (!done) {
        log_mesg(info ? "LOCK_INFO_SEQ_HDR" : "LOCK_SEQ_SEQ_HDR", 1, "%s failed for %s.%03d in %s file. errno %d\n",
                 take ? "SET LOCK" : "RELEASE LOCK", c(dd.name()), dd.info.current_seq, info ? "Info" : "Seq",
                 dbs_errno);
        return false;
    }
    h.flags ^= flag;
    if (info && take) dd.seq_position = position;
    return true;
}

// --- reading and writing headers ---

platform::Result<std::string> read_whole(int descriptor) {
    platform::Result<platform::FileStatus> status = platform::file_status(descriptor);
    if (!status) return status.error();
    std::string bytes(static_cast<size_t>(status->size), '\0');
    platform::Result<size_t> read = platform::read_at(descriptor, bytes, 0);
    if (!read) return read.error();
    bytes.resize(*read);
    return bytes;
}

bool write_bytes(int descriptor, std::string_view bytes, int64_t offset, const char* what) {
    if (platform::write_at(descriptor, bytes, offset)) return true;
    dbs_errno = errno != 0 ? errno : EIO;
    log_mesg("flush_to_file", 1, "%s", what);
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

bool read_info_header(AuditDd& dd) {
    std::string bytes(kInfoHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(dd.handler->info.number(), bytes, 0);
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
    return write_bytes(dd.handler->info.number(), encode_info_header(dd.info), 0, "Error writing info file header\n");
}

/// The header of sequence `seq` in the info file, and where it is; none when it is not there.
struct FoundHeader {
    int64_t position = 0;
    std::optional<SeqHeader> header;
};

std::optional<FoundHeader> find_in_info(AuditDd& dd, int32_t seq) {
    platform::Result<std::string> info = read_whole(dd.handler->info.number());
    if (!info) {
        dbs_errno = info.error().number;
        log_mesg("read", 1, "read on seq. file failed\n");
        return std::nullopt;
    }
    const int64_t position = find_seq_header(*info, seq);
    if (position < 0) return std::nullopt;
    FoundHeader found{position, std::nullopt};
    if (static_cast<size_t>(position) < info->size()) {
        const std::string_view at = std::string_view(*info).substr(static_cast<size_t>(position));
        const size_t length = load_big_endian<uint16_t>(at.data()) + 2u;
        found.header = decode_seq_header(at.substr(0, kSeqHeaderFixedSize),
                                         at.substr(kSeqHeaderFixedSize, length - kSeqHeaderFixedSize));
        if (found.header && found.header->seq != seq) found.header.reset();
    }
    return found;
}

std::optional<SeqHeader> read_seq_file_header(int descriptor) {
    std::string fixed(kSeqHeaderFixedSize, '\0');
    const platform::Result<size_t> read = platform::read_at(descriptor, fixed, kSeqIdSize);
    if (!read || *read != fixed.size()) return std::nullopt;
    const size_t count = load_big_endian<uint16_t>(fixed.data() + 54);
    std::string columns(count * kSeqColumnSize, '\0');
    const platform::Result<size_t> more =
        platform::read_at(descriptor, columns, static_cast<int64_t>(kSeqIdSize + kSeqHeaderFixedSize));
    if (!more || *more != columns.size()) return std::nullopt;
    std::optional<SeqHeader> header = decode_seq_header(fixed, columns);
    if (header && header->length != header->proper_length()) return std::nullopt;
    return header;
}

bool write_seq_header_both(AuditDd& dd, const SeqHeader& header, int64_t info_position) {
    dump_seq_header("put_seq_hdr", header);
    const std::string bytes = encode_seq_header(header);
    return write_bytes(dd.handler->seq.number(), bytes, kSeqIdSize, "Write seq hdr to Seq file failed.\n") &&
           write_bytes(dd.handler->info.number(), bytes, info_position, "Write seq hdr to Info file failed.\n");
}

bool same_headers(const SeqHeader& a, const SeqHeader& b) {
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
    a.end = b.end;
    a.status = b.status;
    return same_headers(a, b);
}

// --- the commit record ---

struct CommitRecord {
    int32_t gati_first = 0;
    int32_t gati_second = 0;
    uint32_t old_transactions = 0;
    int32_t old_offset = 0;
    int32_t new_offset = 0;
};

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

std::optional<CommitRecord> read_commit_record(int descriptor, int64_t offset) {
    std::string bytes(kCommitRecordSize, '\0');
    const platform::Result<size_t> read = platform::read_at(descriptor, bytes, offset);
    if (!read || *read != kCommitRecordSize || !bytes.starts_with(kCommitRecordMagic)) return std::nullopt;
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
    if (const std::optional<CommitRecord> record = read_commit_record(seq, offset);
        record && record->new_offset == offset) {
        return record->old_transactions + 1;
    }
    std::string bytes(kTranHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(seq, bytes, offset);
    if (!read || *read != kTranHeaderSize) return std::nullopt;
    const std::optional<TranHeader> header = decode_tran_header(bytes);
    if (!header || header->bytes < 0) return std::nullopt;
    const int64_t past = int64_t{offset} + static_cast<int64_t>(kTranHeaderSize) + header->bytes;
    if (const std::optional<CommitRecord> record = read_commit_record(seq, past);
        record && record->old_offset == offset) {
        return record->old_transactions;
    }
    return std::nullopt;
}

/// Finishes or undoes a commit that was cut between the sequence file's sync and the info file's: the two copies of
/// the sequence header then disagree on the count of transactions.
bool repair_cut_commit(AuditDd& dd, SeqHeader& info_copy, int64_t info_position) {
    std::optional<SeqHeader> file_copy = read_seq_file_header(dd.handler->seq.number());
    if (!file_copy) return true;
    const std::optional<uint32_t> count = committed_count(dd);
    if (!count || (file_copy->transactions == *count && info_copy.transactions == *count)) return true;
    audit_trace("Repairing a cut commit of %s.%03d: %u transactions\n", c(dd.name()), dd.info.current_seq, *count);
    SeqHeader repaired =
        same_headers(*file_copy, info_copy) || file_copy->transactions != *count ? info_copy : *file_copy;
    repaired.transactions = *count;
    if (!write_seq_header_both(dd, repaired, info_position)) return false;
    if (!sync(dd.handler->seq.number()) || !sync(dd.handler->info.number())) return false;
    info_copy = repaired;
    return true;
}

// --- sequences ---

std::string seq_path(const AuditDd& dd, int32_t seq) {
    return sequence_path(dd.info_path, seq);
}

bool sync_directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    platform::Result<platform::Descriptor> directory = platform::open_directory(path.substr(0, slash));
    return directory && sync(directory->number());
}

bool near_end(const AuditDd& dd) {
    const std::optional<std::string> margin_text = al_getenv("AUDIT_NEAR_TOSEQ");
    const int32_t margin = margin_text && !margin_text->empty() ? std::atoi(margin_text->c_str()) : kNearEndMargin;
    return dd.info.to_seq - dd.info.from_seq + 1 < margin || dd.info.to_seq - dd.info.current_seq < margin;
}

SeqHeader new_seq_header(const AuditDd& dd, int32_t config) {
    SeqHeader header;
    header.seq = dd.info.current_seq;
    header.start = date_time_of(al_time());
    std::ranges::copy(kBlankDateTime, header.end.begin());
    header.status = kSeqCreated;
    header.version = std::string(dd.multi_language ? kVersionMultiLanguage : kVersionPlain);
    header.config = config;
    header.columns = dd.seq_columns();
    header.primary = dd.primary;
    header.length = header.proper_length();
    return header;
}

/// The copy of a header move, beside the info file: the place, the new header and what follows it.
std::string move_copy_path(const AuditDd& dd) {
    const size_t slash = dd.info_path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : dd.info_path.substr(0, slash);
    return formatted("%s/%s%03d.tinf", directory.c_str(), dd.table.c_str(), dd.company);
}

/// Writes the moved part into the info file, and drops the copy once that is on the disk.
bool apply_move(AuditDd& dd, int64_t position, std::string_view moved) {
    const int info = dd.handler->info.number();
    if (!write_bytes(info, moved, position, "write new hdr failed on info file.\n")) return false;
    if (!platform::truncate_file(info, position + static_cast<int64_t>(moved.size()))) return fail(EIO);
    if (!sync(info)) return false;
    const std::string copy = move_copy_path(dd);
    return platform::remove_file(copy) && sync_directory_of(copy);
}

/// Finishes a header move that was cut, from its copy; a copy that is not whole was made before the info file was
/// touched, and is dropped.
bool finish_cut_move(AuditDd& dd) {
    const std::string copy = move_copy_path(dd);
    const platform::Result<std::string> bytes = platform::read_file(copy);
    if (!bytes) return true;
    if (bytes->size() >= 16) {
        const auto position = load_big_endian<int64_t>(bytes->data());
        const auto length = load_big_endian<uint64_t>(bytes->data() + 8);
        if (length == bytes->size() - 16) {
            audit_trace("Finishing a cut header move of %s\n", c(dd.name()));
            return apply_move(dd, position, std::string_view(*bytes).substr(16));
        }
    }
    return platform::remove_file(copy) && sync_directory_of(copy);
}

/// Puts a header of another size in place of the old one in the middle of the info file, moving the later headers.
/// What is moved is first kept in a synced copy, from which the next open finishes a move that was cut.
bool write_diff_size_dd(AuditDd& dd, const std::string& header, int64_t position) {
    audit_trace("In write_diff_size_dd\n");
    const int info = dd.handler->info.number();
    platform::Result<std::string> whole = read_whole(info);
    if (!whole || static_cast<size_t>(position) + 2 > whole->size()) {
        dbs_errno = whole ? E_QDM_AUDIT_CORRUPT : whole.error().number;
        log_mesg("write_diff_size_dd", 1, "read on original info. file failed for table %s\n", c(dd.name()));
        return false;
    }
    const size_t old_length = load_big_endian<uint16_t>(whole->data() + position) + 2u;
    const std::string moved =
        header + whole->substr(std::min(whole->size(), static_cast<size_t>(position) + old_length));
    std::string record(16, '\0');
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
        if (!copy || !platform::write_at(copy->number(), record, 0) || !sync(copy->number()) ||
            !sync_directory_of(copy_path)) {
            dbs_errno = copy ? EIO : copy.error().number;
            log_mesg("write_diff_size_dd", 1, "move TO temp. info. file failed. table %s\n", c(dd.name()));
            return false;
        }
        share_new_file(copy->number(), false);
    }
    if (!apply_move(dd, position, moved)) return false;
    audit_trace("Out write_diff_size_dd\n");
    return true;
}

enum class OpenFlag { kNew = 0, kExisting = 1, kNewOtherSize = 2 };

bool open_sequence(AuditDd& dd, OpenFlag flag);

bool create_sequence(AuditDd& dd, OpenFlag flag, bool existed) {
    FileHandler& h = *dd.handler;
    std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    if (!lock_seq_hdr(dd, TrailFile::kInfo, true, place->position) || !lock_seq_hdr(dd, TrailFile::kSequence, true, 0))
        return false;
    if (!platform::truncate_file(h.seq.number(), 0)) return fail(EIO);
    if (!write_bytes(h.seq.number(), encode_seq_id(dd.table, static_cast<uint16_t>(dd.company)), 0,
                     "Write failed. Sequence id\n"))
        return false;
    dd.seq = new_seq_header(dd, auditcols_in_force() ? auditcols_file_time() : kNoStamp);
    audit_trace("In open_sequence New Seq num %d Seq length %d\n", dd.seq.seq, dd.seq.length);
    const std::string bytes = encode_seq_header(dd.seq);
    if (!write_bytes(h.seq.number(), bytes, kSeqIdSize, "Error while writing seq. header to sequence file\n"))
        return false;
    if (!sync(h.seq.number()) || !sync_directory_of(seq_path(dd, dd.info.current_seq))) return false;
    const bool moved = flag == OpenFlag::kNewOtherSize && place->header;
    if (moved
            ? !write_diff_size_dd(dd, bytes, place->position)
            : !write_bytes(h.info.number(), bytes, place->position, "Error while writing seq. header to info. file\n"))
        return false;
    dd.info.current_offset = static_cast<int32_t>(dd.seq.length + 12);
    if (dd.info.end_seq < dd.info.current_seq || dd.info.current_seq == dd.info.to_seq) {
        audit_trace("END_SEQ SET. Curr %d To %d Old_end %d\n", dd.info.current_seq, dd.info.to_seq, dd.info.end_seq);
        dd.info.end_seq = dd.info.current_seq;
    }
    if (!write_info_header(dd) || !sync(h.info.number())) return false;
    const std::string short_name = dd.table.size() > 2 ? dd.table.substr(2) : dd.table;
    audit_trace(
        existed ? "OPEN_SEQ: Seq. file 'a%s%03d.%03d' REUSED\n" : "OPEN_SEQ: Seq. file 'a%s%03d.%03d' CREATED\n",
        c(short_name), dd.company, dd.info.current_seq);
    if (near_end(dd)) {
        log_mesg("NEAR_END", 0, "NEAR_END: WARNING : End of sequence approaching ... Curr %d End %d\n",
                 dd.info.current_seq, dd.info.to_seq);
    }
    return true;
}

bool open_sequence(AuditDd& dd, OpenFlag flag) {
    audit_trace("In open_sequence sequence %d, flag %d\n", dd.info.current_seq, static_cast<int>(flag));
    FileHandler& h = *dd.handler;
    bool existed = false;
    if (!open_aud_file(seq_path(dd, dd.info.current_seq), true, h.seq, existed)) {
        log_mesg("open_sequence", 1, "Open seq. file for table '%s', seq '%03d' failed\n", c(dd.name()),
                 dd.info.current_seq);
        return false;
    }
    h.flags |= existed ? kSeqFileExisted : kSeqFileCreated;
    if (flag != OpenFlag::kExisting || !existed) return create_sequence(dd, flag, existed);

    std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    if (!lock_seq_hdr(dd, TrailFile::kInfo, true, place->position) || !lock_seq_hdr(dd, TrailFile::kSequence, true, 0))
        return false;
    std::optional<SeqHeader> in_info = place->header;
    if (in_info && !repair_cut_commit(dd, *in_info, place->position)) return false;
    std::optional<SeqHeader> in_file = read_seq_file_header(h.seq.number());
    if (in_info && in_file && differ_only_by_closing(*in_info, *in_file)) {
        // A close that was cut before the info header moved on: the info file's copy holds.
        audit_trace("Repairing a cut close of %s.%03d\n", c(dd.name()), dd.info.current_seq);
        if (!write_bytes(h.seq.number(), encode_seq_header(*in_info), kSeqIdSize,
                         "Write seq hdr to Seq file failed.\n") ||
            !sync(h.seq.number()))
            return false;
        in_file = in_info;
    }
    if (!in_info || !in_file || !same_headers(*in_info, *in_file)) {
        h.flags |= kSeqMismatch;
        dbs_errno = E_QDM_AUDIT_CORRUPT;
        log_mesg("CORRUPT_SEQUENCE", 1, "Seq header for %s.%03d mismatch in info and sequence file.\n", c(dd.name()),
                 dd.info.current_seq);
        return false;
    }
    dd.seq = *in_info;
    dump_seq_header("get_seq_hdr", dd.seq);
    return true;
}

/// Whether a sequence file holds no more than a creation that was cut: this trail's id and a header at most, and no
/// transaction, which the info file would count only once the header was in it.
bool is_cut_creation(const AuditDd& dd, const std::string& path) {
    const platform::Result<std::string> bytes = platform::read_file(path);
    if (!bytes || bytes->size() > kSeqIdSize + kSeqHeaderFixedSize + kSeqColumnSize * dd.columns.size()) return false;
    const std::string id = encode_seq_id(dd.table, static_cast<uint16_t>(dd.company));
    return std::string_view(id).starts_with(std::string_view(*bytes).substr(0, kSeqIdSize)) || bytes->starts_with(id);
}

bool check_sequence_state(AuditDd& dd) {
    const std::string path = seq_path(dd, dd.info.current_seq);
    const bool present = platform::file_exists(path) && !(dd.info.current_offset == 0 && is_cut_creation(dd, path));
    audit_trace("In chk_curr_cleanup Seq %s Infostatus %#x file_present %d\n", c(path), dd.info.status, present);
    if (dd.info.current_seq > dd.info.end_seq) {
        if (!present) return true;
        log_mesg("CURR_SEQ_PRESENT", 1,
                 "ERROR : File %s for seq. %d of %s exists. Roll or Purge audit files using Audit 4GL\n", c(path),
                 dd.info.current_seq, c(dd.name()));
        return fail(E_QDM_AUDIT_SETUP);
    }
    if (dd.info.current_offset == 0 || present) return true;
    const std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    if (place->header && (place->header->status & kSeqRemoved)) return true;
    log_mesg("CURR_SEQ_MISSING", 1,
             "ERROR : File %s for seq. %d of %s is missing. Terminate sequence using Audit 4GL\n", c(path),
             dd.info.current_seq, c(dd.name()));
    return fail(E_QDM_AUDIT_SETUP);
}

bool check_next_sequence(AuditDd& dd, int32_t next) {
    const std::string path = seq_path(dd, next);
    bool present = platform::file_exists(path);
    const bool used = next <= dd.info.end_seq;
    bool removed = false;
    std::optional<FoundHeader> place;
    if (used) {
        place = find_in_info(dd, next);
        if (!place) return false;
        removed = place->header && (place->header->status & kSeqRemoved);
    }
    // A rollover to it that was cut before the info header moved on left a file that no transaction reached.
    const bool fresh =
        !used || (place->header && place->header->transactions == 0 && place->header->status == kSeqCreated);
    if (present && (fresh || removed) && is_cut_creation(dd, path)) {
        present = false;
        removed = true;
    }
    audit_trace("In chk_next_cleanup Seq %s Info stat %#x file_present %d seq_hdr_present %d seq_marked_removed %d\n",
                c(path), dd.info.status, present, used, removed);
    if (!present && (!used || removed)) return true;
    if (!present) {
        log_mesg("NEXT_SEQ_MISSING", 1, "File %s does not exists. Mark the sequence as deleted using Audit 4GL\n",
                 c(path));
    } else if (!used) {
        log_mesg("NEXT_SEQ_FILE_PRESENT", 1, "ERROR : File %s for seq. %d of %s exists. Delete it using unix command\n",
                 c(path), next, c(dd.name()));
    } else if (!removed) {
        log_mesg("NEXT_SEQ_NOT_DELETED", 1, "Seq no %d of %s exists. Delete it using Audit 4GL\n", next, c(dd.name()));
    } else {
        log_mesg("DELETED_NEXT_SEQ_PRESENT", 1,
                 "File %s for seq no %d of %s exists although marked deleted. Delete it using unix command\n", c(path),
                 next, c(dd.name()));
    }
    return fail(E_QDM_AUDIT_SETUP);
}

bool close_sequence(AuditDd& dd) {
    audit_trace("In close_sequence Close Seq number %d\n", dd.seq.seq);
    if (!(dd.seq.status & kSeqTerminated)) dd.seq.end = date_time_of(al_time());
    const std::optional<FoundHeader> place = find_in_info(dd, dd.seq.seq);
    if (!place) return false;
    if (!write_seq_header_both(dd, dd.seq, place->position)) return false;
    FileHandler& h = *dd.handler;
    const platform::Result<platform::FileStatus> status = platform::file_status(h.seq.number());
    if (status && status->size < dd.info.max_seq_size &&
        !write_bytes(h.seq.number(), std::string(1, '\0'), dd.info.max_seq_size - 1, "Padding of a sequence failed\n"))
        return false;
    if (!sync(h.seq.number())) return false;
    if (!lock_seq_hdr(dd, TrailFile::kInfo, false, place->position)) return false;
    h.seq = {};
    h.flags &= ~(kSeqHeaderLocked | kSeqMismatch | kSeqFileExisted | kSeqFileCreated);
    return true;
}

bool dd_is_changed(AuditDd& dd, int32_t seq) {
    const std::optional<FoundHeader> place = find_in_info(dd, seq);
    const int32_t proper = static_cast<int32_t>(63 + kSeqColumnSize * dd.columns.size());
    if (!place || !place->header) return true;
    audit_trace("In dd_is_changed old hdr size = %d curr hdr size %d ( %zu cols )\n", place->header->length, proper,
                dd.columns.size());
    return place->header->length != proper;
}

bool open_next_seq(AuditDd& dd, uint32_t cause) {
    audit_trace("In open_next_seq Cause = %#x\n", cause);
    const int32_t next = dd.info.current_seq < dd.info.to_seq ? dd.info.current_seq + 1 : dd.info.from_seq;
    if (!check_next_sequence(dd, next)) return false;
    dd.seq.status |= static_cast<uint16_t>(cause);
    if (!close_sequence(dd)) return false;
    dd.info.current_seq = static_cast<int16_t>(next);
    dd.info.current_offset = 0;
    const OpenFlag flag = next <= dd.info.end_seq && dd_is_changed(dd, next) ? OpenFlag::kNewOtherSize : OpenFlag::kNew;
    if (!open_sequence(dd, flag)) return false;
    audit_trace("Out open_next_seq\n");
    return true;
}

/// The reasons to close the current sequence before this transaction.
uint32_t check_curr_seq(const AuditDd& dd, int64_t bytes) {
    const SeqHeader& seq = dd.seq;
    if (seq.status & kSeqTerminated) return kSeqTerminated;
    uint32_t reasons = 0;
    if (seq.config > kNoStamp) {
        if (!auditcols_in_force()) {
            reasons |= kMissingConfiguration;
        } else if (seq.config > auditcols_file_time()) {
            reasons |= kNewerConfiguration;
        }
    }
    const std::vector<SeqColumn> columns = dd.seq_columns();
    if (seq.columns.size() != columns.size() || seq.primary != dd.primary) {
        audit_trace("In check_curr_seq no_cols changed %zu %zu !! DD_CHANGE+NR_COLS_CHANGE\n", seq.columns.size(),
                    columns.size());
        reasons |= kSeqClosedByDictionary;
    } else {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (seq.columns[i].name != columns[i].name || seq.columns[i].type != columns[i].type ||
                seq.columns[i].size != columns[i].size) {
                audit_trace("In check_curr_seq Col %zu different %s %s !! DD_CHANGE\n", i, c(seq.columns[i].name),
                            c(columns[i].name));
                reasons |= kSeqClosedByDictionary;
            }
        }
    }
    const int64_t end = int64_t{dd.info.current_offset} + int64_t{kTranHeaderSize} + bytes + int64_t{kCommitRecordSize};
    if (int64_t{dd.info.max_seq_size} < end) {
        audit_trace("In check_curr_seq TERMINATE_SIZE curr_off %d tran %lld Max %d\n", dd.info.current_offset,
                    static_cast<long long>(bytes), dd.info.max_seq_size);
        reasons |= kSeqClosedBySize;
    }
    const std::string_view proper = dd.multi_language ? kVersionMultiLanguage : kVersionPlain;
    if (seq.version != kVersionMultiLanguage && seq.version != proper) {
        audit_trace("In check_curr_seq TERMINATE_VERSION  Sequence Version = %s, Server SEQ Version = %s\n",
                    c(seq.version), "7   ");
        reasons |= kSeqClosedByVersion;
    }
    return reasons;
}

bool tran_too_big(const AuditDd& dd, int64_t bytes, std::string_view session) {
    const int64_t fixed = 153 + static_cast<int64_t>(kSeqColumnSize * dd.columns.size()) + kCommitRecordSize;
    audit_trace("tran_too_big(): Tran size %lld, Fixed size %lld Max seq size %d\n", static_cast<long long>(bytes),
                static_cast<long long>(fixed), dd.info.max_seq_size);
    if (int64_t{dd.info.max_seq_size} >= fixed + bytes) return false;
    log_mesg("LONG_TRANSACTION", 1, "Long transaction in sess %.*s table %s. ABORT !!!\n",
             static_cast<int>(session.size()), session.data(), c(dd.name()));
    dbs_errno = E_QDM_AUDIT_COMMIT;
    return true;
}

bool make_info_header(AuditDd& dd) {
    const AuditSpec& spec = audit_spec();
    const std::optional<TrailSettings> settings =
        spec_settings(spec.text, dd.table, dd.company, al_getenv("AUD_NO_MINSEQSIZE").has_value());
    if (!settings) {
        log_mesg("open_info", 1, "mk_info_hdr(): audit_get_spec fails.\n");
        return fail(E_QDM_AUDIT_SETUP);
    }
    dd.info = {};
    dd.info.table = dd.table;
    dd.info.company = static_cast<uint16_t>(dd.company);
    dd.info.to_seq = static_cast<int16_t>(settings->to_seq);
    dd.info.security = static_cast<int16_t>(settings->security);
    dd.info.max_seq_size = settings->max_seq_size;
    dd.info.spec_stamp = spec.stamp;
    return true;
}

bool refresh_from_spec(AuditDd& dd) {
    const AuditSpec& spec = audit_spec();
    audit_trace("auditspec_refresh_info( %s )\n", c(dd.name()));
    if (spec.stamp == kNoStamp || (dd.info.spec_stamp != kNoStamp && dd.info.spec_stamp >= spec.stamp)) {
        audit_trace("\ta_info derived from .inf file newer than audit_spec file; not refreshed\n");
        return true;
    }
    const std::optional<TrailSettings> settings =
        spec_settings(spec.text, dd.table, dd.company, al_getenv("AUD_NO_MINSEQSIZE").has_value());
    if (!settings) {
        audit_trace("audit_get_spec fails.\n");
        log_mesg("open_files", 1, "Update audit_spec changes in Info file failed. Table %s.\n", c(dd.name()));
        return fail(E_QDM_AUDIT_SETUP);
    }
    dd.info.to_seq = static_cast<int16_t>(settings->to_seq);
    dd.info.security = static_cast<int16_t>(settings->security);
    dd.info.max_seq_size = settings->max_seq_size;
    dd.info.from_seq = 0;
    dd.info.spec_stamp = spec.stamp;
    return write_info_header(dd);
}

/// The info header must be sound before anything is written after it.
bool check_info_header(AuditDd& dd) {
    const InfoHeader& info = dd.info;
    if (info.version != kInfoVersion) {
        log_mesg("VERSION_CHANGED", 1,
                 "Current audit structure version is %s. Audit files for table %s company %03d have structure version "
                 "%.*s, which can not be used. Move or delete audit files of this table. Error %d set.\n",
                 kInfoVersion.data(), c(dd.table), dd.company, 4, info.version.data(), E_QDM_AUDIT_COMMIT);
        audit_trace("VERSION_CHANGED\n");
        return fail(E_QDM_AUDIT_COMMIT);
    }
    const bool numbers_fit = info.current_seq >= 0 && info.current_seq <= kMaxSequenceNumber && info.to_seq >= 0 &&
                             info.to_seq <= kMaxSequenceNumber && info.from_seq >= 0 &&
                             info.from_seq <= kMaxSequenceNumber && info.end_seq <= kMaxSequenceNumber &&
                             info.current_offset >= 0 && info.max_seq_size > 0;
    if (numbers_fit) return true;
    log_mesg("INFO_FILE_CORRUPT", 1, "Info. file of %s is corrupted: sequence %d, offset %d. Mapped to error %d !!!\n",
             c(dd.name()), info.current_seq, info.current_offset, E_QDM_AUDIT_CORRUPT);
    return fail(E_QDM_AUDIT_CORRUPT);
}

bool check_current_offset(AuditDd& dd) {
    const platform::Result<platform::FileStatus> status = platform::file_status(dd.handler->seq.number());
    const int64_t least = static_cast<int64_t>(kSeqIdSize + dd.seq.size());
    if (status && dd.info.current_offset >= least && dd.info.current_offset <= status->size) return true;
    log_mesg("INFO_FILE_CORRUPT", 1,
             "Current offset %d of %s lies outside sequence file %03d. Mapped to error %d !!!\n",
             dd.info.current_offset, c(dd.name()), dd.info.current_seq, E_QDM_AUDIT_CORRUPT);
    return fail(E_QDM_AUDIT_CORRUPT);
}

bool open_info(AuditDd& dd, bool& created) {
    audit_trace("In open_info\n");
    FileHandler& h = *dd.handler;
    bool existed = false;
    if (!open_aud_file(dd.info_path, true, h.info, existed)) {
        log_mesg("OPEN_INFO", 1, "Open info file for table '%s' failed.\n", c(dd.name()));
        return false;
    }
    h.flags |= existed ? kInfoExisted : kInfoCreated;
    if (!lock_info_hdr(dd, true)) {
        h.info = {};
        h.flags = 0;
        return false;
    }
    // Whoever made the file, under the lock it is new while it has no header: another process may have opened it
    // first and written one meanwhile, or have been stopped before it could.
    const platform::Result<platform::FileStatus> status = platform::file_status(h.info.number());
    created = status && status->size == 0;
    if (!created) return finish_cut_move(dd) && read_info_header(dd) && check_info_header(dd) && refresh_from_spec(dd);
    if (!make_info_header(dd) || !write_info_header(dd) || !sync(h.info.number()) || !sync_directory_of(dd.info_path)) {
        // Emptied rather than removed: another process may hold it open, waiting for the lock.
        const KeepErrno keep;
        static_cast<void>(platform::truncate_file(h.info.number(), 0));
        return false;
    }
    const std::string short_name = dd.table.size() > 2 ? dd.table.substr(2) : dd.table;
    audit_trace("OPEN_INFO: Info file 'a%s%03d.inf' CREATED.\n", c(short_name), dd.company);
    return true;
}

/// With both files open from an earlier commit: the current sequence's headers, locked, as the info file has them.
bool open_sequence_or_continue(AuditDd& dd) {
    if (!dd.handler->seq) return open_sequence(dd, OpenFlag::kExisting);
    std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    if (!place->header) {
        log_mesg("CORRUPT_SEQUENCE", 1, "Seq header for %s.%03d missing in the info file.\n", c(dd.name()),
                 dd.info.current_seq);
        return fail(E_QDM_AUDIT_CORRUPT);
    }
    if (!lock_seq_hdr(dd, TrailFile::kInfo, true, place->position) || !lock_seq_hdr(dd, TrailFile::kSequence, true, 0))
        return false;
    // Nobody has written since this process's last commit, which was whole: there is nothing to repair.
    const bool untouched = dd.left_offset == dd.info.current_offset && dd.seq.seq == dd.info.current_seq;
    if (!untouched && !repair_cut_commit(dd, *place->header, place->position)) return false;
    dd.seq = *place->header;
    return true;
}

bool open_files(AuditDd& dd, int64_t bytes, std::string_view session, bool& new_sequence) {
    FileHandler& h = *dd.handler;
    audit_trace("In open_file start Info %d Seq %d\n", h.info.number(), h.seq.number());
    if ((h.info && !platform::file_exists(dd.info_path)) ||
        (h.seq && !platform::file_exists(seq_path(dd, dd.info.current_seq)))) {
        log_mesg(h.info && !platform::file_exists(dd.info_path) ? "INFO_FILE_DELETED" : "SEQ_FILE_DELETED", 0,
                 "Open trail file of %s found deleted\n", c(dd.name()));
        h.info = {};
        h.seq = {};
        h.flags = 0;
    }
    new_sequence = false;
    if (h.info && h.seq) {
        const int16_t held = dd.seq.seq;
        if (!lock_info_hdr(dd, true) || !finish_cut_move(dd) || !read_info_header(dd) || !check_info_header(dd) ||
            !refresh_from_spec(dd))
            return false;
        if (tran_too_big(dd, bytes, session)) return false;
        if (dd.info.current_seq != held) {
            audit_trace("Curr changed: Old %d, New %d\n", held, dd.info.current_seq);
            h.seq = {};
            h.flags &= ~(kSeqHeaderLocked | kSeqFileExisted | kSeqFileCreated | kSeqMismatch);
        }
        if (!open_sequence_or_continue(dd)) return false;
        return check_current_offset(dd);
    }
    bool created = false;
    if (!h.info) {
        if (!open_info(dd, created)) return false;
    } else if (!lock_info_hdr(dd, true) || !finish_cut_move(dd) || !read_info_header(dd) || !check_info_header(dd) ||
               !refresh_from_spec(dd)) {
        return false;
    }
    if (tran_too_big(dd, bytes, session)) return false;
    if (!check_sequence_state(dd)) return false;
    new_sequence = created || dd.info.current_offset == 0;
    if (!open_sequence(dd, new_sequence ? OpenFlag::kNew : OpenFlag::kExisting)) return false;
    return new_sequence || check_current_offset(dd);
}

}  // namespace

int32_t& audit_lock_retry() {
    static int32_t seconds = 600;
    return seconds;
}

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
        if (position + 2 > info_file.size()) return static_cast<int64_t>(std::min(position, info_file.size()));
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

bool attach_handler(AuditDd& dd) {
    Handlers& lists = handlers();
    audit_trace("In attach_handler --> ");
    if (dd.handler) {
        audit_trace("handler %p already attached, info %d seq %d\n", static_cast<void*>(dd.handler),
                    dd.handler->info.number(), dd.handler->seq.number());
        lists.used.splice(lists.used.begin(), lists.used, place_of(dd.handler));
        return true;
    }
    std::unique_ptr<FileHandler> handler;
    if (!lists.free.empty()) {
        handler = std::move(lists.free.back());
        lists.free.pop_back();
        audit_trace("Got free handler %p\n", static_cast<void*>(handler.get()));
    } else {
        handler = std::make_unique<FileHandler>();
        audit_trace("Allocated handler %p\n", static_cast<void*>(handler.get()));
    }
    *handler = {};
    handler->owner = &dd;
    dd.handler = handler.get();
    lists.used.push_front(std::move(handler));
    return true;
}

void make_handler_lru(AuditDd& dd) {
    if (!dd.handler) return;
    audit_trace("In detach_cursor, making handler LRU\n");
    Handlers& lists = handlers();
    lists.used.splice(lists.used.end(), lists.used, place_of(dd.handler));
}

void release_handler(AuditDd& dd) {
    if (!dd.handler) return;
    Handlers& lists = handlers();
    const auto place = place_of(dd.handler);
    dd.handler = nullptr;
    if (place == lists.used.end()) return;
    **place = {};
    lists.free.push_back(std::move(*place));
    lists.used.erase(place);
}

bool prepare_trail(AuditDd& dd, int64_t bytes, std::string_view session) {
    if (!attach_handler(dd)) return false;
    bool new_sequence = false;
    if (!open_files(dd, bytes, session, new_sequence)) {
        audit_trace("In flush_to_file open_files returned -1\n");
        return false;
    }
    if (new_sequence) return true;
    const uint32_t reasons = check_curr_seq(dd, bytes);
    if (reasons & kMissingConfiguration) {
        log_mesg("Audit server", 1, "Missing auditcols configuration");
        audit_trace("Missing auditcols configuration\nAborting...\n");
        return fail(E_QDM_AUDIT_SETUP);
    }
    if ((reasons & kNewerConfiguration) && (reasons & kSeqClosedByDictionary)) {
        log_mesg("Audit server", 1, "Configuration of sequence file is newer than configuration used by audit server");
        return fail(E_QDM_AUDIT_SETUP);
    }
    if (!(reasons & (kSeqClosedBySize | kSeqClosedByDictionary | kSeqTerminated | kSeqClosedByVersion))) return true;
    return open_next_seq(dd, reasons);
}

bool append_transaction(AuditDd& dd, const TranHeader& header,
                        const std::function<bool(const std::function<bool(std::string_view)>&)>& images,
                        WrittenTransaction& written) {
    FileHandler& h = *dd.handler;
    const int seq = h.seq.number();
    const int32_t start = dd.info.current_offset;
    int64_t at = start;
    dump_tran_header("put_tran_hdr", header);
    if (!write_bytes(seq, encode_tran_header(header), at, "write tran hdr. failed.\n")) return false;
    at += kTranHeaderSize;
    const bool wrote = images([&](std::string_view piece) {
        if (!write_bytes(seq, piece, at, "write mem to seq. failed.\n")) return false;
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
    if (write_seq_header_both(dd, moved, dd.seq_position) &&
        write_bytes(h.info.number(), encode_info_header(info), 0, "Update curr_offset in Info file failed.\n") &&
        sync(h.info.number())) {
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
                 c(dd.name()), written.seq);
        return fail(E_QDM_AUDIT_COMMIT);
    }
    const int seq = dd.handler->seq.number();
    std::string bytes(kTranHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(seq, bytes, written.offset);
    std::optional<TranHeader> header = read && *read == kTranHeaderSize ? decode_tran_header(bytes) : std::nullopt;
    if (!header) {
        log_mesg("SET_TBL_STATUS", 1, "read failed for %s.%03d\n", c(dd.name()), written.seq);
        return fail(read ? EIO : read.error().number);
    }
    header->status = kTranHasIdentifier | kTranVoid;
    header->date_time = date_time_of(al_time());
    if (!write_bytes(seq, encode_tran_header(*header), written.offset, "write failed on voided transaction\n"))
        return false;
    return sync(seq);
}

void close_trail_files(AuditDd& dd) {
    if (!dd.handler) return;
    dd.handler->info = {};
    dd.handler->seq = {};
    dd.handler->flags = 0;
}

bool unlock_tbl_files(AuditDd& dd) {
    if (!dd.handler) return true;
    audit_trace("In unlock_tbl_files %s INFO\n", c(dd.name()));
    bool all = true;
    if (dd.handler->flags & kInfoHeaderLocked) {
        audit_trace("In unlock_tbl_files INFO_HDR\n");
        all &= lock_info_hdr(dd, false);
    }
    if (dd.handler->flags & kInfoSeqHeaderLocked) {
        audit_trace("In unlock_tbl_files INFO_SEQ_HDR\n");
        all &= lock_seq_hdr(dd, TrailFile::kInfo, false, dd.seq_position);
    }
    if (dd.handler->flags & kSeqHeaderLocked) {
        audit_trace("In unlock_tbl_files SEQ_SEQ_HDR\n");
        all &= lock_seq_hdr(dd, TrailFile::kSequence, false, 0);
    }
    return all;
}

}  // namespace tarv::driver
