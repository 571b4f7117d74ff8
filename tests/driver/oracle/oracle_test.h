#pragma once

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/server.h"
#include "driver/oracle/layer.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv::driver::test {

using tarv::test::Store;

inline const ColumnSpec kKey{"key", QDM_LONG};

/// This process as the Oracle driver, over the stand-in library. The database starts with the first session.
class OracleTest : public testing::Test {
protected:
    explicit OracleTest(Store store = Store::kClassic) : environment(store) {}
    ~OracleTest() override { dbs_detach_server(); }

    template <class Request>
    static auto call(const Request& request) {
        return AttachedDriver::call(request);
    }

    /// Returns the error number.
    int32_t attach(std::string_view resources = "") {
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource").append(resources));
        log_start_program("driver");
        dbs_set_layer(ora_init_driver_ops());
        const int32_t error = call(AttachedDriver::attach_request()).retval;
        return error == E_QDM_BAD_COMPNR ? call(SendCompnrRequest{"maps", {}}).retval : error;
    }

    int32_t open_session(const char* name = "main") {
        const AttSessionAnswer answer = call(AttSessionRequest{name});
        EXPECT_NE(dbs_find_session(answer.s_id), nullptr) << environment.logs();
        return answer.s_id;
    }

    void connect(std::string_view resources = "") {
        ASSERT_EQ(attach(resources), 0) << environment.logs();
        s_id = open_session();
    }

    dbs_session& session(int32_t id = 0) const { return *dbs_find_session(id ? id : s_id); }

    dbs_dd& load(const TableDescription& description) {
        EXPECT_TRUE(dbs_handle_ddinfo(description)) << environment.logs();
        return *dbs_dd_get(description.table, description.compnr);
    }

    dbs_table& create(const TableDescription& description) {
        const dbs_dd& dd = load(description);
        EXPECT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
        EXPECT_EQ(end(D_COMMIT), 0);
        return table_of(dd);
    }

    dbs_table& table_of(const dbs_dd& dd, int32_t id = 0) const {
        return dbs_find_table(session(id), dd.name, dd.log_compnr, CursorUse::kUpdate)->table;
    }

    ExeTblCntrAnswer act(const dbs_dd& dd, TableCommand command, int32_t argument = 0, int32_t id = 0) const {
        return call(ExeTblCntrRequest{id ? id : s_id, dd.name, 100, table_command_word(command), argument});
    }

    int32_t end(TransactionCommand command, int32_t id = 0) const {
        return call(ExeDbCntrRequest{id ? id : s_id, transaction_command_word(command), {}}).retval;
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

    tarv::test::Environment environment;
    int32_t s_id = 0;
};

}  // namespace tarv::driver::test
