/*
 * Readies a table's trail for one more transaction, or refuses the commit. `prepare_trail` is the
 * entry: `open_files` locks and checks the info header and the current sequence, `check_curr_seq`
 * then gathers the reasons to leave that sequence, and `open_next_seq` closes it and makes its
 * successor. State is passed along in `AuditDd`: `info` is the info header, `seq` the current
 * sequence's header, `handler` the descriptors and flags. Each sequence header is kept twice, in
 * the info file and in the sequence file, and much of the order here exists so that a cut between
 * two writes can be recognised and mended at the next open.
 */
#include "driver/audit/trail_files.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "db/protocol/audit_columns.h"
#include "driver/audit/audit_dumps.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/audit_spec.h"
#include "driver/audit/file_handlers.h"
#include "driver/audit/sequence_check.h"
#include "driver/audit/trail_io.h"
#include "driver/audit/trail_locks.h"
#include "driver/audit/trail_repair.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/time/clock.h"
#include "util/strings.h"

// Opening, checking, closing and rolling over the sequences of a table's trail before a commit writes to it.

namespace tarv::driver {
namespace {

using namespace trail_io;

// Holds while AUDIT_NEAR_TOSEQ is unset or empty.
constexpr int32_t kNearEndMargin = 3;
// Reasons to refuse a sequence, beside those that close it.
constexpr uint32_t kMissingConfiguration = 0x100;
constexpr uint32_t kNewerConfiguration = 0x200;

// Warns when the whole range is shorter than the margin, or when fewer numbers than the margin are
// left. With a margin of 3 and a range of 0 to 10, 10 - 7 = 3 is still quiet and 10 - 8 = 2 warns;
// a range of 0 to 1 holds two sequences and so warns at each creation. Text that is no number
// gives a margin of 0 through `atoi`.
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
    // Taken last, from the header as filled above.
    header.length = header.proper_length();
    return header;
}

// How `open_sequence` treats the file. `kNew` and `kNewOtherSize` empty it and start over,
// whatever it held; `kNewOtherSize` also says that the info file's old header for this number may
// have another length. `kExisting` keeps the file and checks it, but falls back to creation when
// the file was not there.
enum class OpenFlag { kNew = 0, kExisting = 1, kNewOtherSize = 2 };

bool open_sequence(AuditDd& dd, OpenFlag flag);

// Makes the sequence in an order that survives a cut: first the sequence file, then its header in
// the info file, and last the info header that counts it. Until that last write the info header on
// disk still shows the state before, which the next open can take up again.
bool create_sequence(AuditDd& dd, OpenFlag flag, bool existed) {
    FileHandler& h = *dd.handler;
    std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    if (!lock_seq_hdr(dd, TrailFile::kInfo, true, place->position) || !lock_seq_hdr(dd, TrailFile::kSequence, true, 0))
        return false;
    // Drops whatever the file held. The callers must have made sure before, through
    // `check_sequence_state` or `check_next_sequence`, that no transactions are lost by it.
    if (!platform::truncate_file(h.seq.number(), 0)) return fail(EIO);
    if (!write_bytes(h.seq.number(), encode_seq_id(dd.table, static_cast<uint16_t>(dd.company)), 0,
                     formatted("Write failed. Table %s. Sequence %03d\n", cstr(dd.name()), dd.info.current_seq),
                     "SEQ_ID_WRITE"))
        return false;
    // The stamp of the column configuration in force is kept in the header; `check_curr_seq`
    // compares it later to notice a server that runs with an older configuration or with none.
    dd.seq = new_seq_header(dd, auditcols_in_force() ? auditcols_file_time() : kNoStamp);
    audit_trace("In open_sequence New Seq num %d Seq length %d\n", dd.seq.seq, dd.seq.length);
    const std::string bytes = encode_seq_header(dd.seq);
    if (!write_bytes(h.seq.number(), bytes, kSeqIdSize, "Error while writing seq. header to sequence file\n"))
        return false;
    // The directory is synced too, because a new file's name can be lost in a power cut even when
    // its contents were synced. Only after this may the info file refer to the sequence.
    if (!sync(h.seq.number()) || !sync_directory_of(seq_path(dd, dd.info.current_seq))) return false;
    h.seq_size = static_cast<int64_t>(kSeqIdSize + bytes.size());
    forget_checked_sequence(dd);
    // A slot without a header has no old length to make up for, so the plain write is enough even
    // with `kNewOtherSize`.
    const bool moved = flag == OpenFlag::kNewOtherSize && place->header;
    if (moved) dump_seq_header("dd_change_actions()", dd.seq);
    if (moved
            ? !write_diff_size_dd(dd, bytes, place->position)
            : !write_bytes(h.info.number(), bytes, place->position, "Error while writing seq. header to info. file\n"))
        return false;
    // The header is on the disk before the info header counts it: a cut between the two writes could else leave the
    // new offset without the header that it belongs to.
    if (!sync(h.info.number())) return false;
    // The first transaction goes right behind the header. A value other than 0 also ends the
    // rollover state that `open_next_seq` wrote.
    dd.info.current_offset = static_cast<int32_t>(dd.seq.length + 12);
    // `end_seq` is the highest number that counts as used. It grows with the current number, and
    // is also set on reaching `to_seq`, where it can shrink: with `end_seq` 9 and a `to_seq`
    // lowered to 5, reaching 5 makes it 5, and 6 to 9 no longer count as used. After a wrap to 0
    // it stays 5, so that 1 to 5 are still checked as used numbers.
    if (dd.info.end_seq < dd.info.current_seq || dd.info.current_seq == dd.info.to_seq) {
        audit_trace("END_SEQ SET. Curr %d To %d Old_end %d\n", dd.info.current_seq, dd.info.to_seq, dd.info.end_seq);
        dd.info.end_seq = dd.info.current_seq;
    }
    if (!write_info_header(dd) || !sync(h.info.number())) return false;
    // Nothing lies behind the header yet, so a later check can start from this offset with a count
    // of 0.
    note_checked_sequence(dd, dd.info.current_offset, 0);
    const std::string short_name = dd.table.size() > 2 ? dd.table.substr(2) : dd.table;
    audit_trace(
        existed ? "OPEN_SEQ: Seq. file 'a%s%03d.%03d' REUSED\n" : "OPEN_SEQ: Seq. file 'a%s%03d.%03d' CREATED\n",
        cstr(short_name), dd.company, dd.info.current_seq);
    // Only a warning: the sequence is made and usable, and the commit goes on.
    if (near_end(dd)) {
        log_mesg("NEAR_END", 0, "NEAR_END: WARNING : End of sequence approaching ... Curr %d End %d\n",
                 dd.info.current_seq, dd.info.to_seq);
    }
    return true;
}

// Opens the current sequence's file and leaves its header in `dd.seq`. For a file that is kept,
// the info file's copy is the one that counts: repairs start from it, and the sequence file's copy
// has to agree in the end.
bool open_sequence(AuditDd& dd, OpenFlag flag) {
    audit_trace("In open_sequence sequence %d, flag %d\n", dd.info.current_seq, static_cast<int>(flag));
    FileHandler& h = *dd.handler;
    bool existed = false;
    if (!open_aud_file(seq_path(dd, dd.info.current_seq), true, h.seq, existed)) {
        log_mesg("open_sequence", 1, "Open seq. file for table '%s', seq '%03d' failed\n", cstr(dd.name()),
                 dd.info.current_seq);
        return false;
    }
    h.flags |= existed ? kSeqFileExisted : kSeqFileCreated;
    forget_checked_sequence(dd);
    // `existed` is false when this very open made the file, which then has no header to read and
    // must be set up even with `kExisting`.
    if (flag != OpenFlag::kExisting || !existed) return create_sequence(dd, flag, existed);

    std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    // The info file's header is locked before the sequence file's, as in `create_sequence` and
    // `open_sequence_or_continue`. Keep the order the same in all three.
    if (!lock_seq_hdr(dd, TrailFile::kInfo, true, place->position) || !lock_seq_hdr(dd, TrailFile::kSequence, true, 0))
        return false;
    std::optional<SeqHeader> in_info = place->header;
    // Must come before the sequence file's header is read, so that the comparison below sees what
    // the repair left and not the cut state.
    if (in_info && !repair_cut_commit(dd, *in_info, place->position)) return false;
    // The header's length depends on its number of columns. The info file's copy tells how many
    // there were when the sequence was made; today's dictionary may have more or fewer and serves
    // only when that copy is missing.
    std::optional<SeqHeader> in_file =
        read_seq_file_header(h.seq.number(), in_info ? in_info->columns.size() : dd.columns.size());
    if (in_info && in_file && !same_headers(*in_info, *in_file) && differ_only_by_closing(*in_info, *in_file)) {
        // A close that was cut before the info header moved on: the info file's copy holds.
        audit_trace("Repairing a cut close of %s.%03d\n", cstr(dd.name()), dd.info.current_seq);
        if (!write_bytes(h.seq.number(), encode_seq_header(*in_info), kSeqIdSize,
                         "Write seq hdr to Seq file failed.\n") ||
            !sync(h.seq.number()))
            return false;
        in_file = in_info;
    }
    if (!in_info || !in_file || !same_headers(*in_info, *in_file)) {
        h.flags |= kSeqMismatch;
        dbs_errno = E_QDM_AUDIT_CORRUPT;
        log_mesg("CORRUPT_SEQUENCE", 1, "Seq header for %s.%03d mismatch in info and sequence file.\n", cstr(dd.name()),
                 dd.info.current_seq);
        return false;
    }
    dd.seq = *in_info;
    dump_seq_header("get_seq_hdr", dd.seq);
    return true;
}

// Compares what the info header says of the current sequence with the file on the disk. A number
// above `end_seq` was not made yet and must have no file: with current 4 and end 3, a file for 4
// is refused. For a used number, an offset of 0 also asks for no file, while a larger one asks for
// the file, unless the sequence is marked removed.
bool check_sequence_state(AuditDd& dd) {
    const std::string path = seq_path(dd, dd.info.current_seq);
    // A half-made file counts as absent only while the offset is 0. With any other offset a file
    // that exists counts as present.
    const bool present = platform::file_exists(path) && !(dd.info.current_offset == 0 && is_cut_creation(dd, path));
    audit_trace("In chk_curr_cleanup Seq %s Infostatus %#x file_present %d\n", cstr(path), dd.info.status, present);
    if (dd.info.current_seq > dd.info.end_seq) {
        if (!present) return true;
        log_mesg("CURR_SEQ_PRESENT", 1,
                 "ERROR : File %s for seq. %d of %s exists. Roll or Purge audit files using Audit 4GL\n", cstr(path),
                 dd.info.current_seq, cstr(dd.name()));
        return fail(E_QDM_AUDIT_SETUP);
    }
    // An offset of 0 is a rollover that was cut before the sequence was made, whose file is gone or was not made
    // whole: a file with transactions is written over by the next commit unless the offset is set right.
    if (dd.info.current_offset == 0 && present) {
        log_mesg("CURR_SEQ_PRESENT", 1,
                 "ERROR : File %s for seq. %d of %s exists. Roll or Purge audit files using Audit 4GL\n", cstr(path),
                 dd.info.current_seq, cstr(dd.name()));
        return fail(E_QDM_AUDIT_SETUP);
    }
    if (dd.info.current_offset == 0 || present) return true;
    const std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq);
    if (!place) return false;
    // A removed sequence may lack its file; `open_sequence` then finds nothing there and makes it
    // anew.
    if (place->header && (place->header->status & kSeqRemoved)) return true;
    log_mesg("CURR_SEQ_MISSING", 1,
             "ERROR : File %s for seq. %d of %s is missing. Terminate sequence using Audit 4GL\n", cstr(path),
             dd.info.current_seq, cstr(dd.name()));
    return fail(E_QDM_AUDIT_SETUP);
}

