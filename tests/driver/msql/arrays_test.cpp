#include "driver/framework/rows/statement_cache.h"
#include "driver/msql/msql_test.h"

namespace tarv::driver::test {
namespace {

class Arrays : public MsqlTest {
protected:
    size_t count(std::string_view text) const {
        const std::string logs = environment.logs();
        size_t found = 0;
        for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++found;
        return found;
    }

    std::string trace() const {
        return "msql_array_insert:1\nmsql_array_fetch:1\nmsql_max_arrsz:64\ndbslog:01000\ndbslog_name:" +
               environment.path("log/dbs.log") + "\n";
    }
};

TEST_F(Arrays, InsertAndFetchTenThousandRowsSixtyFourAtATime) {
    connect(trace());
    dbs_table& table = create(describe("tcarr001", {{"key", QDM_LONG}, {"value", QDM_LONG}}));
    constexpr int32_t kRows = 10000;
    for (int32_t key = 0; key < kRows; ++key) {
        ASSERT_TRUE(insert_row(table, row_of(table.dd, {key, key * 3}), kExecuteMayHoldBack)) << environment.logs();
    }
    ASSERT_TRUE(flush_array_insert(table)) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(count("\nParamSetSize set to 64 "), kRows / 64);
    EXPECT_EQ(count("\nParamSetSize set to 16 "), 1U) << "the rest, at the flush";

    dbs_stmt scan;
    ASSERT_TRUE(start_scan(table, scan, 0)) << environment.logs();
    std::string row(table.dd.row_len_server, '\0');
    int32_t rows = 0, wrong = 0;
    while (dbs_stmt_fetch(scan, row.data())) {
        const int32_t key = load_big_endian<int32_t>(row.data()), value = load_big_endian<int32_t>(row.data() + 4);
        if (value != key * 3) ++wrong;
        ++rows;
    }
    EXPECT_EQ(dbs_errno, E_QDM_END_OF_FILE);
    EXPECT_TRUE(dbs_stmt_close(scan));
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(count("\nTrying to fetch 64 rows from DBMS."), static_cast<size_t>(kRows / 64 + 1));
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Arrays, ADuplicateInAHeldBackArrayIsToldAndTheOtherRowsAreKept) {
    connect(trace());
    dbs_table& table = create(describe("tcarr002", {{"key", QDM_LONG}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {3})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    for (const int32_t key : {7, 3, 9}) EXPECT_TRUE(insert_row(table, row_of(table.dd, {key}), kExecuteMayHoldBack));
    EXPECT_TRUE(flush_array_insert(table)) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 3) << environment.logs();
}

}  // namespace
}  // namespace tarv::driver::test
