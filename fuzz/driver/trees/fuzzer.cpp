// Any bytes as the tree of a Prepare packet, rebuilt and checked by the SQL agent twice: for a driver that knows two
// tables, and over a table in memory, where the tree is then run.

#include <cstring>

#include "driver/agent/schema.h"
#include "driver/agent/tree_builder.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "sql/exec/prepare_info.h"
#include "sql/support/rows.h"
#include "support/environment.h"

namespace {

using namespace tarv;

/// A text in several languages, and an array of two texts.
SQLValueStore multi_language(const char* text) {
    SQLValueStore value;
    value.SetMLString("en   ", text, static_cast<int32_t>(std::strlen(text)));
    return value;
}
SQLValueStore pair(const char* first, const char* second) {
    SQLValueStore value;
    value.SetArray(2);
    value.GetElement(0) = tarv::test::sql_string(first);
    value.GetElement(1) = tarv::test::sql_string(second);
    return value;
}

/// Two rows of every scalar type but the raw, with a NULL, a multi-language text and an array.
std::unique_ptr<SQLRowSource> memory_leaf(std::string_view, int32_t, const SQLIndexHint*) {
    using namespace tarv::test;
    std::vector<SQLRow> rows;
    rows.push_back({sql_integer(1), sql_string("ab"), sql_real(1.5), sql_date(700000), sql_timestamp(1000),
                    multi_language("one"), pair("x", "y")});
    rows.push_back({sql_integer(2), sql_null(QUARL_STRING), sql_real(-2), sql_date(700001), sql_timestamp(2000),
                    multi_language("two"), pair("z", "")});
    ColumnDescriptor texts = sql_column("a", QUARL_STRING, 4);
    texts.depth = 2;
    return memory_table(
        {sql_column("k", QUARL_INTEGER), sql_column("s", QUARL_STRING, 6), sql_column("r", QUARL_REAL),
         sql_column("d", QUARL_DATE), sql_column("t", QUARL_TIMESTAMP), sql_column("m", QUARL_ML_STRING, 6), texts},
        std::move(rows));
}

void run_in_memory(const uint8_t* data, size_t size) {
    SQLTokenString tokens(data, static_cast<int32_t>(size));
    driver::SQLAgentParameterTable parameters;
    try {
        driver::SQLAgentTree tree = driver::sql_agent_create_tree(tokens, 0, parameters, memory_leaf);
        if (!tree.query) return;
        SQLRSPrepareInfo info(0, 1);
        tree.query->Prepare(info);
        tree.query->Attach(1);
        tree.query->Exec();
        for (int n = 0; n < 10 && tree.query->Fetch() != 0; ++n) {
        }
        tree.query->Close();
    } catch (const SQLException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv::driver;
    using namespace tarv::driver::test;
    if (size > 65536) return 0;
    static const tarv::test::Environment environment;
    run_in_memory(data, size);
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
