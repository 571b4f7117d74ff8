// A phase of the query monitor around one statement operation, timed only while the monitor is switched on.
#pragma once

#include <cstdint>

#include "db/query/monitor.h"

namespace tarv {

class SQLMonitorPhase {
public:
    SQLMonitorPhase(uint32_t statement_number, QueryPhase phase)
        : statement_number_(statement_number), phase_(phase), timed_(qmon_enabled()) {
        if (timed_) qmon_phase_start(statement_number_, phase_);
    }
    SQLMonitorPhase(const SQLMonitorPhase&) = delete;
    SQLMonitorPhase& operator=(const SQLMonitorPhase&) = delete;
    ~SQLMonitorPhase() {
        if (timed_) qmon_phase_end(statement_number_, phase_);
    }

private:
    uint32_t statement_number_;
    QueryPhase phase_;
    bool timed_;
};

}  // namespace tarv
