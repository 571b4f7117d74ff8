// The plan node of UNION and UNION ALL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan/nodes/node.h"

namespace tarv {

/// Owns the plans of its two queries, checks that they deliver as many columns of compatible types, describes
/// each result column, offers the statement a scope of unnamed result columns and becomes a union row source.
class SQLVTUnion : public SQLVTNode {
public:
    SQLVTUnion(SQLVTNodePtr left, SQLVTNodePtr right, bool all);
    ~SQLVTUnion() override;

    /// 42I74: a RETRY clause cannot be used in a union query.
    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override {
        return descriptors.at(static_cast<size_t>(column)).get();
    }
    int32_t GetNumCols() const override { return left->GetNumCols(); }
    bool IsForUpdate() const override { return false; }
    void Dump() const override;
    /// Maps both queries (42I71 when their column counts differ), derives the result columns (42T21, 42T22 for the
    /// first column at fault) and pushes a column level over them in place of the queries' levels.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override;
    void CheckArrayUse() override;
    /// 42I76 for a hint; an empty list does nothing.
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override;
    bool IsGroupByQuery() const override { return false; }

    bool IsAll() const { return all; }

private:
    void DeriveDescriptors();

    SQLVTNodePtr left;
    SQLVTNodePtr right;
    bool all;
    std::vector<std::unique_ptr<ColumnDescriptor>> descriptors;
};

/// What a union column is when one side gives `left` and the other `right`, for result column `number` (from 1):
/// 42T21 for types that do not meet, 42T22 for array depths that do not, at `line`.
ColumnDescriptor sql_union_column(const ColumnDescriptor& left, const ColumnDescriptor& right, int32_t number,
                                  int32_t line);

}  // namespace tarv
