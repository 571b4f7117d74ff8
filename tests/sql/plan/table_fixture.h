// Table nodes over the sample dictionary, read from rows in memory for each company.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "sql/client/schema.h"
#include "sql/exec/fetch_provider.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/scope.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv::test {

/// The rows of each table and company, with the table's schema columns as descriptors; it counts the leaves it made
/// and the company each was made for.
class MemoryFetches : public SQLFetchProvider {
public:
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr,
                                              const SQLIndexHint* hint) override {
        made.emplace_back(std::string(table), compnr);
        hints.push_back(hint != nullptr ? hint->count : 0);
        SQLSchemaPtr schema = sql_schema_get(table);
        std::vector<ColumnDescriptor> columns;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column)
            columns.push_back(schema->GetColumnDescriptor(column));
        auto found = rows.find({std::string(table), compnr});
        return memory_table(columns, found != rows.end() ? found->second : std::vector<SQLRow>());
    }

    std::map<std::pair<std::string, int32_t>, std::vector<SQLRow>> rows;
    std::vector<std::pair<std::string, int32_t>> made;
    std::vector<int32_t> hints;
};

/// What `write` puts into the SQL trace while the trace is on.
inline std::string dump_text(const std::function<void()>& write) {
    set_sql_trace(0x1);
    testing::internal::CaptureStderr();
    write();
    std::string written = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return written;
}

/// A throw-away environment with the sample dictionary loaded.
class SampleTables : public testing::Test {
protected:
    explicit SampleTables(Store store = Store::kClassic) : environment(store) {
        install_sample_dictionary(environment);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        sql_schema_cache_clear();
    }
    ~SampleTables() override { sql_schema_cache_clear(); }

    SQLVTCreateRSContext context() { return {.fetches = &fetches}; }

    Environment environment;
    MemoryFetches fetches;
    SQLVTScopeStack scopes;
    SQLVTreeData data;
};

}  // namespace tarv::test
