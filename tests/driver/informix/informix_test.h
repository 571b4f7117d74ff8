#pragma once

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/rows/statement.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/session.h"
#include "driver/informix/layer.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "support/environment.h"
#include "util/bytes.h"

namespace tarv::driver::test {

/// This process as an Informix driver, on the embedded-SQL stand-in. The database starts with the first session.
class InformixTest : public testing::Test {
protected:
    ~InformixTest() override { dbs_detach_server(); }

    template <class Request>
    static auto call(const Request& request) {
        return AttachedDriver::call(request);
    }

    void connect(std::string_view resources = "") {
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource").append(resources));
        log_start_program("driver");
        dbs_set_layer(inf_init_driver_ops());
        int32_t error = call(AttachedDriver::attach_request()).retval;
        if (error == E_QDM_BAD_COMPNR) error = call(SendCompnrRequest{"maps", {}}).retval;
        ASSERT_EQ(error, 0) << environment.logs();
        s_id = call(AttSessionRequest{"main"}).s_id;
        ASSERT_NE(dbs_find_session(s_id), nullptr) << environment.logs();
    }

    dbs_session& session() const { return *dbs_find_session(s_id); }

    dbs_table& create(const TableDescription& description) {
        EXPECT_TRUE(dbs_handle_ddinfo(description)) << environment.logs();
        const dbs_dd& dd = *dbs_dd_get(description.table, description.compnr);
        EXPECT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
        EXPECT_EQ(end(D_COMMIT), 0);
        return dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate)->table;
    }

    ExeTblCntrAnswer act(const dbs_dd& dd, TableCommand command, int32_t argument = 0) const {
        return call(ExeTblCntrRequest{s_id, dd.name, 100, table_command_word(command), argument});
    }

    int32_t end(TransactionCommand command) const {
        return call(ExeDbCntrRequest{s_id, transaction_command_word(command), {}}).retval;
    }

    /// For a table that begins with integer columns; the rest is zero.
    static std::string row_of(const dbs_dd& dd, std::initializer_list<int32_t> values) {
        std::string row;
        for (const int32_t value : values) ByteWriter(row).write<int32_t>(value);
        row.resize(dd.row_len_server);
        return row;
    }

    static int32_t insert(dbs_table& table, const std::string& row) { return insert_row(table, row, 0).error(); }

    int32_t count(const dbs_dd& dd) const { return act(dd, T_NRROWS).argument; }

    tarv::test::Environment environment;
    int32_t s_id = 0;
};

}  // namespace tarv::driver::test
