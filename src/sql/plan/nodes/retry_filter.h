// The plan node that lets a query with a RETRY clause go on after its saved retry point.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

/// Between a projection and its child: the projection gives it the condition that selects the rows beyond the
/// retry point, and the statement switches it before each new execution tree. Switched on, it filters the child's
/// rows by that condition; switched off, the child's row sources are used as they are.
class SQLVTRetryFilter : public SQLVTNode {
public:
    explicit SQLVTRetryFilter(SQLVTNodePtr child);
    ~SQLVTRetryFilter() override;

    void SetCondition(SQLVTSCSearchCondPtr retry_condition) { condition = std::move(retry_condition); }
    const SQLVTSCSearchCond* GetCondition() const { return condition.get(); }
    /// On for an execution from saved retry values, off for every other one.
    void SetActivated(bool on) { activated = on; }
    bool IsActivated() const { return activated; }
    SQLVTNode& GetChild() { return *child; }

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    int32_t GetNumCols() const override { return child->GetNumCols(); }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    /// The filter comes after name mapping: it maps nothing.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override;
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }

private:
    SQLVTNodePtr child;
    SQLVTSCSearchCondPtr condition;
    bool activated = false;
};

}  // namespace tarv
