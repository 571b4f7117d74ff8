// The plan node of an ORDER BY clause.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sql/exec/tree_lists.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

class SQLParameter;

/// One ORDER BY item: a column name or a column number (from 1) as written; after name mapping, the position of
/// the child's output column (from 0), with the statement's language parameter for a multi-language column.
class SQLVTSortSpec : public SQLVTObject {
public:
    enum Direction : int32_t { kAscending = 0, kDescending = 1 };

    SQLVTSortSpec(SQLVTIdentifierName column, int32_t direction);
    SQLVTSortSpec(int32_t number, int32_t direction, SQLParameter* language);

    const std::optional<SQLVTIdentifierName>& GetColumn() const { return column; }
    int32_t GetNumber() const { return number; }
    SQLParameter* GetLanguage() const { return language; }
    int32_t GetDirection() const { return direction; }

    /// The key of the sort operator: the position, the language parameter's current value or -1, the direction.
    SQLSortSpec GetKey() const;
    /// "SortSpec(", the name or the number (with ", language: " and the parameter), ", DESCENDING)" or
    /// ", ASCENDING)".
    void Dump() const;

private:
    std::optional<SQLVTIdentifierName> column;
    int32_t number = 0;
    SQLParameter* language = nullptr;  // the tree data's
    int32_t direction;
};

/// The ORDER BY items as written, and the kind of the RETRY clause (0 for none).
class SQLVTSortSpecList : public SQLVTObject {
public:
    void Add(std::unique_ptr<SQLVTSortSpec> spec) { specs.push_back(std::move(spec)); }
    void SetRetryKind(int32_t kind) { retry_kind = kind; }
    int32_t GetRetryKind() const { return retry_kind; }
    const std::vector<std::unique_ptr<SQLVTSortSpec>>& GetSpecs() const { return specs; }

private:
    std::vector<std::unique_ptr<SQLVTSortSpec>> specs;
    int32_t retry_kind = 0;
};

/// Orders the rows of its child, as a rule the projection of the select list.
class SQLVTSort : public SQLVTNode {
public:
    SQLVTSort(SQLVTNodePtr child, std::unique_ptr<SQLVTSortSpecList> specs);
    ~SQLVTSort() override;

    SQLVTNode& GetChild() { return *child; }
    /// The resolved keys; none before name mapping.
    const std::optional<std::vector<SQLVTSortSpec>>& GetSortKeys() const { return sort_keys; }

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    int32_t GetNumCols() const override { return child->GetNumCols(); }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    /// Resolves the items against the child's output level: 42I23 for a name not selected, 42I22 for a number out
    /// of range, 42I94 for a BLOB column; a RETRY clause (42I83 over a grouped query) builds the retry keys and
    /// has the child insert the retry filter.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override { child->CheckTypes(); }
    /// 42I47 for a key on an array column.
    void CheckArrayUse() override;
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }

private:
    struct Resolution;
    void AddKey(Resolution& resolution, int32_t position, const ColumnDescriptor& descriptor, int32_t direction);

    SQLVTNodePtr child;
    std::unique_ptr<SQLVTSortSpecList> sort_specs;
    std::optional<std::vector<SQLVTSortSpec>> sort_keys;
};

}  // namespace tarv
