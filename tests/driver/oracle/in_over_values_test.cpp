#include "driver/support/in_over_values.h"
#include "driver/oracle/oracle_test.h"

namespace tarv::driver::test {
namespace {

class InOverValues : public InOverValuesCase<OracleTest> {};

/// Oracle takes an IN over bound values as it stands, written as one IN over a marker for each value.
TEST_F(InOverValues, GoesToTheDatabaseAsOneInOverAMarkerForEachValue) {
    expect_the_database_to_take_it_as("WHERE a.t$key IN (:1,:2,:3)");
}

}  // namespace
}  // namespace tarv::driver::test
