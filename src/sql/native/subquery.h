// The unit that the native query builders grow and the driver's native fetch owns and prints: a complete native query,
// or while there is none the select items and FROM list of a simple one; the descriptions of its result columns; and
// an optional ORDER BY.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/tree_lists.h"
#include "sql/native/dictionary.h"
#include "sql/native/queries.h"

namespace tarv {

class SQLDatabaseInstance;
class SQLRSNatScopeStack;

/// Open, the object has a FROM list and no query, and its items refer to the FROM tables; closed, it has a query and
/// no FROM list, and its items describe the query's output columns. The builders below grow it bottom-up as the
/// operators of a row-source tree are applied to it; each leaves a scope stack it is given as it found it. A builder
/// that answers 0 has refused, and the operator stays in the engine; where it changed the object before refusing, the
/// object still computes the same rows.
class SQLRSNatSubquery {
public:
    /// Reads every column of one table: `name` is its DBMS name, and the schema lists its columns with their
    /// dictionary entries. Only a driver has a dictionary to build from.
    SQLRSNatSubquery(std::string name, SQLNatTableSourcePtr schema);
    /// A copy of an object that has no query yet: the same tables and items, copies of the descriptors, no ORDER BY.
    SQLRSNatSubquery(const SQLRSNatSubquery& other);
    SQLRSNatSubquery& operator=(const SQLRSNatSubquery&) = delete;
    /// A copy of an object in either shape, with its query and ORDER BY, that the builders may grow apart from this
    /// one: its select items and its query are its own.
    std::unique_ptr<SQLRSNatSubquery> CopyWhole() const;

    const SQLRSNatQueryPtr& GetQuery() const { return query_; }
    /// Makes the object a complete query; its FROM list goes.
    void SetQuery(SQLRSNatQueryPtr query);
    /// Physical positions: the 1-based position of a DBMS column in the printed select list.
    const std::optional<SQLSortSpecList>& GetOrderBy() const { return orderBy_; }
    void SetOrderByPositions(std::optional<SQLSortSpecList> order_by) { orderBy_ = std::move(order_by); }
    SQLRSNatSelectList& GetSelectList() { return selectList_; }
    const SQLRSNatSelectList& GetSelectList() const { return selectList_; }
    std::vector<ColumnDescriptor>& GetColumnDescriptors() { return descriptors_; }
    const std::vector<ColumnDescriptor>& GetColumnDescriptors() const { return descriptors_; }
    /// Empty once there is a query.
    SQLRSNatTableList& GetFromList() { return from_; }
    const SQLRSNatTableList& GetFromList() const { return from_; }

    /// Closes an open object into a query specification over its FROM list; wraps a closed one's query into a
    /// derived table whose columns are named "c000", "c001", ..., and selects them.
    void createNatQuery();
    /// Folds a FROM list of several tables into one left-deep chain of inner joins without condition.
    void createNatCrossJoin();

    /// Filter: moves into the query the conjuncts of `condition` that translate (and, with an instance, operate on
    /// that database instance alone). `native` receives the translated conjuncts and `rest` the others, each null,
    /// one conjunct, or a new AND; the caller uses them in place of `condition`. The object ends closed, unless it
    /// is a union that no derived table may hold: then nothing changes and `rest` is the whole condition.
    void createNatSearchCondForInstance(SQLSearchCondPtr condition, SQLSearchCondPtr& native, SQLSearchCondPtr& rest,
                                        SQLRSNatScopeStack* scopes, const SQLDatabaseInstance* instance);
    /// Projection: the expressions become the select list, DISTINCT when `distinct` is 1. 1 done; 0 refused, with
    /// `distinct` set to 0 and the select list and descriptors unchanged. An object with an ORDER BY refuses.
    int32_t createNatProjectionForInstance(const SQLRSSCValueExprRefPtrList& projection, int32_t& distinct,
                                           SQLRSNatScopeStack* scopes, const SQLDatabaseInstance* instance);
    /// Keeps the output columns whose flag is non-zero, and moves the ORDER BY to their new positions. Requires a
    /// closed object; 0, unchanged, for a query that removes duplicates or when the ORDER BY reads a dropped column.
    int32_t PruneColumns(const std::vector<int32_t>& keep);
    /// Grouping: GROUP BY the group columns, selecting the group specifications. 1 done, 0 refused; an object with an
    /// ORDER BY refuses.
    int32_t createNatQuerySpec(const SQLRSGroupColList& columns, const SQLRSGroupSpecList& specs);
    /// ORDER BY the sort keys, whose columns are select-list positions; always 1.
    int32_t SetOrderBy(const SQLSortSpecList& keys);
    /// Join: this object becomes the join of itself (left) and `right` (type 0 inner, 1 left, 2 right, 3 full outer)
    /// on `condition` over the left's columns and then the right's; null for none. `right` gives up its tables or
    /// its query, and the caller drops it either way. 1 done, 0 refused.
    int32_t createNatJoinedTable(int32_t type, SQLRSNatSubquery& right, const SQLRSSCSearchCond* condition,
                                 SQLRSNatScopeStack* scopes);
    /// Constant left outer join: the database's one-row table LEFT JOIN this object's rows ON `condition` (null: ON
    /// 1 = 1). Always 1;
    /// a condition without native form raises SQLExUnsupported, after which the object must be dropped.
    int32_t createNatTableRef(const SQLRSSCSearchCond* condition, SQLRSNatScopeStack* scopes);
    /// Union: this object becomes this UNION [ALL] `right`, which the caller drops. 1 done, 0 refused unchanged.
    int32_t createNatQueryExpr(int32_t all, SQLRSNatSubquery& right);

    /// Narrows the first table of the FROM list to the languages that the simplified tree reads; for an object that
    /// reads one base table.
    void SimplifyTree(const SQLNatLanguageUsage& usage);
    /// The statement's text; its parameter markers are entered in the context in the order of binding.
    void Print(Printer& printer, SQLRSNatPrintContext& context) const;
    /// The text of the statement, and its parameters in `context`.
    std::string ToString(SQLRSNatPrintContext& context) const;

private:
    /// The object as one table of a join: its FROM table, folded into cross joins, or its query as a derived table;
    /// the items from `first` on in `items`, which stand for this object's columns, then refer to that table.
    SQLRSNatTablePtr TakeAsTable(size_t first, SQLRSNatSelectList& items);
    SQLRSNatValueExprPtr MakeColumnExpression(const SQLRSNatTableName& table, const SQLNatTableSource& schema,
                                              const SQLNatDBSColumn& entry, ColumnDescriptor descriptor) const;

    SQLRSNatQueryPtr query_;
    std::optional<SQLSortSpecList> orderBy_;
    SQLRSNatSelectList selectList_;
    std::vector<ColumnDescriptor> descriptors_;
    SQLRSNatTableList from_;
};

}  // namespace tarv
