// The audit layer on its own, without a client or a driver process: tables described as the framework describes
// them, sessions, images and commits, and the trails that they leave.
#pragma once

#include <gmock/gmock.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "support/environment.h"
#include "trail_reader.h"

namespace tarv::test {

/// One client column as the framework gives it to a layer: its first database column.
struct ColumnSpec {
    std::string name;
    uint8_t type = 6;  // the client's type code
    int32_t size = 0;  // of one element, or of one language
    uint8_t depth = 0;
    bool audited = true;
};

/// A table in one company, with its columns in row order; the first `key` of them are the primary key.
class TableSpec {
public:
    TableSpec(std::string name, int company, std::vector<ColumnSpec> columns, size_t key = 1);
    TableSpec(const TableSpec&) = delete;

    driver::dbs_dd dd;
    int32_t offset_of(size_t column) const { return dd.columns[column].offset; }

private:
    std::vector<driver::dbs_column> columns_;
    std::vector<const driver::dbs_column*> key_;
};

class LayerFixture : public testing::Test {
protected:
    LayerFixture();
    ~LayerFixture() override;

    /// A table that lives as long as the fixture.
    TableSpec& table(std::string name, int company, std::vector<ColumnSpec> columns, size_t key = 1);
    /// Hands the table's dictionary to the layer; its result.
    int describe(TableSpec& table) { return layer->handle_ddinfo(table.dd); }

    driver::dbs_cursor& cursor(TableSpec& table, driver::dbs_session& on);
    driver::dbs_cursor& cursor(TableSpec& table) { return cursor(table, session); }

    /// A row of the table with these texts at its columns' places.
    std::string row(const TableSpec& table, const std::vector<std::string>& values) const;

    int insert(TableSpec& table, const std::vector<std::string>& values);
    int update(TableSpec& table, const std::vector<std::string>& old_values, const std::vector<std::string>& values);
    int remove(TableSpec& table, const std::vector<std::string>& values);
    int table_action(TableSpec& table, uint8_t code);
    /// A commit with the next identifier of the fixture, as a client sends one that another audit server made.
    int commit(driver::dbs_session& on);
    int commit() { return commit(session); }
    int abort();

    std::string info_path(const std::string& table, int company) const;
    /// Marks a sequence removed in the info file, as the management programs do.
    void mark_removed(const std::string& table, int company, int32_t seq) const;
    ReadTrail trail(const std::string& table = "tccom001", int company = 100) const;

    Environment environment;
    std::unique_ptr<driver::dbs_driver_ops> layer;
    std::deque<TableSpec> tables;
    driver::dbs_session session;
    driver::dbs_session other_session;
    int32_t next_id = 1700000000;
};

}  // namespace tarv::test
