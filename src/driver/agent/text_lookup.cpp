#include "driver/agent/text_lookup.h"

#include <memory>

#include "driver/agent/qdb_fetch.h"
#include "driver/agent/schema.h"
#include "sql/exec/row_source.h"

namespace tarv::driver {
namespace {

class AgentTextSource final : public SQLTextQuerySource {
public:
    // The schema's own lookup stops the driver on a missing name; the dictionary comes from the client, so a
    // missing column is the statement's error instead.
    int32_t FindColumn(std::string_view name) override {
        if (schema == nullptr) schema = sql_schema_get(kTextTableName);
        for (int32_t column = 0; column < schema->GetNumCols(); ++column)
            if (schema->GetColumnDescriptor(column).name == name) return column;
        return -1;
    }

    std::unique_ptr<SQLRowSource> CreateFetch(int32_t compnr) override {
        return std::make_unique<SQLRSQDBFetch>(kTextTableName, compnr, nullptr);
    }

private:
    SQLSchemaPtr schema;
};

struct AgentTextLookup {
    AgentTextSource source;
    SQLTextTable table{source};
};

std::unique_ptr<AgentTextLookup>& lookup() {
    // Never destroyed, as the agent server's statements: its fetch may hold a cursor of a session that the framework
    // ends at exit.
    static auto* instance = new std::unique_ptr<AgentTextLookup>();
    return *instance;
}

}  // namespace

SQLTextTable& sql_agent_text_table() {
    if (lookup() == nullptr) lookup() = std::make_unique<AgentTextLookup>();
    return lookup()->table;
}

void sql_net_agent_server_reset() {
    try {
        sql_agent_text_table().Close();
    } catch (const std::exception&) {
        // The session is going: whatever the query could not release goes with it.
    }
}

void sql_agent_text_table_reset() {
    lookup().reset();
}

}  // namespace tarv::driver
