// The plan node of every FROM clause while the statement is built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/table_reference.h"

namespace tarv {

class SQLVTSCRefers;

/// One resolved REFERS TO reference: the referencing table (-1 when the operand is all constants), the referred
/// table, both as indexes of the multi-join's tables, and the equality that joins them.
struct SQLVTReferenceLink {
    int32_t from_table = -1;
    int32_t to_table = -1;
    SQLVTSCSearchCondPtr condition;

    bool IsConstantReference() const { return from_table == -1; }
};
using SQLVTReferenceLinkList = std::vector<std::unique_ptr<SQLVTReferenceLink>>;

/// Collects the FROM items and the REFERS TO predicates of the WHERE clause, answers the parser's lookups, and at
/// name mapping replaces itself by a tree of joins over the tables, each wrapped in a multi-company union. It never
/// creates a row source.
class SQLVTMultiJoin : public SQLVTNode {
public:
    SQLVTMultiJoin();
    ~SQLVTMultiJoin() override;

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext&) const override { return nullptr; }
    ColumnDescriptor* GetColumnDescriptor(int32_t) override { return nullptr; }
    int32_t GetNumCols() const override { return 0; }
    /// Set by SetForUpdate, or by any base table of any item.
    bool IsForUpdate() const override;
    void Dump() const override;
    /// The join tree that takes the multi-join's place; with REFERS TO predicates, their resolution.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override {}
    void CheckArrayUse() override {}
    /// Each hint goes to the first visible base table of its name (42I04 when none); a table's refusal is raised
    /// again at the hint's line.
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override;

    // The iteration over the tables of all items, one at a time.
    void FirstTable();
    void FirstVisibleTable();
    void NextTable();
    bool AtEndOfTables() const { return position >= static_cast<int32_t>(tables.size()); }
    SQLPTTable* CurrentTable() { return tables[static_cast<size_t>(position)]->CurrentTable(); }

    /// Adds a FROM item and answers its index; with `check`, a base table repeated under the same name is deleted
    /// and -1 answered.
    int32_t AddTable(SQLPTTableReferencePtr item, bool check);
    /// Whether a visible table has this name; the iteration then stands on it.
    bool FindTableByName(std::string_view name);
    void SetForUpdate();
    /// The first table whose name repeats one of an earlier item, or one that a join found within itself; null
    /// when every name is unique.
    SQLPTTable* GetDuplicate() const { return duplicate; }
    bool HasReferences() const { return has_references && !references.empty(); }
    /// The REFERS TO predicates of the WHERE clause; the parser may also fill the array itself.
    void SetReferences(pSQLVTSCSearchCondList predicates);
    pSQLVTSCSearchCondList& GetReferences() { return references; }
    /// A WHERE clause gives the multi-join an empty array of references, which the dump then shows.
    void StartReferences() { has_references = true; }
    int32_t GetNumTables() const { return static_cast<int32_t>(tables.size()); }
    SQLPTTableReference& GetTableReference(int32_t index) { return *tables.at(static_cast<size_t>(index)); }

    /// Pushes one table scope level over every table (hidden ones only with `all_tables`), each with the null kind
    /// of its unref mode when `unref` is set.
    void PushScopeLevel(SQLVTScopeStack& scopes, bool all_tables, bool unref);

private:
    void Start(bool skip_hidden);
    void Settle();
    SQLVTNodePtr BuildCrossJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                const SQLWhereUsedHook* hook);
    void ReportUse(const SQLWhereUsedHook* hook);

    // The resolution of the REFERS TO predicates into a join tree in reference order.
    SQLVTNodePtr BuildReferenceJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                    const SQLWhereUsedHook* hook);
    void ResolveReferences(SQLVTReferenceLinkList& links, SQLVTSCSearchCondPtr& filter, SQLVTScopeStack& scopes,
                           SQLVTreeData& data, bool unref, const SQLWhereUsedHook* hook);
    void ResolveReference(SQLVTSCRefers& predicate, int32_t& key_counter, SQLVTReferenceLinkList& links,
                          SQLVTSCSearchCondPtr& filter, SQLVTScopeStack& scopes, SQLVTreeData& data, bool unref,
                          const SQLWhereUsedHook* hook);
    int32_t OperandTable(SQLVTSCRowValueConstr& operand);
    void ReferenceSource(int32_t from_table, SQLVTSCRowValueConstr& operand, const SQLVTSCIdentifier* clause,
                         std::optional<std::string>& table_name, std::optional<std::string>& column_name);
    int32_t FindVisibleTableIndex(std::string_view name);
    int32_t TableOfColumn(int32_t column);
    SQLPTTable& TableAt(int32_t index);

    std::vector<SQLPTTableReferencePtr> tables;
    int32_t column_count = 0;
    pSQLVTSCSearchCondList references;
    bool has_references = false;
    bool for_update = false;
    SQLPTTable* duplicate = nullptr;
    int32_t position = 0;
    bool skip_hidden = false;
};

}  // namespace tarv
