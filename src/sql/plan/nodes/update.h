// The plan node of a searched UPDATE.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/exec/exec_tree.h"
#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/nodes/set_operation.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

class SQLParameter;

/// The root of an UPDATE: one table, its SET clauses and an optional WHERE condition. Prepare resolves the SET values
/// and the condition against the table, casts each value to its column's type and refuses array, primary-key and
/// restricting foreign-key targets; each execution becomes one network update that the table's driver runs as a set
/// operation, setting "rcd_utc" to the execution's time as well when the table has that column. Company, permission
/// and data permissions are the delete node's.
class SQLVTUpdate : public SQLVTSetOperation {
public:
    SQLVTUpdate(std::unique_ptr<SQLVTTable> table, std::unique_ptr<SQLVTSetClauseList> set_clauses,
                SQLVTSCSearchCondPtr condition);
    ~SQLVTUpdate() override;

    SQLVTTable& GetTable() const { return *table; }
    SQLVTSetClauseList& GetSetClauses() const { return *set_clauses; }
    SQLParameter* GetUtcParameter() const { return utc_parameter; }

    void Dump() const override;
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    /// Casts every SET value to its column's type (an INTEGER may stand for a REAL), then the condition's types.
    void CheckTypes() override;
    /// 42I64 for an array column other than ML STRING in SET, then the condition's array use.
    void CheckArrayUse() override;
    /// 42I67 for a primary-key column in SET, 42I68 for a column of a restricting reference (not without reference
    /// checks).
    void CheckIntegrity() override;
    /// The network update; 42I89 without exactly one company, QP060 without permission.
    std::unique_ptr<SQLExecTree> CreateExecTree(const SQLVTCreateRSContext& context) const override;
    /// Reports the table (kind 2) and each SET target as "table.column" (kind 3).
    void ReportUse(const SQLWhereUsedHook* hook) const;

private:
    const ColumnDescriptor& TargetDescriptor(const SQLVTSetClause& clause) const;

    std::unique_ptr<SQLVTTable> table;
    SQLSchemaPtr schema;
    SQLVTSCSearchCondPtr condition;
    std::unique_ptr<SQLVTSetClauseList> set_clauses;
    SQLParameter* utc_parameter = nullptr;
    SQLVTreeData* statement_data = nullptr;
};

}  // namespace tarv
