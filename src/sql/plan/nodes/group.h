// The plan node of a grouped query.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan/expressions/identifier.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/group_scope_level.h"

namespace tarv {

class SQLParameter;

/// A GROUP BY column as mapped: the child's column and, for a multi-language column, the statement's language
/// parameter.
struct SQLVTGroupColumn {
    int32_t column = 0;
    SQLParameter* language = nullptr;
};

using SQLVTGroupByList = std::vector<std::unique_ptr<SQLVTSCIdentifier>>;

/// Sits above the rows of FROM and WHERE and defines the grouped rows that the select list, HAVING and ORDER BY
/// see. Its output columns are the specifications that the group scope level registers while those are resolved:
/// grouping columns, set functions and COUNT(*), equal ones once. A node that never starts grouping leaves the plan
/// at Simplify.
class SQLVTGroup : public SQLVTNode, public SQLVTGrouping {
public:
    /// `group_by` is null without a GROUP BY clause; `grouping` tells whether the query is grouped from the start.
    SQLVTGroup(SQLVTNodePtr child, std::unique_ptr<SQLVTGroupByList> group_by, bool grouping);
    ~SQLVTGroup() override;

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    /// An SQLRSGroup over the child's row source; a node without specs counts its rows.
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    int32_t GetNumCols() const override { return static_cast<int32_t>(specs.size()); }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    /// Maps the child, then the GROUP BY columns against its level (42I03 for an unknown one, 42I94 for a BLOB),
    /// and puts a group scope level around the child's level.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    SQLVTNodePtr Simplify(SQLVTNodePtr self) override;
    /// Derives each set function's type again and casts its argument to it (42T31), then the child's.
    void CheckTypes() override;
    /// The child's, then each set function's argument: 42I51 for one over an array.
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }
    bool IsGroupByQuery() const override { return true; }

    bool IsGrouping() const override { return grouping; }
    void SetGrouping() override { grouping = true; }
    bool IsGroupColumn(int32_t column) const override;
    /// Registers `spec` and answers its output column: 42T31 when no single type can be derived for a set
    /// function's argument, 42T20 for SUM or AVG of a type they do not take. A failure changes nothing.
    int32_t DeriveSetFunctionTypes(const SQLVTGroupSpec& spec) override;
    ColumnDescriptor* GetGroupColumnDescriptor(int32_t column) override { return GetColumnDescriptor(column); }
    int32_t GetGroupNumCols() const override { return GetNumCols(); }

    const std::vector<SQLVTGroupColumn>& GetGroupColumns() const { return group_columns; }
    const std::vector<SQLVTGroupSpec>& GetSpecs() const { return specs; }

private:
    bool SameSpec(const SQLVTGroupSpec& stored, const SQLVTGroupSpec& other) const;
    /// The one type a set function's argument takes; 42T31 otherwise.
    uint32_t SingleArgumentType(SQLVTSCValueExpr& argument) const;
    void MapGroupByItem(SQLVTSCIdentifier& item, SQLVTScopeStack& scopes, uint32_t flags, const SQLWhereUsedHook* hook);
    SQLParameter* LanguageOf(const ColumnDescriptor& descriptor);

    SQLVTreeData* statement_data = nullptr;
    SQLVTNodePtr child;
    std::unique_ptr<SQLVTGroupByList> group_by_list;
    std::vector<SQLVTGroupColumn> group_columns;
    bool group_columns_mapped = false;
    std::vector<SQLVTGroupSpec> specs;
    std::vector<std::unique_ptr<ColumnDescriptor>> descriptors;
    bool grouping;
};

}  // namespace tarv
