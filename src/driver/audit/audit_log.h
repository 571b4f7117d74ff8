// The audit server's own trace and dumps, in "audit.log.<pid>" of the current directory, switched by the octal flags
// of AUDITLOG. Without them nothing is written and no file is made.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv::driver {

enum AuditLogFlag : uint32_t {
    kAuditTrace = 01,
    kAuditImages = 02,
    kAuditTables = 04,
    kAuditHeaders = 010,
    kAuditWritten = 020,
};

/// Reads AUDITLOG and opens the file, emptied, for the owner and the group; a link in its place is refused.
void audit_init_log(int pid);
void audit_close_log();

/// Whether writing under `flag` reaches a file.
bool audit_logging(uint32_t flag);

/// A trace line (flag 01).
[[gnu::format(printf, 1, 2)]] void audit_trace(const char* format, ...);
/// Text of a dump, written only under `flag`.
[[gnu::format(printf, 2, 3)]] void audit_dump(uint32_t flag, const char* format, ...);

}  // namespace tarv::driver
