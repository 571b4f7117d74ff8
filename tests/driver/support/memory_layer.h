#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver/support/recording_layer.h"

namespace tarv::driver::test {

/// Runs the statements of the simple form on tables in memory, without locks or transactions.
class MemoryLayer : public RecordingLayer {
public:
    /// The values by database column name.
    using StoredRow = std::map<std::string, std::string>;

    std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request) override;
    int exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) override;
    int fetch_cursor(dbs_sql_cursor& cursor) override;
    int break_cursor(dbs_sql_cursor&) override;

    /// By the tables' `phys_name`.
    std::map<std::string, std::vector<StoredRow>> tables;

    /// Every statement on one of these tables fails with that error.
    std::map<std::string, int32_t> broken_tables;

    /// Every break fails with that error, when it is not 0.
    int32_t failing_breaks = 0;

private:
    int insert(const dbs_dd& dd, StoredRow row);
};

}  // namespace tarv::driver::test
