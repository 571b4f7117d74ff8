// Native queries: a query specification (SELECT ... FROM ... WHERE ... GROUP BY ... HAVING) or the union of two
// queries. The builders ask a query about its shape and change it through these operations; ORDER BY belongs to the
// subquery object (subquery.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sql/exec/tree_lists.h"
#include "sql/native/printing.h"
#include "sql/native/search_conds.h"
#include "sql/native/tables.h"
#include "sql/native/value_expr.h"

namespace tarv {

/// A grouping item of the row-source tree, as GroupUsesSubqueryItems reads it: kind 1 items are computed from the
/// select list.
struct SQLNatGroupingItem {
    SQLRSSCValueExprRefPtr expression;
    int32_t kind = 0;
};
using SQLNatGroupingItemList = std::vector<SQLNatGroupingItem>;

/// The copies of the select items of a statement that is copied: a query and the subquery object around it hold the
/// same items, and their copies hold the same copies.
using SQLNatItemCopies = std::unordered_map<const SQLRSNatValueExprAlias*, SQLRSNatValueExprAliasPtr>;

/// The copy of `item`, made at its first request.
SQLRSNatValueExprAliasPtr sql_nat_item_copy(const SQLRSNatValueExprAliasPtr& item, SQLNatItemCopies& copies);

class SQLRSNatQuery {
public:
    virtual ~SQLRSNatQuery() = default;

    /// A query that the builders' later changes to either leave the other without: its own select lists and items,
    /// and the same tables, conditions and expressions, which no builder changes once they stand in a query.
    virtual SQLRSNatQueryPtr Copy(SQLNatItemCopies& items) const = 0;

    virtual bool IsQueryExpr() const { return false; }
    virtual bool IsQuerySpec() const { return false; }
    virtual bool IsDistinct() const = 0;
    /// A GROUP BY list is present, even an empty one.
    virtual bool HasGroupBy() const { return false; }
    virtual bool HasEmptyGroupBy() const { return false; }
    /// Whether every select item at the positions (from 0) is a column reference of this query block.
    virtual bool SelectsLocalColumnRefs(const std::vector<int32_t>& positions) const;
    virtual bool GroupUsesSubqueryItems(const SQLNatGroupingItemList& items) const;
    /// Answers whether the select list was taken.
    virtual bool SetSelectList(SQLRSNatSelectListPtr select_list);
    /// One keep flag per select item; the items whose flag is 0 go.
    virtual void RemoveColumns(const std::vector<int32_t>& keep);
    /// One name per select item.
    virtual void SetColumnAliases(const std::vector<SQLNatName>& names) = 0;
    /// A query that takes no condition leaves itself unchanged.
    virtual void AddSearchCond(SQLRSNatSearchCondPtr condition);
    /// Answers whether the grouping was taken.
    virtual bool SetGroupBy(SQLRSNatValueExprList group_by, SQLRSNatSelectListPtr select_list);
    virtual void Print(Printer& printer, SQLRSNatPrintContext& context) const;
};

class SQLRSNatQuerySpec : public SQLRSNatQuery {
public:
    /// Not distinct, with every part empty; the builder fills them.
    SQLRSNatQuerySpec() = default;

    void SetDistinct(bool distinct) { distinct_ = distinct; }
    const SQLRSNatSelectListPtr& GetSelectList() const { return selectList_; }
    SQLRSNatTableList& GetFromList() { return from_; }
    const SQLRSNatTableList& GetFromList() const { return from_; }
    const SQLRSNatSearchCondPtr& GetWhere() const { return where_; }
    const SQLRSNatSearchCondPtr& GetHaving() const { return having_; }
    const std::optional<SQLRSNatValueExprList>& GetGroupBy() const { return groupBy_; }

    SQLRSNatQueryPtr Copy(SQLNatItemCopies& items) const override;
    bool IsQuerySpec() const override { return true; }
    bool IsDistinct() const override { return distinct_; }
    bool HasGroupBy() const override { return groupBy_.has_value(); }
    bool HasEmptyGroupBy() const override { return groupBy_.has_value() && groupBy_->empty(); }
    bool SelectsLocalColumnRefs(const std::vector<int32_t>& positions) const override;
    bool GroupUsesSubqueryItems(const SQLNatGroupingItemList& items) const override;
    bool SetSelectList(SQLRSNatSelectListPtr select_list) override;
    void RemoveColumns(const std::vector<int32_t>& keep) override;
    void SetColumnAliases(const std::vector<SQLNatName>& names) override;
    /// To HAVING once the query is grouped, else to WHERE; a second condition is ANDed after the first.
    void AddSearchCond(SQLRSNatSearchCondPtr condition) override;
    bool SetGroupBy(SQLRSNatValueExprList group_by, SQLRSNatSelectListPtr select_list) override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    bool distinct_ = false;
    SQLRSNatSelectListPtr selectList_;
    SQLRSNatTableList from_;
    SQLRSNatSearchCondPtr where_;
    std::optional<SQLRSNatValueExprList> groupBy_;
    SQLRSNatSearchCondPtr having_;
};

enum SQLNatUnionKind : int32_t { kNatUnion = 0, kNatUnionAll = 1 };

/// left UNION [ALL] right. A right query that is itself a union is printed as a derived table, so that the text keeps
/// the tree's grouping: A UNION ALL (B UNION C) would otherwise run as (A UNION ALL B) UNION C.
class SQLRSNatQueryExpr : public SQLRSNatQuery {
public:
    SQLRSNatQueryExpr(int32_t kind, SQLRSNatQueryPtr left, SQLRSNatQueryPtr right);

    int32_t GetKind() const { return kind_; }
    const SQLRSNatQueryPtr& GetLeft() const { return left_; }
    const SQLRSNatQueryPtr& GetRight() const { return right_; }

    SQLRSNatQueryPtr Copy(SQLNatItemCopies& items) const override;
    bool IsQueryExpr() const override { return true; }
    bool IsDistinct() const override { return left_->IsDistinct() || right_->IsDistinct(); }
    void RemoveColumns(const std::vector<int32_t>& keep) override;
    void SetColumnAliases(const std::vector<SQLNatName>& names) override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int32_t kind_;
    SQLRSNatQueryPtr left_;
    SQLRSNatQueryPtr right_;
    /// SELECT * FROM (right) dN, standing in for a right query that is a union.
    std::shared_ptr<SQLRSNatDerivedTable> nestedRight_;
};

/// The select-list printing of a query specification, which splits items of several DBMS columns into their columns.
void sql_nat_print_select_list(const SQLRSNatSelectList& items, Printer& printer, SQLRSNatPrintContext& context);
/// The FROM tables separated by ",".
void sql_nat_print_from_list(const SQLRSNatTableList& tables, Printer& printer, SQLRSNatPrintContext& context);

}  // namespace tarv
