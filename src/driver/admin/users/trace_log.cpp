#include "driver/admin/users/trace_log.h"

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/file.h"

namespace tarv::dba {

TraceLog TraceLog::open_configured() {
    TraceLog log;
    if (!process_variable("DBALOG")) return log;
    log.path_ = process_variable("DBALOG_NAME").value_or("dba.log");
    auto opened = platform::open_file(
        log.path_, {.access = platform::Access::kWrite, .create = true, .append = true, .permissions = 0600});
    if (opened) log.file_ = std::move(*opened);
    return log;
}

TraceLog::Hold::Hold(TraceLog& log) : log_(log) {
    if (log_.depth_++ > 0 || !log_.is_open()) return;
    if (const platform::Status locked =
            platform::lock_region(log_.file_.number(), platform::LockType::kExclusive, {}, platform::LockWait::kWait);
        !locked) {
        log_mesg("dbs", kLogFile, "WaitForSingleObject error for dbs_log_file: %d", locked.error().number);
    }
}

TraceLog::Hold::~Hold() {
    if (--log_.depth_ > 0 || !log_.is_open()) return;
    if (!platform::lock_region(log_.file_.number(), platform::LockType::kUnlock)) {
        log_mesg("dbs", kLogFile, "ReleaseSemaphore error for dbs_log_file");
    }
}

void TraceLog::write(std::string_view text) {
    if (!is_open()) return;
    const Hold hold(*this);
    // Unbuffered: each write is in the file when it returns, and a lost one loses only itself.
    (void)platform::write_all(file_.number(), text);
}

}  // namespace tarv::dba