// Decides whether a rollover may take the number `next`. It passes only if there is no file, or
// just a cut creation, and the number is either unused or marked removed. With a range of 0 to 5
// that was filled once, the step from 5 back to 0 needs sequence 0 to be marked removed and its
// file to be gone. The other cases differ only in their message.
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
    // Such a file is treated as a removed sequence without a file, so that the retry of a cut
    // rollover passes the test below and writes over it.
    if (present && (fresh || removed) && is_cut_creation(dd, path)) {
        present = false;
        removed = true;
    }
    audit_trace("In chk_next_cleanup Seq %s Info stat %#x file_present %d seq_hdr_present %d seq_marked_removed %d\n",
                cstr(path), dd.info.status, present, used, removed);
    if (!present && (!used || removed)) return true;
    if (!present) {
        log_mesg("NEXT_SEQ_MISSING", 1, "File %s does not exists. Mark the sequence as deleted using Audit 4GL\n",
                 cstr(path));
    } else if (!used) {
        log_mesg("NEXT_SEQ_FILE_PRESENT", 1, "ERROR : File %s for seq. %d of %s exists. Delete it using unix command\n",
                 cstr(path), next, cstr(dd.name()));
    } else if (!removed) {
        log_mesg("NEXT_SEQ_NOT_DELETED", 1, "Seq no %d of %s exists. Delete it using Audit 4GL\n", next,
                 cstr(dd.name()));
    } else {
        log_mesg("DELETED_NEXT_SEQ_PRESENT", 1,
                 "File %s for seq no %d of %s exists although marked deleted. Delete it using unix command\n",
                 cstr(path), next, cstr(dd.name()));
    }
    return fail(E_QDM_AUDIT_SETUP);
}

