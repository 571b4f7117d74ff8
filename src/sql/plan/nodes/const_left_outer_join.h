// The plan node of a left outer join whose other side is constant.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

/// A child and its join condition, which the REFERS TO resolution builds for a table that constants refer to, after
/// the names of both are mapped; so the node is never mapped, asked for retry filters, for update or given hints.
/// Its output columns are the child's.
class SQLVTConstLeftOuterJoin : public SQLVTNode {
public:
    SQLVTConstLeftOuterJoin(SQLVTNodePtr child, SQLVTSCSearchCondPtr condition);
    ~SQLVTConstLeftOuterJoin() override;

    SQLVTNode& GetChild() { return *child; }
    const SQLVTSCSearchCond& GetCondition() const { return *condition; }

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    int32_t GetNumCols() const override { return child->GetNumCols(); }
    bool IsForUpdate() const override;
    void Dump() const override;
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    /// The child's, then the condition's.
    void CheckTypes() override;
    /// The child's, then the condition's.
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override;
    bool IsGroupByQuery() const override { return false; }

private:
    SQLVTNodePtr child;
    SQLVTSCSearchCondPtr condition;
};

}  // namespace tarv
