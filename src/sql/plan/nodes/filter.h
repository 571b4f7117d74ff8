// The plan node of a WHERE clause.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

/// A child and a search condition. Name mapping hands the condition's company-number restrictions to the tables
/// they restrict; when nothing else is left of the condition the filter gives way to its child.
class SQLVTFilter : public SQLVTNode {
public:
    SQLVTFilter(SQLVTNodePtr child, SQLVTSCSearchCondPtr condition);
    ~SQLVTFilter() override;

    SQLVTNode& GetChild() { return *child; }
    const SQLVTSCSearchCond* GetCondition() const { return condition.get(); }

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    int32_t GetNumCols() const override { return child->GetNumCols(); }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    /// A restriction of one table by another table's company-number column raises 42I89.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override;
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }
    bool IsGroupByQuery() const override { return child->IsGroupByQuery(); }

private:
    SQLVTNodePtr child;
    SQLVTSCSearchCondPtr condition;
};

}  // namespace tarv
