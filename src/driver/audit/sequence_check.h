#pragma once

// What a commit makes sure of in the current sequence file before it writes behind the last transaction: the file is
// this trail's, and the transactions that its header counts lie whole, one after the other, from the header up to the
// info header's current offset. A trail that fails is refused as it is, so that nothing acknowledged is written over.

#include "driver/audit/audit_table.h"

namespace tarv::driver {

/// Checks the current sequence of `dd`, whose files are open and locked and whose headers agree. What this process
/// checked or wrote before is not read again while the sequence only grew. False after logging (252).
bool check_current_sequence(AuditDd& dd);

/// Checks the head of the open current sequence file against the info file's copy of its header: its id, and its own
/// copy, which must agree. False after logging (252).
bool check_sequence_head(AuditDd& dd, const SeqHeader& info_copy);

/// Forgets what was checked of the table's current sequence: its file was opened afresh.
void forget_checked_sequence(AuditDd& dd);

/// Notes that the current sequence is sound up to `offset`, with `transactions` before it: this process wrote them.
void note_checked_sequence(AuditDd& dd, int32_t offset, uint32_t transactions);

}  // namespace tarv::driver
