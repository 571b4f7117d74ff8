// The items of a FROM clause as the parser builds them: single tables, derived tables and joins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sql/plan/nodes/node.h"
#include "sql/plan/object.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

class SQLPTTable;
struct SQLVTReferenceLink;
class SQLVTMultiJoin;

/// One FROM item. Its tables are iterated one at a time (hidden ones, added by a REFERS TO path, may be passed
/// over), its columns occupy a contiguous range of the multi-join's numbering, and it finally becomes a plan node.
class SQLPTTableReference : public SQLVTObject {
public:
    virtual void Dump() const = 0;
    virtual bool IsTable() const { return false; }
    virtual SQLPTTable* AsTable() { return nullptr; }
    virtual bool IsBaseTable() const { return false; }
    /// Starts the iteration of the item's tables; hidden ones are passed over when `skip_hidden`.
    virtual void FirstTable(bool skip_hidden) = 0;
    virtual bool AtEndOfTables() const = 0;
    virtual void NextTable() = 0;
    virtual SQLPTTable* CurrentTable() = 0;
    virtual std::string CurrentTableName() const = 0;
    virtual int32_t GetPosition() const = 0;
    /// A table of the item whose name repeats one of its other tables; null when there is none.
    virtual SQLPTTable* GetDuplicate() = 0;
    /// The item's columns start at `first`; answers the first column after them.
    virtual int32_t AssignColumns(int32_t first) = 0;
    virtual int32_t GetFirstColumn() const = 0;
    /// The item's plan node with its names mapped; the item pushes its scope level and hands the node over.
    virtual SQLVTNodePtr AnalyzeCompnrJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                           const SQLWhereUsedHook* hook) = 0;

    /// The first table of the item, hidden ones passed over, whose name one of the tables of `other` that are not
    /// hidden has too; null when there is none.
    SQLPTTable* FindCommonName(SQLPTTableReference& other);
    /// The first table of the item, hidden ones passed over, whose name the multi-join holds already; null when
    /// there is none.
    SQLPTTable* FindNameInMultiJoin(SQLVTMultiJoin& multijoin);
    /// 1 when a table of the item that is not hidden goes by `name` (its alias, else its table's name), else 0.
    /// Case counts.
    int32_t HasTableName(const std::string& name);
    /// Marks every base table of the item, hidden ones included, FOR UPDATE.
    void SetForUpdate();
};

using SQLPTTableReferencePtr = std::unique_ptr<SQLPTTableReference>;

/// A FROM item that is not a join: a base table (a table node with its alias) or a derived table (the plan of a
/// subquery with its correlation name). During a REFERS TO conversion it also carries the table's link, unref mode
/// and clear-unreferenced key.
class SQLPTTable : public SQLPTTableReference {
public:
    /// The unref modes of a table reached through REFERS TO.
    enum UnrefMode : int32_t { kUnrefNone = 0, kUnrefSkip = 1, kUnrefClear = 2, kUnrefClearUnref = 3, kUnrefSet = 4 };

    /// A base table; `hidden` for one that a REFERS TO path added.
    SQLPTTable(std::unique_ptr<SQLVTTable> table, bool hidden);
    /// A derived table.
    SQLPTTable(SQLVTNodePtr plan, std::string correlation_name);
    ~SQLPTTable() override;

    /// "PTTable(", "IsHidden: " for a base table, "Correlation name: ", the node's dump, ")".
    void Dump() const override;
    bool IsTable() const override { return true; }
    SQLPTTable* AsTable() override { return this; }
    bool IsBaseTable() const override { return is_base_table; }
    void FirstTable(bool skip_hidden) override { done = hidden && skip_hidden; }
    bool AtEndOfTables() const override { return done; }
    void NextTable() override { done = true; }
    SQLPTTable* CurrentTable() override { return this; }
    std::string CurrentTableName() const override { return GetName(); }
    int32_t GetPosition() const override { return node->lineNumber; }
    SQLPTTable* GetDuplicate() override { return nullptr; }
    int32_t AssignColumns(int32_t first) override;
    int32_t GetFirstColumn() const override { return first_column; }
    /// A base table becomes its table wrapped in a multi-company union; a derived table maps its plan (without
    /// the top-level, clear-unreferenced and indexed-names bits) and puts a derived-table level around the level
    /// that the plan pushed.
    SQLVTNodePtr AnalyzeCompnrJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                   const SQLWhereUsedHook* hook) override;

    /// The alias or table name of a base table; the correlation name of a derived table.
    std::string GetName() const;
    /// The dictionary name of a base table; empty for a derived table.
    std::string GetTableName() const;
    /// The node, also after it was handed over.
    SQLVTNode* GetNode() const { return node; }
    /// The base table's node; null for a derived table.
    SQLVTTable* GetBaseTable() const;
    /// Hands the node over; the item no longer owns it.
    SQLVTNodePtr ReleaseNode() { return std::move(owned_node); }
    void SetTableForUpdate();
    bool IsForUpdate() const;
    void SetPosition(int32_t line) { node->lineNumber = line; }
    bool IsHidden() const { return hidden; }

    SQLVTReferenceLink* link = nullptr;
    int32_t unref_mode = kUnrefNone;
    SQLVTClearUnrefKeyRef clear_unref_key;

private:
    bool hidden = false;
    bool is_base_table;
    SQLVTNodePtr owned_node;
    SQLVTNode* node;
    std::string correlation_name;
    int32_t first_column = 0;
    bool done = false;
};

}  // namespace tarv