// Ends the sequence in `dd.seq`, whose status the caller has set before: both copies of the header
// are written, the file is filled up and synced, and its descriptor is dropped. The info file
// stays open and the info header still names this sequence; moving on is left to `open_next_seq`.
bool close_sequence(AuditDd& dd) {
    audit_trace("In close_sequence Close Seq number %d\n", dd.seq.seq);
    // A sequence that was terminated earlier keeps the end time it already has.
    if (!(dd.seq.status & kSeqTerminated)) dd.seq.end = date_time_of(al_time());
    const std::optional<FoundHeader> place = find_in_info(dd, dd.seq.seq);
    if (!place) return false;
    if (!write_seq_header_both(dd, dd.seq, place->position)) return false;
    FileHandler& h = *dd.handler;
    const platform::Result<platform::FileStatus> status = platform::file_status(h.seq.number());
    // One zero byte at the last position brings the file to its full size, and the gap before it
    // reads as zeros. With a maximum of 1000 and a file of 400 bytes, the byte goes to 999. A file
    // that is already as large is left alone, so no transaction is overwritten.
    if (status && status->size < dd.info.max_seq_size &&
        !write_bytes(h.seq.number(), std::string(1, '\0'), dd.info.max_seq_size - 1, "Padding of a sequence failed\n"))
        return false;
    if (!sync(h.seq.number())) return false;
    // The info file's lock on this header is given back here because that file stays open. The
    // flags cleared below belong to the sequence file that is closed, and would be wrong for the
    // next one.
    if (!lock_seq_hdr(dd, TrailFile::kInfo, false, place->position)) return false;
    h.seq = {};
    h.flags &= ~(kSeqHeaderLocked | kSeqMismatch | kSeqFileExisted | kSeqFileCreated);
    return true;
}

