// The plan node of a two-way join of the FROM clause.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/node.h"

namespace tarv {

class SQLParameter;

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

/// A join whose ON condition ties the company number of the right side's tables to columns of the left side: the
/// right side is read, for each left row, for the companies that the row's columns name. Entry n of the column
/// list (a column of the left side's output) feeds the parameter at position n, through which it reaches the right
/// side's company-number sets. The parameters and the language parameter belong to the statement's tree data.
class SQLVTCompnrJoin : public SQLVTJoin {
public:
    SQLVTCompnrJoin(int32_t join_type, SQLVTNodePtr left, SQLVTNodePtr right, SQLVTSCSearchCondPtr condition,
                    std::vector<int32_t> columns, std::vector<SQLParameter*> parameters,
                    SQLParameter* language_parameter);

    /// The left side may use an in-process driver's fetches, the right side and the condition may not.
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    /// "VTCompnrJoin(", the join type, a "ColumnId: " line for each column with its parameter, then the children.
    void Dump() const override;

    const std::vector<int32_t>& GetCompnrColumns() const { return compnr_columns; }
    const std::vector<SQLParameter*>& GetCompnrParameters() const { return compnr_parameters; }

private:
    std::vector<int32_t> compnr_columns;
    std::vector<SQLParameter*> compnr_parameters;
    SQLParameter* language_parameter;
};

}  // namespace tarv
