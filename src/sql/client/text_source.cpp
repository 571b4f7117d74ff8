/*
 * Answers the text lookup's two questions on the client: where a column stands in the text table's
 * schema, and which row source reads the texts of a company.
 */
#include "sql/client/text_source.h"

#include "sql/client/net_fetch.h"
#include "sql/client/schema.h"
#include "sql/exec/row_source.h"

namespace tarv {
namespace {

class ClientTextSource final : public SQLTextQuerySource {
public:
    int32_t FindColumn(std::string_view name) override {
        // A failed lookup throws before the assignment, so the pointer stays null and the next
        // call tries again.
        if (schema == nullptr) schema = sql_schema_get(kTextTableName);
        return schema->FindColumnIndex(name);
    }

    std::unique_ptr<SQLRowSource> CreateFetch(int32_t compnr) override { return sql_new_text_fetch(compnr); }

private:
    SQLSchemaPtr schema;
};

}  // namespace

SQLTextQuerySource& sql_client_text_source() {
    static ClientTextSource source;
    return source;
}

}  // namespace tarv
