// What the lock log notes while a transaction runs. The lists of a table are oldest first; those of a delayed-lock
// entry, which live in the transaction's delayed-lock pool, newest first.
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
    lock_log_record* next = nullptr;  // the older one of the same row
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
