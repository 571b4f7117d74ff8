#include "driver/support/in_over_values.h"
#include "driver/msql/msql_test.h"

namespace tarv::driver::test {
namespace {

class InOverValues : public InOverValuesCase<MsqlTest> {};

/// SQL Server takes an IN over bound values as it stands, written as one IN over a marker for each value.
TEST_F(InOverValues, GoesToTheDatabaseAsOneInOverAMarkerForEachValue) {
    expect_the_database_to_take_it_as("WHERE a.t_key IN (?,?,?)");
}

}  // namespace
}  // namespace tarv::driver::test
