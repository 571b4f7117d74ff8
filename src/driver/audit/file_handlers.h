#pragma once

// The open files of the tables that a process has written, kept between commits in a least-recently-used list. When
// the process has no descriptor left, the oldest table without locks gives up its files.

#include <string>

#include "driver/audit/audit_table.h"
#include "platform/descriptor.h"

namespace tarv::driver {

/// Makes the table the most recently used one with open files; false after logging (501).
bool attach_handler(AuditDd& dd);
/// Moves the table's handler to the least recently used end.
void make_handler_lru(AuditDd& dd);
/// Closes the files of a table and gives its handler back.
void release_handler(AuditDd& dd);

/// Closes the table's trail files after a failure, which releases their locks: the next commit opens and checks them
/// afresh.
void close_trail_files(AuditDd& dd);

/// Opens a trail file read-write, created when `create` and missing, for the owner and the environment's group; a
/// link in its place is refused. `existed` tells whether it was there.
bool open_aud_file(const std::string& path, bool create, platform::Descriptor& into, bool& existed);

}  // namespace tarv::driver
