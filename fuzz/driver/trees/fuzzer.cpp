// Any bytes as the tree of a Prepare packet, rebuilt and checked by the SQL agent for a driver that knows two tables.

#include "driver/agent/schema.h"
#include "driver/agent/tree_builder.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log.h"
#include "sql/base/exceptions.h"
#include "support/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    using namespace tarv::driver;
    using namespace tarv::driver::test;
    if (size > 65536) return 0;
    static const tarv::test::Environment environment;
    const AttachedDriver attached;
    const QuietLog quiet;
    // tccom001 (key, name, credit) and tdord001 (key, cust, qty, sizes[2]) of company 100, as the seeds have them.
    attached.send(describe("tccom001", {{"key", QDM_LONG}, {"name", QDM_STRING, 6}, {"credit", QDM_DOUBLE}}));
    attached.send(
        describe("tdord001",
                 {{"key", QDM_LONG}, {"cust", QDM_LONG}, {"qty", QDM_SHORT}, {"sizes", QDM_LONG, 0, kColumnArray, 2}}));
    SQLTokenString tokens(data, static_cast<int32_t>(size));
    SQLAgentParameterTable parameters;
    try {
        sql_agent_create_tree(tokens, 0, parameters);
    } catch (const SQLException&) {
    }
    sql_schema_cache_clear();
    return 0;
}
