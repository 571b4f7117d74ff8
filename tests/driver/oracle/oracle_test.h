#pragma once

#include "driver/oracle/layer.h"
#include "driver/support/layer_fixture.h"
#include "util/strings.h"

namespace tarv::driver::test {

using tarv::test::Store;

inline const ColumnSpec kKey{"key", QDM_LONG};

/// This process as the Oracle driver, over the stand-in library. The database starts with the first session.
class OracleTest : public LayerFixture {
protected:
    explicit OracleTest(Store store = Store::kClassic) : LayerFixture(ora_init_driver_ops, store) {}
};

}  // namespace tarv::driver::test
