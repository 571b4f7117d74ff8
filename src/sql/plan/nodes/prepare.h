// The plan node that has its query's whole result read before the first row is delivered.
#pragma once

#include <cstdint>

#include "sql/plan/nodes/node.h"

namespace tarv {

/// Passes everything to its child; its own row source is an SQLRSPrepare over the child's.
class SQLVTPrepare : public SQLVTNode {
public:
    explicit SQLVTPrepare(SQLVTNodePtr child);
    ~SQLVTPrepare() override;

    SQLVTNode& GetChild() { return *child; }

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    int32_t GetNumCols() const override { return child->GetNumCols(); }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override { child->CheckTypes(); }
    void CheckArrayUse() override { child->CheckArrayUse(); }
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }

private:
    SQLVTNodePtr child;
};

}  // namespace tarv
