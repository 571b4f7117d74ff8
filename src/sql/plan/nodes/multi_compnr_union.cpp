/*
 * Expands a table restricted to several companies into a chain of reads, one for each company,
 * when the row source is created. The company-number set belongs to the table and carries its own
 * cursor, which DoCreateRS moves while it asks the same table node for one row source after
 * another. Name mapping keeps the wrapper in the tree and maps only the table inside it.
 */
#include "sql/plan/nodes/multi_compnr_union.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/rowsource/union.h"

namespace tarv {

SQLVTMultiCompnrUnion::SQLVTMultiCompnrUnion(std::unique_ptr<SQLVTTable> child) : child(std::move(child)) {}

SQLVTMultiCompnrUnion::~SQLVTMultiCompnrUnion() = default;

SQLVTNode* SQLVTMultiCompnrUnion::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTMultiCompnrUnion::BuildRetryFilter() called");
}

// The table travels in a plain node pointer, the form that sql_map_names works on, and must still
// be a table afterwards. Until it is put back, `child` is null and no forwarding method may be
// called.
SQLVTNodePtr SQLVTMultiCompnrUnion::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                        uint32_t flags, const SQLWhereUsedHook* hook) {
    SQLVTNodePtr table = std::move(child);
    sql_map_names(table, scopes, data, flags, hook);
    child.reset(table.release()->AsTable());
    return self;
}

std::unique_ptr<SQLRowSource> SQLVTMultiCompnrUnion::DoCreateRS(const SQLVTCreateRSContext& context) const {
    SQLVTCompnrSet& set = child->GetCompnrSet();
    if (set.Contains(SQLVTCompnrSet::kUnrestrictedBit) || set.HasParameter()) return child->CreateRSWithHints(context);
    std::unique_ptr<SQLRowSource> result;
    set.ResetCursor();
    // The context is the same in every pass; only the set's cursor differs. Members 100, 200 and
    // 300 give union(union(100, 200), 300), and a single member gives its row source with no union
    // around it.
    while (set.NextCompnr()) {
        std::unique_ptr<SQLRowSource> next = child->CreateRSWithHints(context);
        result =
            result == nullptr ? std::move(next) : std::make_unique<SQLRSUnion>(std::move(result), std::move(next), 1);
    }
    // Rewound before the test for an empty result, so that the error path leaves the cursor
    // rewound too.
    set.ResetCursor();
    if (result == nullptr)
        child->RaiseSyntaxError("42I89", "Conflict or unsupported combination in compnr restrictions on table '" +
                                             child->GetCorrelationName() + "'");
    return result;
}

void SQLVTMultiCompnrUnion::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTMultiCompnrUnion(" << sql_indent << sql_endl << "CompnrSetExpr: " << sql_indent;
    SQLVTCompnrSetExprRef expression = child->GetCompnrSetExpr();
    expression->Print();
    expression.reset();
    if (tracing) log << sql_unindent << sql_endl << "Child: " << sql_endl << sql_indent;
    child->Dump();
    // The first unindent closes the child, the second the opening line.
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
