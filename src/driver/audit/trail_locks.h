#pragma once

// The byte-range locks on three regions of a table's trail: the info header, the current sequence's header in the info
// file, and the sequence file's id and header. They are taken in that order and held until the commit ends.

#include <cstdint>

#include "driver/audit/audit_table.h"

namespace tarv::driver {

/// The seconds that a lock is waited for; 0 or less waits until the holder lets go.
int32_t& audit_lock_retry();

/// Each takes or releases one region; false after logging, with `dbs_errno` 253 for a lock that another process holds.
bool lock_info_hdr(AuditDd& dd, bool take);
/// `position`: of the header in the info file.
bool lock_seq_hdr(AuditDd& dd, TrailFile which, bool take, int64_t position);

/// Releases the three locks; false when one of them could not be released.
bool unlock_tbl_files(AuditDd& dd);

}  // namespace tarv::driver