// Whether the header slot of `seq` in the info file has another length than today's dictionary
// needs. Only the length counts: a renamed column changes nothing here, as the slot is about to be
// overwritten and merely has to fit. A slot that can't be read or holds no header also gives true;
// `create_sequence` looks it up again itself.
bool dd_is_changed(AuditDd& dd, int32_t seq) {
    const std::optional<FoundHeader> place = find_in_info(dd, seq);
    const int32_t proper = static_cast<int32_t>(63 + kSeqColumnSize * dd.columns.size());
    if (!place) {
        log_mesg("dd_is_changed", 1, "read on info. file failed for table %s\n", cstr(dd.name()));
        return true;
    }
    if (!place->header) {
        log_mesg("dd_is_changed", 1, "Seek seq. hdr on info. file failed. table %s seq %d\n", cstr(dd.name()), seq);
        return true;
    }
    audit_trace("In dd_is_changed old hdr size = %d curr hdr size %d ( %zu cols )\n", place->header->length, proper,
                dd.columns.size());
    return place->header->length != proper;
}

// Rolls over to the next number, and from `to_seq` back to `from_seq`: in a range of 0 to 5, 5 is
// followed by 0. It expects the current sequence open, with its header in `dd.seq`.
bool open_next_seq(AuditDd& dd, uint32_t cause) {
    audit_trace("In open_next_seq Cause = %#x\n", cause);
    const int32_t next = dd.info.current_seq < dd.info.to_seq ? dd.info.current_seq + 1 : dd.info.from_seq;
    // Asked before anything is changed, so that a refusal leaves the current sequence open and
    // unclosed.
    if (!check_next_sequence(dd, next)) return false;
    // Must precede `close_sequence`, which writes this status into both copies of the header.
    dd.seq.status |= static_cast<uint16_t>(cause);
    if (!close_sequence(dd)) return false;
    dd.info.current_seq = static_cast<int16_t>(next);
    // The new number together with an offset of 0 marks a rollover under way. If it is cut after
    // this write, `open_files` sees the 0 and makes the sequence instead of looking for
    // transactions.
    dd.info.current_offset = 0;
    if (!write_info_header(dd)) {
        log_mesg("open_next_seq", 1, "write info_hdr failed Table %s\n", cstr(dd.name()));
        return false;
    }
    // `end_seq` is tested first, so that `dd_is_changed` is not asked, and logs nothing, about a
    // number that has no header yet.
    const OpenFlag flag = next <= dd.info.end_seq && dd_is_changed(dd, next) ? OpenFlag::kNewOtherSize : OpenFlag::kNew;
    if (!open_sequence(dd, flag)) return false;
    audit_trace("Out open_next_seq\n");
    return true;
}

