#pragma once

#include "driver/db2/layer.h"
#include "driver/support/layer_fixture.h"
#include "util/strings.h"

namespace tarv::driver::test {

using tarv::test::Store;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

inline const ColumnSpec kKey{"key", QDM_LONG};

/// This process as a DB2 driver. The database starts with the first session, which takes a few seconds.
class Db2Test : public LayerFixture {
protected:
    explicit Db2Test(Store store = Store::kClassic) : LayerFixture(db2_init_driver_ops, store) {}
};

}  // namespace tarv::driver::test
