// A table read once for each company of its company-number set, the reads chained by UNION ALL.
#pragma once

#include <memory>

#include "sql/plan/nodes/node.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

/// Wraps one table node; the FROM-clause conversion wraps every base table in one. Everything but the row source
/// and the dump is the table's.
class SQLVTMultiCompnrUnion : public SQLVTNode {
public:
    explicit SQLVTMultiCompnrUnion(std::unique_ptr<SQLVTTable> child);
    ~SQLVTMultiCompnrUnion() override;

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    /// The table's own row source while its set holds the session's current company or depends on a parameter;
    /// else one per member in ascending order, left-deep under UNION ALL. An empty set raises 42I89.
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
    bool IsGroupByQuery() const override { return child->IsGroupByQuery(); }

    SQLVTTable& GetTable() const { return *child; }

private:
    std::unique_ptr<SQLVTTable> child;
};

}  // namespace tarv
