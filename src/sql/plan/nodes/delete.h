// The plan node of a searched DELETE.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/exec_tree.h"
#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/nodes/set_operation.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

struct qpd_table;

/// The root of a DELETE on one table with an optional WHERE condition. Prepare checks the table's references in the
/// data dictionary; each execution becomes one network delete that the table's driver runs as a set operation, in
/// exactly one company, with the user's permission and the roles' data permissions.
class SQLVTDelete : public SQLVTSetOperation {
public:
    /// `condition` may be null: every row goes.
    SQLVTDelete(std::unique_ptr<SQLVTTable> table, SQLVTSCSearchCondPtr condition);
    ~SQLVTDelete() override;

    SQLVTTable& GetTable() const { return *table; }
    const SQLVTSCSearchCond* GetCondition() const { return condition.get(); }

    void Dump() const override;
    /// Without a condition no scope level is pushed and no name mapped.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override;
    void CheckArrayUse() override;
    /// 42I65 for a child reference that forbids the delete, 42I66 for a parent reference whose counters the delete
    /// would have to update (neither without reference checks); 42I93 for a table with multi-language columns,
    /// whose texts the driver keeps in a shadow table.
    void CheckIntegrity() override;
    /// The network delete; 42I89 without exactly one company, QP060 without permission.
    std::unique_ptr<SQLExecTree> CreateExecTree(const SQLVTCreateRSContext& context) const override;

private:
    void CheckReferences(const qpd_table& entry) const;

    std::unique_ptr<SQLVTTable> table;
    SQLSchemaPtr schema;
    SQLVTSCSearchCondPtr condition;
    SQLVTreeData* statement_data = nullptr;
};

}  // namespace tarv
