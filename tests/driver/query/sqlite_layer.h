#pragma once

#include <string>
#include <vector>

#include "driver/support/recording_layer.h"

struct sqlite3;

namespace tarv::driver::test {

/// A row as its values with commas between them.
using Rows = std::vector<std::string>;

/// Runs the generator's statements on an SQLite database in memory, which also judges the results.
class SqliteLayer : public RecordingLayer {
public:
    SqliteLayer();
    ~SqliteLayer() override;

    /// Runs statements of the test's own; NULL is shown as "unref".
    Rows run(const std::string& sql);

    std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request) override;
    int exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) override;
    int fetch_cursor(dbs_sql_cursor& cursor) override;
    int break_cursor(dbs_sql_cursor& cursor) override;
    int close_cursor(dbs_sql_cursor& cursor) override;
    OperatorSupport supports_operator(int code, qp_operand* left, qp_operand* right) override;
    std::optional<DatabaseType> column_type(ValueType type, int32_t size) override;
    int db_align(ValueType, size_t) override { return 0; }

    bool evaluates_conditions = true;
    int32_t break_error = 0;  // the error with which break_cursor fails; 0 when it does not
    std::vector<std::string> prepared;
    int open_cursors = 0;

private:
    sqlite3* database_ = nullptr;
};

}  // namespace tarv::driver::test
