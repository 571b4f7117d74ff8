#include "sql/plan/nodes/prepare.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/prepare.h"

namespace tarv {

SQLVTPrepare::SQLVTPrepare(SQLVTNodePtr child) : child(std::move(child)) {}

SQLVTPrepare::~SQLVTPrepare() = default;

SQLVTNode* SQLVTPrepare::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTPrepare::BuildRetryFilter() called");
}

std::unique_ptr<SQLRowSource> SQLVTPrepare::DoCreateRS(const SQLVTCreateRSContext& context) const {
    return std::make_unique<SQLRSPrepare>(child->CreateRSWithHints(context));
}

void SQLVTPrepare::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTPrepare(" << sql_endl << sql_indent << "Child:" << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

SQLVTNodePtr SQLVTPrepare::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                               uint32_t flags, const SQLWhereUsedHook* hook) {
    sql_map_names(child, scopes, data, flags, hook);
    return self;
}

}  // namespace tarv
