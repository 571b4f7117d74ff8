/*
 * Takes and releases exclusive locks on byte ranges of a table's trail files, and records in the
 * handler's flags which of them are held. A request first looks at its flag, then goes through
 * `lock_region`, and flips the flag only on success. The flags therefore tell `unlock_tbl_files`
 * what is left to release. The place of the locked header in the info file is kept in
 * `dd.seq_position`, because the release must name the same range.
 */
#include "driver/audit/trail_locks.h"

#include <chrono>

#include "driver/audit/audit_log.h"
#include "driver/audit/trail_io.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace tarv::driver {
namespace {

using trail_io::cstr;

// One second per pause is what makes the retry count of `audit_lock_retry` a number of seconds.
constexpr auto kLockRetryPause = std::chrono::seconds(1);

// A positive retry count polls without blocking, while 0 or less blocks in the call. A release is
// tried once and never waits.
bool lock_region(int descriptor, int64_t start, int64_t length, bool take) {
    audit_trace("In audit_lock_mgmt fd %d type %d whence %d start %lld len %lld\n", descriptor, take ? 2 : 0, 0,
                static_cast<long long>(start), static_cast<long long>(length));
    const platform::LockType type = take ? platform::LockType::kExclusive : platform::LockType::kUnlock;
    const int32_t retry = audit_lock_retry();
    platform::Status status;
    if (!take || retry > 0) {
        status = platform::lock_region(descriptor, type, {start, length});
        // A region that another process holds is asked for again once a second, at most `retry` times more.
        for (int32_t more = take ? retry : 0; more > 0 && !status && status.error().number == EACCES; --more) {
            platform::pause(kLockRetryPause);
            status = platform::lock_region(descriptor, type, {start, length});
        }
    } else {
        // A signal can interrupt the blocking wait, which is no refusal, so the wait starts again.
        do {
            status = platform::lock_region(descriptor, type, {start, length}, platform::LockWait::kWait);
        } while (!status && status.error().number == EINTR);
    }
    if (status) return true;
    audit_trace("Operation failed errno %d\n", status.error().number);
    dbs_errno = status.error().number == EACCES ? E_QDM_AUDIT_LOCKED : status.error().number;
    return false;
}

// The length comes from the table's columns, not from the header in the file. The columns must
// stay the same between lock and unlock, or the release would cover another range.
int64_t seq_header_length(const AuditDd& dd) {
    return static_cast<int64_t>(kSeqHeaderFixedSize + kSeqColumnSize * dd.columns.size());
}

}  // namespace

// Returns a reference to one value for the whole process, so assigning to the result changes the
// setting. The default of 600 means about ten minutes.
int32_t& audit_lock_retry() {
    static int32_t seconds = 600;
    return seconds;
}

bool lock_info_hdr(AuditDd& dd, bool take) {
    FileHandler& h = *dd.handler;
    audit_trace("In lock_info_hdr %s Opr %d\n", cstr(dd.name()), take ? 1 : 2);
    // Asking for the state that already holds succeeds without a system call. Locks are not
    // counted: one release ends the lock however often it was taken.
    if (take == ((h.flags & kInfoHeaderLocked) != 0)) return true;
    if (!lock_region(h.info.number(), 0, kInfoHeaderSize, take)) {
        log_mesg("LOCK_INFO_HDR", 1, "%s failed for %s.inf, errno %d\n", take ? "Lock" : "Unlock", cstr(dd.name()),
                 dbs_errno);
        return false;
    }
    // Toggling is right because the check above let through only a request that changes the state.
    h.flags ^= kInfoHeaderLocked;
    audit_trace("Out lock_info_hdr\n");
    return true;
}

// `position` matters only for the info file; in the sequence file the region starts at 0 and
// covers the id and the header. While the flag is set, another take returns true without looking
// at `position`.
bool lock_seq_hdr(AuditDd& dd, TrailFile which, bool take, int64_t position) {
    FileHandler& h = *dd.handler;
    const bool info = which == TrailFile::kInfo;
    const uint32_t flag = info ? kInfoSeqHeaderLocked : kSeqHeaderLocked;
    audit_trace("In lock_seq_hdr %s %s opr %s\n", cstr(dd.name()), info ? "INFO" : "SEQ", take ? "LOCK" : "UNLOCK");
    if (take == ((h.flags & flag) != 0)) return true;
    const int descriptor = info ? h.info.number() : h.seq.number();
    const bool done = info ? lock_region(descriptor, position, seq_header_length(dd), take)
                           : lock_region(descriptor, 0, static_cast<int64_t>(kSeqIdSize) + seq_header_length(dd), take);
    if (!done) {
        log_mesg(info ? "LOCK_INFO_SEQ_HDR" : "LOCK_SEQ_SEQ_HDR", 1, "%s failed for %s.%03d in %s file. errno %d\n",
                 take ? "SET LOCK" : "RELEASE LOCK", cstr(dd.name()), dd.info.current_seq, info ? "Info" : "Seq",
                 dbs_errno);
        return false;
    }
    h.flags ^= flag;
    if (info && take) dd.seq_position = position;
    return true;
}

bool unlock_tbl_files(AuditDd& dd) {
    // Without a handler no flag can be set, so there is nothing to release.
    if (!dd.handler) return true;
    audit_trace("In unlock_tbl_files %s INFO\n", cstr(dd.name()));
    bool all = true;
    if (dd.handler->flags & kInfoHeaderLocked) {
        audit_trace("In unlock_tbl_files INFO_HDR\n");
        // The result is gathered instead of returned at once, so one failed release does not keep
        // the others from being tried. A region that failed keeps its flag, and a later call tries
        // it again.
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
