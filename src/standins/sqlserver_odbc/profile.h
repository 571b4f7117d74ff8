#pragma once

// What SQL Server's driver logs of a connection when it is asked to: statistics of its work, written when it ends,
// and each statement that ran longer than an interval, as it ends.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv::sqlserver_odbc {

class Profile {
public:
    /// The paths come as the caller writes them; a '\' is taken for '/'.
    void set_statistics_log(std::string_view path) { statistics_log_ = path_of(path); }
    void set_query_log(std::string_view path) { query_log_ = path_of(path); }
    void set_query_interval(int64_t milliseconds) { interval_ = std::chrono::milliseconds(milliseconds); }
    /// Starting needs the log's path; false when there is none, or when the log cannot be written.
    bool start_statistics(bool on);
    bool start_long_queries(bool on);

    /// The counts begin anew; the logs and their settings stay as they were set, before the connection too.
    void note_connection() {
        connected_at_ = std::chrono::steady_clock::now();
        statements_ = failures_ = rows_read_ = rows_changed_ = 0;
        working_ = {};
    }
    /// After each statement: `sql` as the caller wrote it.
    void note_statement(std::string_view sql, std::chrono::nanoseconds elapsed, int64_t rows, bool reads, bool failed);
    /// Appends the statistics to their log, if they are kept; false when the log cannot be written.
    bool write_statistics() const;

private:
    static std::string path_of(std::string_view path);

    std::string statistics_log_, query_log_;
    bool statistics_ = false, long_queries_ = false;
    std::chrono::nanoseconds interval_ = std::chrono::milliseconds(30000);
    std::chrono::steady_clock::time_point connected_at_;
    int64_t statements_ = 0, failures_ = 0, rows_read_ = 0, rows_changed_ = 0;
    std::chrono::nanoseconds working_{};
};

}  // namespace tarv::sqlserver_odbc