/// The reasons to close the current sequence before this transaction.
uint32_t check_curr_seq(const AuditDd& dd, int64_t bytes) {
    const SeqHeader& seq = dd.seq;
    // Termination overrides everything else: the sequence is left in any case, so neither its
    // columns nor its configuration are compared, and neither can make `prepare_trail` refuse the
    // commit.
    if (seq.status & kSeqTerminated) return kSeqTerminated;
    uint32_t reasons = 0;
    if (seq.config > kNoStamp) {
        if (!auditcols_in_force()) {
            reasons |= kMissingConfiguration;
        } else if (seq.config > auditcols_file_time()) {
            // Not a reason to refuse by itself; `prepare_trail` does so only when the dictionary
            // differs as well.
            reasons |= kNewerConfiguration;
        }
    }
    // The count is compared first, which lets the loop below index both lists alike. Columns are
    // matched by position, so a mere change of order counts as a dictionary change too. The loop
    // goes on after the first difference, so that the trace shows them all.
    const std::vector<SeqColumn> columns = dd.seq_columns();
    if (seq.columns.size() != columns.size()) {
        audit_trace("In check_curr_seq no_cols changed %zu %zu !! DD_CHANGE+NR_COLS_CHANGE\n", seq.columns.size(),
                    columns.size());
        reasons |= kSeqClosedByDictionary;
    } else if (seq.primary != dd.primary) {
        audit_trace("In check_curr_seq no_prim changed %d %d !! DD_CHANGE+NR_COLS_CHANGE\n", seq.primary, dd.primary);
        reasons |= kSeqClosedByDictionary;
    } else {
        for (size_t i = 0; i < columns.size(); ++i) {
            const SeqColumn& was = seq.columns[i];
            const SeqColumn& now = columns[i];
            if (was.name != now.name) {
                audit_trace("In check_curr_seq Col %zu different %s %s !! DD_CHANGE\n", i, cstr(was.name),
                            cstr(now.name));
            } else if (was.size != now.size) {
                audit_trace("In check_curr_seq Col %s Size changed %d %d !! DD_CHANGE\n", cstr(was.name), was.size,
                            now.size);
            } else if (was.type != now.type) {
                audit_trace("In check_curr_seq Col %s Type changed %d %d !! DD_CHANGE\n", cstr(was.name), was.type,
                            now.type);
            } else {
                continue;
            }
            reasons |= kSeqClosedByDictionary;
        }
    }
    // Summed in 64 bits, as a large transaction could overflow the 32-bit offset. An exact fit is
    // allowed: with a maximum of 1000 and an offset of 900, 100 bytes including the transaction
    // header and commit record still fit, and 101 close the sequence.
    const int64_t end = int64_t{dd.info.current_offset} + int64_t{kTranHeaderSize} + bytes + int64_t{kCommitRecordSize};
    if (int64_t{dd.info.max_seq_size} < end) {
        audit_trace("In check_curr_seq TERMINATE_SIZE curr_off %d tran %lld Max %d\n", dd.info.current_offset,
                    static_cast<long long>(bytes), dd.info.max_seq_size);
        reasons |= kSeqClosedBySize;
    }
    const std::string_view proper = dd.multi_language ? kVersionMultiLanguage : kVersionPlain;
    // A multi-language sequence is accepted for either kind of table. A plain one is closed once
    // the table has become multi-language.
    if (seq.version != kVersionMultiLanguage && seq.version != proper) {
        audit_trace("In check_curr_seq TERMINATE_VERSION  Sequence Version = %s, Server SEQ Version = %s\n",
                    cstr(seq.version), "7   ");
        reasons |= kSeqClosedByVersion;
    }
    return reasons;
}

// Whether the transaction would not fit even into a sequence that holds nothing else. A rollover
// could not help then, so the commit is refused before any sequence is opened or closed for it. An
// exact fit passes.
bool tran_too_big(const AuditDd& dd, int64_t bytes, std::string_view session) {
    const int64_t fixed = 153 + static_cast<int64_t>(kSeqColumnSize * dd.columns.size()) + kCommitRecordSize;
    audit_trace("tran_too_big(): Tran size %lld, Fixed size %lld Max seq size %d\n", static_cast<long long>(bytes),
                static_cast<long long>(fixed), dd.info.max_seq_size);
    if (int64_t{dd.info.max_seq_size} >= fixed + bytes) return false;
    log_mesg("LONG_TRANSACTION", 1, "Long transaction in sess %.*s table %s. ABORT !!!\n",
             static_cast<int>(session.size()), session.data(), cstr(dd.name()));
    dbs_errno = E_QDM_AUDIT_COMMIT;
    return true;
}

// Fills `dd.info` in memory only; `open_info` writes it once the sequence state has been checked
// against it. Fields that the specification does not give keep their defaults.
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
    // Lets `refresh_from_spec` tell later whether the specification has changed since.
    dd.info.spec_stamp = spec.stamp;
    return true;
}

// Takes over new limits into an existing trail. The current number, offset and `end_seq` stay, so
// the trail goes on where it was. If the maximum size falls from 1000 to 500 while the offset is
// 700, `check_curr_seq` then closes the sequence by size.
bool refresh_from_spec(AuditDd& dd, const char* area) {
    const AuditSpec& spec = audit_spec();
    audit_trace("auditspec_refresh_info( %s )\n", cstr(dd.name()));
    // Only a specification with a later stamp is taken: an info stamp of 200 stays with a
    // specification of 150 or 200 and is refreshed by one of 250. An info header without a stamp
    // is refreshed by any stamped specification.
    if (spec.stamp == kNoStamp || (dd.info.spec_stamp != kNoStamp && dd.info.spec_stamp >= spec.stamp)) {
        audit_trace("\ta_info derived from .inf file newer than audit_spec file; not refreshed\n");
        return true;
    }
    const std::optional<TrailSettings> settings =
        spec_settings(spec.text, dd.table, dd.company, al_getenv("AUD_NO_MINSEQSIZE").has_value());
    if (!settings) {
        audit_trace("audit_get_spec fails.\n");
        log_mesg(area, 1, "Update audit_spec changes in Info file failed. Table %s.\n", cstr(dd.name()));
        return fail(E_QDM_AUDIT_SETUP);
    }
    dd.info.to_seq = static_cast<int16_t>(settings->to_seq);
    dd.info.security = static_cast<int16_t>(settings->security);
    dd.info.max_seq_size = settings->max_seq_size;
    dd.info.from_seq = 0;
    dd.info.spec_stamp = spec.stamp;
    if (write_info_header(dd)) return true;
    log_mesg(area, 1, "Update audit_spec changes in Info file failed. Table %s.\n", cstr(dd.name()));
    return false;
}

