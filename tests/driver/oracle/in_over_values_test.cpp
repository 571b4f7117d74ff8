#include "driver/support/in_over_values.h"
#include "driver/oracle/oracle_test.h"

namespace tarv::driver::test {
namespace {

class InOverValues : public OracleTest {};

/// Oracle takes an IN over bound values as it stands, written as one IN over a marker for each value.
TEST_F(InOverValues, GoesToTheDatabaseAsOneInOverAMarkerForEachValue) {
    connect();
    dbs_table& table = create(keys_one_to_five());
    for (int32_t key = 1; key <= 5; ++key) ASSERT_EQ(insert(table, row_of(table.dd, {key})), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    const FoundInSet found = in_over_values(session(), table.dd, {4, 2, 9});
    EXPECT_EQ(found.support, OperatorSupport::kInDatabase);
    EXPECT_THAT(found.sql, testing::HasSubstr("WHERE a.t$key IN (:1,:2,:3)")) << environment.logs();
    EXPECT_EQ(found.keys, (std::vector<int32_t>{2, 4}));
}

}  // namespace
}  // namespace tarv::driver::test
