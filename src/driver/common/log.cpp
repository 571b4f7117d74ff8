#include "driver/common/log.h"

#include <cerrno>

#include "driver/common/log_file.h"
#include "driver/common/resources.h"
#include "env/log/log.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

struct Family {
    DbsLogBit bit;
    const char* name;
};

constexpr Family kFamilies[] = {
    {kDbsLogDict, "DICT"},   {kDbsLogQuery, "QUERY"}, {kDbsLogPlan, "PLAN"}, {kDbsLogRow, "ROW"},
    {kDbsLogTable, "TABLE"}, {kDbsLogDb, "DB"},       {kDbsLogDbms, "DBMS"}, {kDbsLogAdmin, "ADMIN"},
    {kDbsLogSql, "SQL"},     {kDbsLogDebug, "DEBUG"}, {kDbsLogQps, "QPS"},   {kDbsLogDub, "DUB"},
    {kDbsLogLocks, "LOCKS"},
};

// What is written under the lock is gathered and appended in one piece, so no driver ever waits for another.
struct DriverLog {
    LogFile file;
    std::string gathered;
    int nesting = 0;
};

/// Closed when the process's state is forgotten: the next start opens the file that the new settings name. Never
/// destroyed, so that a forgetting at the process's exit still finds it.
DriverLog& driver_log() {
    static DriverLog& log = forgettable(*new DriverLog, [](DriverLog& made) {
        dbs_log_mask.clear();
        made.file.close();
        made.gathered.clear();
    });
    return log;
}

[[gnu::format(printf, 1, 0)]] void write_formatted(const char* format, va_list args) {
    const dbs_log_lock lock;
    driver_log().gathered += vformatted(format, args);
}

std::string log_file_name() {
    std::string name = dbs_settings().dbslog_name;
    if (const size_t mark = name.find("$$"); mark != std::string::npos) {
        name.replace(mark, 2, std::to_string(platform::process_id()));
    }
    return name;
}

void write_header(uint32_t mask) {
    const dbs_log_lock lock;
    dbs_log_printf("\n<%d> %s: Logging started mode 0%o\n", platform::process_id(), log_time_text().c_str(), mask);
    for (const Family& family : kFamilies) {
        if (mask & family.bit) dbs_log_printf("\t---- LOG %-5s INFO [0%06o] ----\n", family.name, family.bit);
    }
}

}  // namespace

int dbs_log_start() {
    dbs_log_mask.clear();
    if (dbs_settings().dbslog <= 0) return 0;
    if (!dbs_log_is_open() && dbs_log_open() < 0) return -1;
    dbs_log_mask.set_from_resource(dbs_settings().dbslog);
    if (dbs_logging(kDbsLogAny)) write_header(dbs_log_mask);
    return 0;
}

int dbs_log_open() {
    const std::string name = log_file_name();
    if (driver_log().file.open(name)) return 0;
    log_mesg("Log", 0, "Errno %d while opening logfile %s", errno, name.c_str());
    return -1;
}

bool dbs_log_is_open() {
    return driver_log().file.is_open();
}

void dbs_log_close() {
    dbs_log_mask.clear();
    driver_log().file.close();
}

dbs_log_lock::dbs_log_lock() {
    ++driver_log().nesting;
}

dbs_log_lock::~dbs_log_lock() {
    DriverLog& log = driver_log();
    if (--log.nesting > 0) return;
    if (log.file.is_open()) log.file.write(log.gathered);
    log.gathered.clear();
}

void dbs_log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
}

void dbs_log_trace(const char* format, ...) {
    if (!dbs_logging(kDbsLogDebug)) return;
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
}

void dbs_log_flagged(uint32_t bits, const char* format, ...) {
    if (!dbs_logging(bits)) return;
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
}

void dbs_log_vprintf(const char* format, va_list args) {
    if (dbs_logging(kDbsLogAny)) write_formatted(format, args);
}

void dbs_log_sql_text(std::string_view text) {
    if (LogFile file; file.open("log.sql")) file.write("SQL> " + std::string(text) + "\n");
}

}  // namespace tarv::driver
