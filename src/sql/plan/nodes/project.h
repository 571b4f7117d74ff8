// The plan node of a SELECT list.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/parse/retry_specs.h"

namespace tarv {

/// One output column of a projection: a value expression, or a column of the child passed through.
struct SQLVTProjectItem {
    enum Kind : int32_t { kExpression = 0, kChildColumn = 1 };

    Kind kind = kExpression;
    /// The child's output column, for kChildColumn.
    int32_t column = 0;
    /// The expression, for kExpression.
    SQLVTSCValueExprPtr expression;
};

/// Defines a query's output columns over the node that produces the rows of its FROM clause. The parser gives it
/// the select list as written; name mapping turns the list into one item per output column, with descriptors of
/// the projection's own for the columns that are not a child's column passed through under its own description.
class SQLVTProject : public SQLVTNode {
public:
    SQLVTProject(SQLVTNodePtr child, std::unique_ptr<SQLVTSelectList> select_list, int32_t distinct);
    ~SQLVTProject() override;

    SQLVTNode& GetChild() { return *child; }
    const std::vector<SQLVTProjectItem>& GetItems() const { return items; }
    int32_t IsDistinct() const { return distinct; }

    /// Gives every retry key the column it compares (42I75 for a key that sorts by a computed value) and builds
    /// the retry condition; the retry filter node that would carry it is not built yet: SQLExUnsupported.
    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    /// The rows beyond the retry point in the order of the keys from `from` on: per key a strict comparison with
    /// its retry parameter in its direction, or its equality ANDed with the condition of the keys after it; the
    /// last key's comparison includes equality under retry kind 2. The keys' columns must have been set.
    SQLVTSCSearchCondPtr BuildRetryCondition(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs,
                                             std::list<SQLRetrySpec>::iterator from);
    /// `key`'s column (through the statement language when multi-language) `op` its retry parameter.
    SQLVTSCSearchCondPtr BuildRetryComparison(SQLVTreeData& data, const SQLRetrySpec& key, int32_t op);
    /// An SQLRSProject over the child's row source: the items' evaluable expressions, or references to the child's
    /// columns.
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    /// The projection's own descriptor of `column`, else the child's descriptor of the column it passes through.
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    int32_t GetNumCols() const override { return static_cast<int32_t>(items.size()); }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    /// Each expression's checks, then its cast to its column's type; then the child's.
    void CheckTypes() override;
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }
    bool IsGroupByQuery() const override { return child->IsGroupByQuery(); }

    /// Appends an output column with its own descriptor or none; answers the number of items. A hidden column
    /// (kChildColumn without descriptor entry) is appended with `has_descriptor_entry` false.
    int32_t AddItem(SQLVTProjectItem item, std::unique_ptr<ColumnDescriptor> descriptor,
                    bool has_descriptor_entry = true);

private:
    struct Mapping;

    SQLVTNodePtr child;
    std::unique_ptr<SQLVTSelectList> select_list;
    int32_t distinct;
    std::vector<SQLVTProjectItem> items;
    /// Parallel to `items` but for hidden columns; null where a child's column passes through as it is described.
    std::vector<std::unique_ptr<ColumnDescriptor>> descriptors;
};

}  // namespace tarv
