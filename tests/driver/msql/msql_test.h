#pragma once

#include <cstdlib>

#include "db/common/commands.h"
#include "driver/msql/layer.h"
#include "driver/support/layer_fixture.h"

namespace tarv::driver::test {

using testing::HasSubstr;
using testing::Not;

/// This process as a SQL Server driver. Attaching needs no server: the connections come with the sessions, to the
/// database of the group through the environment's driver "SQL Server".
class MsqlTest : public LayerFixture {
protected:
    explicit MsqlTest(tarv::test::Store store = tarv::test::Store::kClassic) : LayerFixture(msql_layer_init, store) {}
};

}  // namespace tarv::driver::test
