#pragma once

// A trail that refuses a commit refuses the next one the same way, each time a client tries: a full trail, or one
// that must be repaired by hand. The messages of a commit are held while it runs; those of a refused one are logged
// once for each table and cause in each period by all the environment's audit servers together, and the number of
// refusals left out comes with the next one logged.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "driver/audit/audit_table.h"
#include "env/log/log.h"

namespace tarv::driver {

inline constexpr std::chrono::seconds kRefusalPeriod{60};

/// Holds what the calling thread logs from its making until release() or refused(), or its end, which logs it.
class HeldMessages {
public:
    HeldMessages();
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    /// The messages from here on, up to the end, are those of the next table's write, the last of which names the
    /// cause of its refusal.
    void begin_table();
    void end_table();
    /// Logs the messages of a commit that the trail of `dd` refused, unless its cause was logged in this period
    /// already.
    void refused(const AuditDd& dd);
    /// Logs the messages, and holds no more.
    void release();

private:
    std::vector<LogRecord> records_;
    size_t table_start_ = 0;
    size_t table_end_ = 0;
    bool holding_ = true;
};

}  // namespace tarv::driver
