/*
 * Fixture and column specs for tests that send table descriptions to an attached driver and go on
 * with the table it then holds.
 */
#pragma once

#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "support/environment.h"

namespace tarv::driver::test {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A base and not a member of the fixture: bases are built in the order listed, so the environment
// exists before AttachedDriver and outlives it.
struct InEnvironment {
    tarv::test::Environment environment;
};

class DriverTest : public testing::Test, protected InEnvironment, protected AttachedDriver {
protected:
    /// Sends a description that must be accepted.
    dbs_dd& load(const TableDescription& description) {
        EXPECT_EQ(send(description), 0) << environment.logs();
        return *dbs_dd_get(description.table, description.compnr);
    }
};

inline const ColumnSpec kKey{"key", QDM_LONG};
inline const ColumnSpec kTranslated{"desc", QDM_STRING, 10, kColumnMultiLanguage, 3};

}  // namespace tarv::driver::test
