// Opening, checking, locking and rolling over a table's trail, and appending one transaction to it. Several audit
// servers append to the same trails; the byte-range locks on the headers keep them apart, and a commit takes its
// tables in the order of name and company, so that two commits never wait for each other.
//
// A transaction reaches the disk in this order: its header and images, behind them a record of the header values
// about to change; a sync of the sequence file; the sequence headers and the info header's offset (the commit point);
// a sync of the info file. The next open of the trail, under the info header's lock, finishes or undoes a commit that
// was cut, by that record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "driver/audit/audit_table.h"
#include "platform/file.h"

namespace tarv::driver {

/// The seconds that a lock is waited for; 0 or less waits until the holder lets go.
int32_t& audit_lock_retry();

/// Makes the table the most recently used one with open files; false after logging (501).
bool attach_handler(AuditDd& dd);
/// Moves the table's handler to the least recently used end.
void make_handler_lru(AuditDd& dd);
/// Closes the files of a table and gives its handler back.
void release_handler(AuditDd& dd);

/// Opens the table's trail for a commit, checks it, and rolls over when the transaction of `bytes` does not fit or the
/// sequence must be closed. Leaves the three header locks taken. False after logging, with `dbs_errno` set.
bool prepare_trail(AuditDd& dd, int64_t bytes, std::string_view session);

/// Where one transaction went.
struct WrittenTransaction {
    int16_t seq = 0;
    int32_t offset = 0;
};

/// Writes the header and the images that `images` delivers in pieces, and moves the headers on, in the durable order.
/// The locks stay. On failure the headers are as they were.
bool append_transaction(AuditDd& dd, const TranHeader& header,
                        const std::function<bool(const std::function<bool(std::string_view)>&)>& images,
                        WrittenTransaction& written);

/// Marks a written transaction void (status 012), and syncs that.
bool void_transaction(AuditDd& dd, const WrittenTransaction& written);

/// Closes the table's trail files after a failure, which releases their locks: the next commit opens and checks them
/// afresh.
void close_trail_files(AuditDd& dd);

/// Releases the three locks; false when one of them could not be released.
bool unlock_tbl_files(AuditDd& dd);

/// The position of the header of sequence `seq` in the bytes of an info file; `info_file` > 0: the place where it
/// goes. -1 for a broken chain (252, logged).
int64_t find_seq_header(std::string_view info_file, int32_t seq);

/// Gives a new trail file or directory to the environment's group, for it and its owner alone.
void share_new_file(int descriptor, bool directory);

}  // namespace tarv::driver