/// The info header must be sound before anything is written after it.
bool check_info_header(AuditDd& dd) {
    const InfoHeader& info = dd.info;
    if (info.version != kInfoVersion) {
        const std::string message = formatted(
            "Current audit structure version is %s. Audit files for table %s company %03d have structure version "
            "%.*s, which can not be used. Move or delete audit files of this table. Error %d set.\n",
            kInfoVersion.data(), cstr(dd.table), dd.company, 4, info.version.data(), E_QDM_AUDIT_COMMIT);
        log_mesg("VERSION_CHANGED", 1, "%s", message.c_str());
        audit_trace("%s", message.c_str());
        return fail(E_QDM_AUDIT_COMMIT);
    }
    // `end_seq` has no lower bound here, unlike the other numbers: at -1 even sequence 0 counts as
    // not made yet.
    const bool numbers_fit = info.current_seq >= 0 && info.current_seq <= kMaxSequenceNumber && info.to_seq >= 0 &&
                             info.to_seq <= kMaxSequenceNumber && info.from_seq >= 0 &&
                             info.from_seq <= kMaxSequenceNumber && info.end_seq <= kMaxSequenceNumber &&
                             info.current_offset >= 0 && info.max_seq_size > 0;
    if (numbers_fit) return true;
    log_mesg("INFO_FILE_CORRUPT", 1, "Info. file of %s is corrupted: sequence %d, offset %d. Mapped to error %d !!!\n",
             cstr(dd.name()), info.current_seq, info.current_offset, E_QDM_AUDIT_CORRUPT);
    return fail(E_QDM_AUDIT_CORRUPT);
}

// The offset must lie between the end of the header and the end of the file, both included. With a
// head of 400 bytes and a file of 1000, 400 and 1000 pass, 399 and 1001 are refused. A smaller
// offset would put the next transaction over the header, a larger one would leave a gap. Needs
// `dd.seq` filled by the open before.
bool check_current_offset(AuditDd& dd) {
    const platform::Result<int64_t> size = size_of(dd.handler->seq.number());
    const int64_t least = static_cast<int64_t>(kSeqIdSize + dd.seq.size());
    // A size that can't be read ends in the refusal below, like an offset out of range.
    if (size && dd.info.current_offset >= least && dd.info.current_offset <= *size) {
        dd.handler->seq_size = *size;
        return check_current_sequence(dd);
    }
    log_mesg("INFO_FILE_CORRUPT", 1,
             "Current offset %d of %s lies outside sequence file %03d. Mapped to error %d !!!\n",
             dd.info.current_offset, cstr(dd.name()), dd.info.current_seq, E_QDM_AUDIT_CORRUPT);
    return fail(E_QDM_AUDIT_CORRUPT);
}

/// Deletes the info file that this open made, and closes the table's files.
void remove_info_file(AuditDd& dd) {
    const KeepErrno keep;
    FileHandler& h = *dd.handler;
    if (dd.info_path.empty()) {
        log_mesg("remove_info_file", 1, "No path found for %s\n", cstr(dd.name()));
    } else {
        // Removed before the descriptor is closed, so that a process waiting for the lock finds in
        // `still_named` that the name is gone, and opens the file afresh.
        static_cast<void>(platform::remove_file(dd.info_path));
    }
    h.info = {};
    h.seq = {};
    h.flags = 0;
}

/// Whether an info file holds more than a creation that was cut: a header whole, and not the zeros of a page that the
/// disk never got.
bool has_info_header(int descriptor) {
    const platform::Result<platform::FileStatus> status = platform::file_status(descriptor);
    // In doubt the answer is true. False lets `open_info` empty the file and write a new header,
    // so a failed or short read, or an unexpected size, must not lead there.
    if (!status) return true;
    if (status->size == 0) return false;
    if (status->size != static_cast<int64_t>(kInfoHeaderSize)) return true;
    std::string bytes(kInfoHeaderSize, '\0');
    const platform::Result<size_t> read = platform::read_at(descriptor, bytes, 0);
    return !read || *read != kInfoHeaderSize || bytes.find_first_not_of('\0') != std::string::npos;
}

/// Whether the open info file is still the one that its name gives: the process that made it may have removed it
/// again while this one waited for its lock.
bool still_named(const AuditDd& dd) {
    const platform::Result<platform::FileStatus> named = platform::file_status(dd.info_path);
    // Only a name that is surely gone gives false; another error is no proof that the file was
    // removed.
    if (!named) return named.error().number != ENOENT;
    const platform::Result<platform::FileStatus> open = platform::file_status(dd.handler->info.number());
    // The name may exist again but belong to a newer file, so inode and device are compared.
    return !open || (open->inode == named->inode && open->device == named->device);
}

