#pragma once

#include "driver/informix/layer.h"
#include "driver/support/layer_fixture.h"

namespace tarv::driver::test {

/// This process as an Informix driver, on the embedded-SQL stand-in. The database starts with the first session.
class InformixTest : public LayerFixture {
protected:
    InformixTest() : LayerFixture(inf_init_driver_ops, tarv::test::Store::kClassic) {}

    /// For a table that begins with integer columns; the rest is zero.
    static std::string row_of(const dbs_dd& dd, std::initializer_list<int32_t> values) {
        std::string row;
        for (const int32_t value : values) ByteWriter(row).write<int32_t>(value);
        row.resize(dd.row_len_server);
        return row;
    }

    int32_t count(const dbs_dd& dd) const { return act(dd, T_NRROWS).argument; }
};

}  // namespace tarv::driver::test
