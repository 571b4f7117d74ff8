#include "driver/framework/sql/sql_cursor.h"
#include "driver/oracle/oracle_test.h"

namespace tarv::driver::test {
namespace {

class Cursors : public OracleTest {
protected:
    /// A SELECT of the first column of the table.
    std::unique_ptr<dbs_sql_cursor> select_cursor(dbs_table& table) {
        qdb_output& key = output.entries.emplace_back();
        key.column = &table.dd.columns.front();
        key.data = value.data();
        request = {.kind = StatementKind::kSelect, .session = &session(), .dd = &table.dd, .output = &output};
        return dbs_layer().open_cursor(request);
    }

    std::string value = std::string(4, '\0');
    qdb_array_spec output;
    dbs_sql_request request;
};

/// A cursor that is used out of its order is the driver's internal error, never a call on a statement it lacks.
TEST_F(Cursors, UsedOutOfOrderAreAnInternalError) {
    connect();
    dbs_table& table = create(describe("tccom001", {kKey}));
    std::unique_ptr<dbs_sql_cursor> cursor = select_cursor(table);
    ASSERT_TRUE(cursor) << environment.logs();
    EXPECT_EQ(dbs_layer().fetch_cursor(*cursor), -1) << "not executed yet";
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    ASSERT_EQ(dbs_layer().close_cursor(*cursor), 0);
    int32_t rows = 0;
    const struct {
        const char* operation;
        std::function<int()> call;
    } cases[] = {
        {"exec", [&] { return dbs_layer().exec_cursor(*cursor, 0, rows); }},
        {"fetch", [&] { return dbs_layer().fetch_cursor(*cursor); }},
        {"break", [&] { return dbs_layer().break_cursor(*cursor); }},
        {"close", [&] { return dbs_layer().close_cursor(*cursor); }},
    };
    for (const auto& c : cases) {
        dbs_errno = 0;
        EXPECT_EQ(c.call(), -1) << c.operation;
        EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE) << c.operation;
    }
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Illegal condition"));
}

}  // namespace
}  // namespace tarv::driver::test