bool open_info(AuditDd& dd, bool& created) {
    audit_trace("In open_info\n");
    FileHandler& h = *dd.handler;
    // A process removes only the info file that it made itself, and only once: a few tries are enough.
    for (int tries = 1;; ++tries) {
        bool existed = false;
        if (!open_aud_file(dd.info_path, true, h.info, existed)) {
            log_mesg("OPEN_INFO", 1, "Open info file for table '%s' failed.\n", cstr(dd.name()));
            return false;
        }
        h.flags |= existed ? kInfoExisted : kInfoCreated;
        // The lock comes before `still_named`: without it the file could be removed right after
        // the check.
        if (!lock_info_hdr(dd, true)) {
            h.info = {};
            h.flags = 0;
            return false;
        }
        if (still_named(dd)) break;
        h.info = {};
        h.flags = 0;
        if (tries == 8) {
            log_mesg("OPEN_INFO", 1, "Open info file for table '%s' failed.\n", cstr(dd.name()));
            return fail(ENOENT);
        }
    }
    // Whoever made the file, under the lock it is new while it has no header: another process may have opened it
    // first and written one meanwhile, or have been stopped before it could.
    created = !has_info_header(h.info.number());
    std::optional<std::string> whole;
    audit_trace("In open_files Info %s opened -> %d\n", created ? "created &" : "", h.info.number());
    // The chain stops at the first failure, and its order matters: a cut move is finished before
    // the header is read, and `refresh_from_spec`, which may write the header back, comes last,
    // after the header was found sound.
    if (!created)
        return finish_cut_move(dd) && read_info_header(dd, &whole) && check_info_header(dd) &&
               cut_torn_headers(dd, whole) && refresh_from_spec(dd, "open_info");
    // A trail whose info file is empty but whose first sequence holds transactions is refused before the new header
    // could make the next commit write over them; an info file that this open made goes again.
    if (!make_info_header(dd) || !check_sequence_state(dd)) {
        // A file that was there before, though without a header, is only closed and left in place.
        if (h.flags & kInfoCreated) {
            remove_info_file(dd);
        } else {
            h.info = {};
            h.flags = 0;
        }
        return false;
    }
    // The file may still hold a page of zeros from a cut creation, so it starts again from
    // nothing.
    if (!platform::truncate_file(h.info.number(), 0)) return fail(EIO);
    if (!write_info_header(dd) || !sync(h.info.number()) || !sync_directory_of(dd.info_path)) {
        remove_info_file(dd);
        return false;
    }
    const std::string short_name = dd.table.size() > 2 ? dd.table.substr(2) : dd.table;
    audit_trace("OPEN_INFO: Info file 'a%s%03d.inf' CREATED.\n", cstr(short_name), dd.company);
    return true;
}

/// With both files open from an earlier commit: the current sequence's headers, locked, as the info file has them,
/// which `whole` holds as it is now.
bool open_sequence_or_continue(AuditDd& dd, const std::optional<std::string>& whole) {
    // The sequence file is closed here when `open_files` saw that another process had rolled over;
    // the new current sequence is then opened and checked in full.
    if (!dd.handler->seq) return open_sequence(dd, OpenFlag::kExisting);
    std::optional<FoundHeader> place = find_in_info(dd, dd.info.current_seq, &whole);
    if (!place) return false;
    if (!place->header) {
        log_mesg("CORRUPT_SEQUENCE", 1, "Seq header for %s.%03d missing in the info file.\n", cstr(dd.name()),
                 dd.info.current_seq);
        return fail(E_QDM_AUDIT_CORRUPT);
    }
    if (!lock_seq_hdr(dd, TrailFile::kInfo, true, place->position) || !lock_seq_hdr(dd, TrailFile::kSequence, true, 0))
        return false;
    // Nobody has written since this process's last commit, which was whole: there is nothing to repair.
    const bool untouched = dd.left_offset == dd.info.current_offset && dd.seq.seq == dd.info.current_seq &&
                           place->header->transactions == dd.seq.transactions;
    if (!untouched && !repair_cut_commit(dd, *place->header, place->position)) return false;
    // The sequence file may have been changed behind this process's back as well: its head is read again, the
    // transactions only as far as others wrote them since.
    if (!check_sequence_head(dd, *place->header)) {
        dd.handler->flags |= kSeqMismatch;
        return false;
    }
    dd.seq = *place->header;
    return true;
}

