#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "util/bit_mask.h"

// The driver log: one text file, which several drivers may share. The resources `dbslog` and `dbslog_name` say what
// is written and where.

namespace tarv::driver {

/// The product's own user name, under which a driver logs on and which its logs show.
inline constexpr char kProductWord[] = "tarv";

/// The families of lines, as bits of `dbs_log_mask`.
enum DbsLogBit : uint32_t {
    kDbsLogDict = 01,
    kDbsLogQuery = 02,
    kDbsLogPlan = 04,
    kDbsLogRow = 010,
    kDbsLogTable = 020,
    kDbsLogDb = 040,
    kDbsLogDbms = 0100,
    kDbsLogAdmin = 0200,
    kDbsLogSql = 0400,
    kDbsLogDebug = 01000,
    kDbsLogQps = 02000,
    kDbsLogDub = 04000,
    kDbsLogProtocol = 040000,  // the fields of the requests on tables and of their answers, as they travel
    kDbsLogLocks = 0200000,
    kDbsLogAny = 0777777,
};

/// Not 0 only while the file is open.
inline BitMask<DbsLogBit> dbs_log_mask;

/// Test this before formatting anything that costs time.
inline bool dbs_logging(uint32_t bits) {
    return dbs_log_mask.any(bits);
}

inline uint32_t dbs_log_get_mask() {
    return dbs_log_mask.value();
}

/// Starts, restarts or stops logging as `dbslog` says. -1 when the file cannot be opened; logging is then off.
int dbs_log_start();

int dbs_log_open();
bool dbs_log_is_open();
void dbs_log_close();

/// Keeps the writes made during its life together in the file, whatever other drivers write meanwhile. May be nested.
class dbs_log_lock {
public:
    dbs_log_lock();
    ~dbs_log_lock();
    dbs_log_lock(const dbs_log_lock&) = delete;
    dbs_log_lock& operator=(const dbs_log_lock&) = delete;
};

/// Writes whatever the mask says: the caller has tested its bit.
[[gnu::format(printf, 1, 2)]] void dbs_log_printf(const char* format, ...);

/// Writes under kDbsLogDebug.
[[gnu::format(printf, 1, 2)]] void dbs_log_trace(const char* format, ...);

/// Writes under any of `bits`.
[[gnu::format(printf, 2, 3)]] void dbs_log_flagged(uint32_t bits, const char* format, ...);

/// Writes when any family is switched on.
[[gnu::format(printf, 1, 0)]] void dbs_log_vprintf(const char* format, va_list args);

/// Appends a statement to "log.sql" in the working directory.
void dbs_log_sql_text(std::string_view text);

}  // namespace tarv::driver
