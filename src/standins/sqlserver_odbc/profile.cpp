/*
 * Adds up the work of one connection and appends tab-separated text to two logs. Each call of
 * note_statement feeds the totals and, while long queries are watched, may add an entry to the
 * query log; write_statistics later puts the totals into the other log. A path must be set before
 * its log can be switched on, and note_connection must come first for the connection time to count
 * from the right moment. The members are changed without a lock, so calls on one object must not
 * overlap.
 */
#include "standins/sqlserver_odbc/profile.h"

#include <algorithm>
#include <ctime>

#include "platform/descriptor.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

constexpr uint32_t kLogPermissions = 0640;

bool append_to(const std::string& path, std::string_view text) {
    const auto file = platform::open_file(
        path, {.access = platform::Access::kWrite, .create = true, .append = true, .permissions = kLogPermissions});
    return file && platform::write_all(file->number(), text);
}

std::string local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give 2024-01.
    return formatted("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour, parts.tm_min, parts.tm_sec);
}

int64_t milliseconds_of(std::chrono::nanoseconds time) {
    // The cast cuts the fraction off: 1,999,999 ns gives 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

}  // namespace

std::string Profile::path_of(std::string_view path) {
    std::string written(path);
    std::ranges::replace(written, '\\', '/');
    return written;
}

bool Profile::start_statistics(bool on) {
    // Only the path is tested here; write_statistics is what opens the file. Switching off needs
    // no path.
    if (on && statistics_log_.empty()) return false;
    statistics_ = on;
    return true;
}

/// The log says when it began to watch, and from what time on a statement counts as long.
bool Profile::start_long_queries(bool on) {
    if (on && query_log_.empty()) return false;
    // Only the change from off to on writes the opening line, so a repeated start adds none.
    if (on && !long_queries_) {
        const std::string begun = formatted("%s\tprocess %d\tstatements of %lld ms or more\n", local_time().c_str(),
                                            platform::process_id(), static_cast<long long>(milliseconds_of(interval_)));
        // Returning before the flag is set leaves the watch off.
        if (!append_to(query_log_, begun)) return false;
    }
    long_queries_ = on;
    return true;
}

void Profile::note_statement(std::string_view sql, std::chrono::nanoseconds elapsed, int64_t rows, bool reads,
                             bool failed) {
    ++statements_;
    failures_ += failed;
    (reads ? rows_read_ : rows_changed_) += rows;
    working_ += elapsed;
    // The totals above grow whether or not a log is on. A statement of exactly the interval is
    // logged, and a failed write of its entry is ignored.
    if (!long_queries_ || elapsed < interval_) return;
    (void)append_to(query_log_, formatted("%s\tprocess %d\t%lld ms\t%.*s\n", local_time().c_str(),
                                          platform::process_id(), static_cast<long long>(milliseconds_of(elapsed)),
                                          static_cast<int>(sql.size()), sql.data()));
}

bool Profile::write_statistics() const {
    // Statistics that are switched off count as success. Writing resets nothing, so a second call
    // appends the same totals again.
    if (!statistics_) return true;
    const auto connected = std::chrono::steady_clock::now() - connected_at_;
    return append_to(
        statistics_log_,
        formatted("%s\tprocess %d\n"
                  "Connection time (ms)\t%lld\n"
                  "Statements\t%lld\n"
                  "Failed statements\t%lld\n"
                  "Rows read\t%lld\n"
                  "Rows changed\t%lld\n"
                  "Statement time (ms)\t%lld\n\n",
                  local_time().c_str(), platform::process_id(), static_cast<long long>(milliseconds_of(connected)),
                  static_cast<long long>(statements_), static_cast<long long>(failures_),
                  static_cast<long long>(rows_read_), static_cast<long long>(rows_changed_),
                  static_cast<long long>(milliseconds_of(working_))));
}

}  // namespace tarv::sqlserver_odbc
