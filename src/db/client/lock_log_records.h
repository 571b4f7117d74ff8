// What the lock log notes while a transaction runs. All lists are oldest first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "env/time/clock.h"

namespace tarv {

struct LockEvent {
    TimeStamp time;
    uint32_t sequence = 0;
    std::string where;
    std::string key;
};

/// One reading of a row with a delayed lock, and the first real lock that followed.
struct lock_log_record {
    std::optional<LockEvent> delayed;
    std::optional<LockEvent> physical;
};

struct lock_log_wait_record {
    LockEvent end;
    TimeStamp started;
    int32_t error = 0;
    std::string text;
};

struct lock_log_table_record {
    std::optional<LockEvent> insert;
    std::vector<lock_log_wait_record> waits;
};

struct TableLockLog {
    std::vector<lock_log_table_record> records;
    bool wait_pending = false;  // a lock was asked for, and the time that it takes is not noted yet
};

}  // namespace tarv
