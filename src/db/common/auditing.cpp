/*
 * Holds one process-wide switch: auditing starts enabled, and once disabled it stays so, since
 * nothing here resets the flag.
 */
#include "db/common/auditing.h"

#include <cstdio>

#include "env/users/user_record.h"

namespace tarv {
namespace {

bool audit_disabled = false;

}  // namespace

void qdm_disable_audit() {
    audit_disabled = true;
    if (user_record().debug_level & kTraceServers) std::fputs("qdm_disable_audit: Auditing disabled\n", stderr);
}

bool audit_is_disabled() {
    return audit_disabled;
}

}  // namespace tarv
