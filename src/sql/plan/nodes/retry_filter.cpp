#include "sql/plan/nodes/retry_filter.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/filter.h"

namespace tarv {

SQLVTRetryFilter::SQLVTRetryFilter(SQLVTNodePtr child) : child(std::move(child)) {}

SQLVTRetryFilter::~SQLVTRetryFilter() = default;

SQLVTNode* SQLVTRetryFilter::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTRetryFilter::BuildRetryFilter() called");
}

std::unique_ptr<SQLRowSource> SQLVTRetryFilter::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> input = child->CreateRSWithHints(context);
    if (!activated) return input;
    // The projection gives every filter its condition as it builds it.
    if (condition == nullptr) sql_internal_error(__FILE__, __LINE__, "SQLVTRetryFilter activated without condition");
    SQLSearchCondPtr evaluable = condition->CreateRS(context);
    return std::make_unique<SQLRSFilter>(std::move(input), std::move(evaluable));
}

void SQLVTRetryFilter::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) {
        log << "VTRetryFilter(" << sql_indent << sql_endl
            << (activated ? "Filter is activated" : "Filter is deactivated") << sql_endl << "SearchCond: " << sql_endl
            << sql_indent;
    }
    if (condition != nullptr)
        condition->Dump();
    else if (tracing)
        log << "-- none --" << sql_endl;
    if (tracing) log << sql_unindent << "Child: " << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

SQLVTNodePtr SQLVTRetryFilter::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                                   const SQLWhereUsedHook*) {
    return self;
}

void SQLVTRetryFilter::CheckTypes() {
    child->CheckTypes();
    if (condition != nullptr) condition->CheckTypes();
}

void SQLVTRetryFilter::CheckArrayUse() {
    child->CheckArrayUse();
    if (condition != nullptr) condition->CheckArrayUse();
}

}  // namespace tarv
