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
#include "driver/audit/file_handlers.h"
#include "driver/audit/trail_locks.h"
#include "platform/file.h"

namespace tarv::driver {

/// Opens the table's trail for a commit, checks it, and rolls over when the transaction of `bytes` does not fit or the
/// sequence must be closed. Leaves the three header locks taken. False after logging, with `dbs_errno` set.
bool prepare_trail(AuditDd& dd, int64_t bytes, std::string_view session);

/// Where one transaction went.
struct WrittenTransaction {
    int16_t seq = 0;
    int32_t offset = 0;
};

/// The images of one table's transaction: first the chunks that spilt to the overflow file, which `spilt` hands to
/// the writer that it is given, in order, logging what fails; then those still held in memory.
struct TransactionImages {
    size_t spilt_chunks = 0;
    std::function<bool(const std::function<bool(std::string_view)>&)> spilt;
    std::string_view held;
    std::string_view session;  // for the messages
};

/// Writes the header and the images, and moves the headers on, in the durable order. The locks stay. On failure the
/// headers are as they were.
bool append_transaction(AuditDd& dd, const TranHeader& header, const TransactionImages& images,
                        WrittenTransaction& written);

/// Marks a written transaction void (status 012), and syncs that.
bool void_transaction(AuditDd& dd, const WrittenTransaction& written);

/// The position of the header of sequence `seq` in the bytes of an info file; `info_file` > 0: the place where it
/// goes. -1 for a broken chain (252, logged).
int64_t find_seq_header(std::string_view info_file, int32_t seq);

/// Gives a new trail file or directory to the environment's group, for it and its owner alone.
void share_new_file(int descriptor, bool directory);

}  // namespace tarv::driver
