// What the plan nodes of searched DELETE and UPDATE share: the table's scope and company restrictions, the company
// they run in, the permission check and the condition that the execution tree sends.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

/// The root of a searched DELETE or UPDATE: neither is a row source, so the questions of a query's nodes stop the
/// engine with the class's name.
class SQLVTSetOperation : public SQLVTNode {
public:
    explicit SQLVTSetOperation(const char* class_name) : class_name_(class_name) {}

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    int32_t GetNumCols() const override;
    bool IsForUpdate() const override;
    void SetIndexHintsOnTables(SQLVTIndexHintList&) override {}

private:
    const char* class_name_;
};

/// The company a set operation runs in, as the statement names it and as the company map makes it.
struct SQLVTSetOperationCompany {
    int32_t compnr = 0;
    int32_t physical = 0;
};

/// Pushes the table's scope level (it stays there), resolves `condition` against it when there is one and restricts
/// the table's companies by the condition's first company-number restriction.
void sql_map_set_operation(SQLVTTable& table, SQLVTSCSearchCondPtr& condition, SQLVTScopeStack& scopes,
                           SQLVTreeData& data, uint32_t flags, const SQLWhereUsedHook* hook);

/// Exactly one company, else 42I89; and the user's permission for `operation` (0 update, 1 delete), else QP060.
SQLVTSetOperationCompany sql_set_operation_company(const SQLVTTable& table, int32_t operation,
                                                   const SQLVTCreateRSContext& context);

/// The evaluable condition that the execution tree sends: the statement's and the roles' data permissions together
/// (null when neither), its column descriptors those of the table, its subqueries simplified. `context` has
/// `combo_allowed` 0: no subquery is fetched through an in-process driver.
SQLSearchCondPtr sql_set_operation_condition(const SQLVTSCSearchCond* condition, const SQLVTTable& table,
                                             SQLVTreeData* statement_data, int32_t compnr,
                                             const SQLVTCreateRSContext& context);

/// Whether the database client checks references (the runtime's -norefs switch turns it off).
bool sql_references_checked();

}  // namespace tarv
