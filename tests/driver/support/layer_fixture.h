/*
 * Gives tests of a database layer a connected driver and short calls for their usual steps. A test
 * calls connect first, which attaches the server and opens the first session, and then create,
 * which loads a description, makes the table and commits. Commands and transactions go through the
 * driver's requests, while rows are inserted and read directly on the session's table. An id of 0
 * stands for the first session throughout.
 */
#pragma once

#include <gmock/gmock.h>

#include <memory>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/rows/statement.h"
#include "driver/framework/server/server.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "support/environment.h"
#include "util/bytes.h"

namespace tarv::driver::test {

/// This process as a driver on one database layer, logging into an environment of its own, with sessions on company
/// 100 and tables that begin with integer columns. What the test changes of the driver's globals it gets back.
class LayerFixture : public testing::Test {
protected:
    using MakeLayer = std::unique_ptr<dbs_driver_ops> (*)();

    // The layer is only made in attach, after the test's resources have been written.
    LayerFixture(MakeLayer make_layer, tarv::test::Store store) : environment(store), make_layer_(make_layer) {}
    // Detaches while the environment and the saved globals still exist, as members are destroyed
    // after this body.
    ~LayerFixture() override { dbs_detach_server(); }

    template <class Request>
    static auto call(const Request& request) {
        return AttachedDriver::call(request);
    }

    /// Attaches the server with `resources` added to the defaults; returns the error number.
    int32_t attach(std::string_view resources = "") {
        // Has to come before the server is attached, and keeps the defaults in front of the added
        // resources.
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource").append(resources));
        log_start_program("driver");
        dbs_set_layer(make_layer_());
        const int32_t error = call(AttachedDriver::attach_request()).retval;
        // The attach request names the map "maps". When the driver does not know it, an empty map
        // is sent, and the answer to that counts as the result.
        return error == E_QDM_BAD_COMPNR ? call(SendCompnrRequest{"maps", {}}).retval : error;
    }

    int32_t open_session(const char* name = "main") {
        const AttSessionAnswer answer = call(AttSessionRequest{name});
        EXPECT_EQ(answer.retval, 0) << environment.logs();
        EXPECT_NE(dbs_find_session(answer.s_id), nullptr) << environment.logs();
        return answer.s_id;
    }

    // A failed ASSERT leaves only this function, so the test that called it runs on.
    void connect(std::string_view resources = "") {
        ASSERT_EQ(attach(resources), 0) << environment.logs();
        s_id = open_session();
        ASSERT_NE(dbs_find_session(s_id), nullptr);
    }

    /// The session `id`, or the first one.
    dbs_session& session(int32_t id = 0) const { return *dbs_find_session(id ? id : s_id); }

    // Returns the driver's own dictionary entry, not a copy, so later steps share it.
    dbs_dd& load(const TableDescription& description) {
        EXPECT_TRUE(dbs_handle_ddinfo(description)) << environment.logs();
        return *dbs_dd_get(description.table, description.compnr);
    }

    dbs_table& create(const TableDescription& description) {
        const dbs_dd& dd = load(description);
        EXPECT_EQ(act(dd, T_CRTBL).retval, 0) << environment.logs();
        // The new table is committed before it is handed out, so a later rollback concerns only
        // the test's rows.
        EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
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
        // The values fill the row from its start. With one value, 4 bytes are given: the rest
        // becomes zero bytes, and a text column at offset 4 or later is then filled with blanks.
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

    // dbs_errno is looked at only after a negative result, since it may still hold an older error.
    static int32_t error_of(int result) { return result < 0 ? dbs_errno : 0; }
    static int32_t insert(dbs_table& table, const std::string& row) { return insert_row(table, row, 0).error(); }

    /// Empty when there is no such row.
    static std::string read(dbs_table& table, int32_t key) {
        std::string row(table.dd.row_len_server, '\0');
        // The key travels in a row of its own, and the second row receives what is found.
        return read_by_primary_key(table, kStmtReadByKey, row_of(table.dd, {key}), row) ? row : "";
    }

    // Declared before the environment, and so saved before that is set up and restored after it is
    // gone.
    DriverGlobals globals;
    tarv::test::Environment environment;
    int32_t s_id = 0;

private:
    MakeLayer make_layer_;
};

}  // namespace tarv::driver::test
