// The plan node of a two-way join of the FROM clause.
#pragma once

#include <cstdint>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

/// INNER, LEFT, RIGHT or FULL OUTER JOIN of two nodes with an ON condition, or none. Its columns are the left
/// child's, then the right child's. The FROM-clause analysis and the multi-join build it after mapping its
/// children and its condition, so it never receives MapColumnNamesToIds, BuildRetryFilter, IsForUpdate or
/// SetIndexHintsOnTables.
class SQLVTJoin : public SQLVTNode {
public:
    /// The numbering of the join tokens of the SQL agent protocol.
    enum JoinType : int32_t { kInner = 0, kLeftOuter = 1, kRightOuter = 2, kFullOuter = 3 };

    SQLVTJoin(int32_t join_type, SQLVTNodePtr left, SQLVTNodePtr right, SQLVTSCSearchCondPtr condition);
    ~SQLVTJoin() override;

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    int32_t GetNumCols() const override { return left->GetNumCols() + right->GetNumCols(); }
    bool IsForUpdate() const override;
    void Dump() const override;
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override;
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override;
    bool IsGroupByQuery() const override { return false; }

    int32_t GetJoinType() const { return join_type; }
    SQLVTNode& GetLeft() const { return *left; }
    SQLVTNode& GetRight() const { return *right; }
    const SQLVTSCSearchCond* GetCondition() const { return condition.get(); }

protected:
    /// "JoinType: " and the type's words; an unknown type stops the engine.
    void DumpJoinType() const;
    /// From "LeftChild:" to the condition.
    void DumpChildren() const;

    int32_t join_type;
    SQLVTNodePtr left;
    SQLVTNodePtr right;
    SQLVTSCSearchCondPtr condition;
};

}  // namespace tarv
