#pragma once

#include <gmock/gmock.h>

#include <cstdlib>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/server.h"
#include "driver/msql/layer.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "support/environment.h"
#include "util/bytes.h"

namespace tarv::driver::test {

using testing::HasSubstr;
using testing::Not;

/// This process as a SQL Server driver. Attaching needs no server: the connections come with the sessions.
class MsqlTest : public testing::Test {
protected:
    explicit MsqlTest(tarv::test::Store store = tarv::test::Store::kClassic) : environment(store) {}
    ~MsqlTest() override { dbs_detach_server(); }

    /// Returns the error number.
    int32_t attach(std::string_view resources = "") {
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource").append(resources));
        log_start_program("driver");
        dbs_set_layer(msql_layer_init());
        const int32_t error = AttachedDriver::call(AttachedDriver::attach_request()).retval;
        return error == E_QDM_BAD_COMPNR ? AttachedDriver::call(SendCompnrRequest{"maps", {}}).retval : error;
    }

    DriverGlobals globals;
    tarv::test::Environment environment;
};

/// With a session connected to the database of the group, through the environment's driver "SQL Server".
class MsqlDatabase : public MsqlTest {
protected:
    explicit MsqlDatabase(tarv::test::Store store = tarv::test::Store::kClassic) : MsqlTest(store) {}

    void connect(std::string_view resources = "") {
        ASSERT_EQ(attach(resources), 0) << environment.logs();
        const AttSessionAnswer answer = AttachedDriver::call(AttSessionRequest{"main"});
        ASSERT_EQ(answer.retval, 0) << environment.logs();
        s_id = answer.s_id;
    }

    dbs_session& session() const { return *dbs_find_session(s_id); }

    dbs_dd& load(const TableDescription& description) {
        EXPECT_TRUE(dbs_handle_ddinfo(description)) << environment.logs();
        return *dbs_dd_get(description.table, description.compnr);
    }

    dbs_table& create(const TableDescription& description) {
        const dbs_dd& dd = load(description);
        EXPECT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
        EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
        return table_of(dd);
    }

    dbs_table& table_of(const dbs_dd& dd) const {
        return dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate)->table;
    }

    ExeTblCntrAnswer act(const dbs_dd& dd, TableCommand command, int32_t argument = 0) const {
        return AttachedDriver::call(ExeTblCntrRequest{s_id, dd.name, 100, table_command_word(command), argument});
    }

    int32_t end(TransactionCommand command) const {
        return AttachedDriver::call(ExeDbCntrRequest{s_id, transaction_command_word(command), {}}).retval;
    }

    /// For a table that begins with integer columns; its texts are blank.
    static std::string row_of(const dbs_dd& dd, std::initializer_list<int32_t> values) {
        std::string row;
        for (const int32_t value : values) ByteWriter(row).write<int32_t>(value);
        const size_t given = row.size();
        row.resize(dd.row_len_server);
        for (const dbs_column& column : dd.columns) {
            if (is_text(column.type) && std::cmp_greater_equal(column.offset, given)) {
                row.replace(column.offset, column.size, column.size, ' ');
            }
        }
        return row;
    }

    static int32_t insert(dbs_table& table, const std::string& row) { return insert_row(table, row, 0).error(); }

    /// Empty when there is no such row.
    static std::string read(dbs_table& table, int32_t key) {
        std::string row(table.dd.row_len_server, '\0');
        return read_by_primary_key(table, kStmtReadByKey, row_of(table.dd, {key}), row) ? row : "";
    }

    int32_t s_id = 0;
};

}  // namespace tarv::driver::test
