#pragma once

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/framework/server/server.h"
#include "driver/msql/layer.h"
#include "driver/support/attached_driver.h"
#include "env/log/log.h"
#include "support/environment.h"

namespace tarv::driver::test {

using testing::HasSubstr;
using testing::Not;

/// This process as a SQL Server driver. Attaching needs no server: the connections come with the sessions.
class MsqlTest : public testing::Test {
protected:
    explicit MsqlTest(tarv::test::Store store = tarv::test::Store::kClassic) : environment(store) {}
    ~MsqlTest() override { dbs_detach_server(); }

    /// Returns the error number.
    int32_t attach(std::string_view resources = "") {
        environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource").append(resources));
        log_start_program("driver");
        dbs_set_layer(msql_layer_init());
        const int32_t error = AttachedDriver::call(AttachedDriver::attach_request()).retval;
        return error == E_QDM_BAD_COMPNR ? AttachedDriver::call(SendCompnrRequest{"maps", {}}).retval : error;
    }

    DriverGlobals globals;
    tarv::test::Environment environment;
};

}  // namespace tarv::driver::test
