#pragma once

#include "db/common/row_action.h"
#include "driver/framework/driver_test.h"
#include "driver/framework/rows/row_actions.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/server.h"
#include "driver/support/memory_layer.h"

namespace tarv::driver::test {

/// A driver whose tables are in memory, and a way to run one buffered action.
class RowsTest : public DriverTest {
protected:
    RowsTest() {
        auto memory = std::make_unique<MemoryLayer>();
        layer = database = memory.get();
        dbs_get_server().layer = std::move(memory);
    }

    /// For a table that begins with integer columns.
    static std::string row_of(const dbs_dd& dd, std::initializer_list<int32_t> values) {
        std::string row;
        for (const int32_t value : values) ByteWriter(row).write<int32_t>(value);
        row.resize(dd.row_len);
        return row;
    }

    dbs_cursor& cursor_of(const dbs_dd& dd) const {
        return *dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate);
    }

    /// The action's own error number, whether or not it comes as a detail.
    int32_t act(const dbs_dd& dd, ActionCode code, std::string row, uint32_t flags = 0) const {
        std::string action;
        for (const uint32_t word : {1u, static_cast<uint32_t>(code), flags}) ByteWriter(action).write<uint32_t>(word);
        row.resize(dd.row_len_server);
        action += row;
        dbs_errno = 0;
        dbs_get_server().detail_error = {};
        if (dbs_do_row_action(cursor_of(dd), action) == 0) return 0;
        return dbs_errno == E_QDM_BUFFERED_UPDATE ? detail().error : dbs_errno;
    }

    int32_t update(const dbs_dd& dd, const std::string& old_row, const std::string& new_row, uint32_t flags = 0,
                   ActionCode code = kActionUpdate) const {
        EXPECT_EQ(act(dd, kActionOldRow, old_row), 0);
        return act(dd, code, new_row, flags);
    }

    ExeRowCntrAnswer read(const dbs_dd& dd, int32_t key, ReadKind kind = READ_EQ) const {
        ExeRowCntrRequest request;
        request.table = dd.name;
        request.compnr = static_cast<Compnr>(dd.log_compnr);
        request.kind = kind;
        request.s_id = s_id;
        const std::string row = row_of(dd, {key});
        request.row = BorrowedRecord(row);
        return call(request);
    }

    /// An integer column of every stored row.
    std::vector<int32_t> stored(const dbs_dd& dd, const std::string& column) const {
        std::vector<int32_t> values;
        for (const auto& row : database->tables[dd.phys_name])
            values.push_back(get_integer(QDM_LONG, row.at("t_" + column)));
        return values;
    }

    static const UpdateError& detail() { return dbs_get_server().detail_error; }

    MemoryLayer* database;
};

}  // namespace tarv::driver::test