// Gets both files open, locked and checked, in one of two ways: with both still open from an
// earlier commit it reads the info header again and continues; otherwise it opens what is missing.
// `new_sequence` comes back true when the sequence was just made for lack of a usable one, and
// then has no transactions.
bool open_files(AuditDd& dd, int64_t bytes, std::string_view session, bool& new_sequence) {
    FileHandler& h = *dd.handler;
    audit_trace("In open_file start Info %d Seq %d\n", h.info.number(), h.seq.number());
    // A file deleted while open can still be written through its descriptor, but the data would
    // vanish with it. The sequence path is built from `dd.info` as this process last knew it.
    const bool info_deleted = h.info && !still_exists(dd.info_path);
    const bool seq_deleted = !info_deleted && h.seq && !still_exists(seq_path(dd, dd.info.current_seq));
    if (info_deleted) {
        log_mesg("INFO_FILE_DELETED", 0, "Open Info file %s.inf found deleted\n", cstr(dd.name()));
    } else if (seq_deleted) {
        log_mesg("SEQ_FILE_DELETED", 0, "Open Sequence file %s.%03d found deleted\n", cstr(dd.name()),
                 dd.info.current_seq);
    }
    // Both are closed even if only one is gone, so that the path below checks them against each
    // other from the start.
    if (info_deleted || seq_deleted) {
        h.info = {};
        h.seq = {};
        h.flags = 0;
    }
    new_sequence = false;
    if (h.info && h.seq) {
        // The number that `h.seq` is open on. The info header read below may name another one.
        const int16_t held = dd.seq.seq;
        // The info file is read once; writing its header does not move the sequence headers behind it.
        std::optional<std::string> whole;
        if (!lock_info_hdr(dd, true) || !finish_cut_move(dd) || !read_info_header(dd, &whole) ||
            !check_info_header(dd) || !cut_torn_headers(dd, whole) || !refresh_from_spec(dd, "open_files"))
            return false;
        // Comes after `refresh_from_spec`, which may have changed the maximum size.
        if (tran_too_big(dd, bytes, session)) return false;
        if (dd.info.current_seq != held) {
            audit_trace("Curr changed: Old %d, New %d\n", held, dd.info.current_seq);
            h.seq = {};
            h.flags &= ~(kSeqHeaderLocked | kSeqFileExisted | kSeqFileCreated | kSeqMismatch);
        }
        if (!open_sequence_or_continue(dd, whole)) return false;
        return check_current_offset(dd);
    }
    bool created = false;
    std::optional<std::string> whole;
    if (!h.info) {
        if (!open_info(dd, created)) return false;
    } else if (!lock_info_hdr(dd, true) || !finish_cut_move(dd) || !read_info_header(dd, &whole) ||
               !check_info_header(dd) || !cut_torn_headers(dd, whole) || !refresh_from_spec(dd, "open_files")) {
        return false;
    }
    if (tran_too_big(dd, bytes, session)) {
        // A refused transaction leaves no info file behind that was made only for it.
        if (created) remove_info_file(dd);
        return false;
    }
    if (!check_sequence_state(dd)) return false;
    // An offset of 0 in a trail that exists: a rollover was cut after the info header moved on, before the new
    // sequence was made. A number used before may need a header of another size.
    new_sequence = created || dd.info.current_offset == 0;
    OpenFlag flag = new_sequence ? OpenFlag::kNew : OpenFlag::kExisting;
    if (!created && new_sequence && dd.info.current_seq <= dd.info.end_seq && dd_is_changed(dd, dd.info.current_seq))
        flag = OpenFlag::kNewOtherSize;
    if (!open_sequence(dd, flag)) return false;
    audit_trace(h.flags & kSeqFileExisted ? "In open_files Existing Seq opened -> %d\n"
                                          : "In open_files Seq created & opened -> %d\n",
                h.seq.number());
    // `create_sequence` has just set the offset of a new sequence itself; any other is checked
    // against its file.
    return new_sequence || check_current_offset(dd);
}

}  // namespace

// On true, the files are open and `dd.info` and `dd.seq` describe a sequence with room for `bytes`
// more. On false, the commit must not write to the trail.
bool prepare_trail(AuditDd& dd, int64_t bytes, std::string_view session) {
    if (!attach_handler(dd)) return false;
    // Other processes may have written since: the size is looked at again under the locks.
    dd.handler->seq_size = -1;
    bool new_sequence = false;
    if (!open_files(dd, bytes, session, new_sequence)) {
        audit_trace("In flush_to_file open_files returned -1\n");
        return false;
    }
    // A sequence made just now follows the current dictionary and configuration, and
    // `tran_too_big` has shown that the transaction fits, so there is no reason to close it.
    if (new_sequence) return true;
    const uint32_t reasons = check_curr_seq(dd, bytes);
    if (reasons & kMissingConfiguration) {
        log_mesg("Audit server", 1, "Missing auditcols configuration");
        audit_trace("Missing auditcols configuration\nAborting...\n");
        return fail(E_QDM_AUDIT_SETUP);
    }
    // A newer configuration is tolerated while the columns still agree. If they differ too,
    // closing would start a sequence laid out by the older configuration, so the commit is refused
    // instead.
    if ((reasons & kNewerConfiguration) && (reasons & kSeqClosedByDictionary)) {
        log_mesg("Audit server", 1, "Configuration of sequence file is newer than configuration used by audit server");
        return fail(E_QDM_AUDIT_SETUP);
    }
    // Only the reasons that close a sequence go into its status; the configuration's are no flags of it.
    const uint32_t closing =
        reasons & (kSeqClosedBySize | kSeqClosedByDictionary | kSeqTerminated | kSeqClosedByVersion);
    if (closing == 0) return true;
    return open_next_seq(dd, closing);
}

}  // namespace tarv::driver
