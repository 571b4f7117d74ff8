/*
 * Implements the two shapes of a native query: a specification, which holds its clauses, and a
 * union, which passes copying, column removal and naming on to both sides. Several base operations
 * refuse or do nothing, so a shape takes only the changes it overrides. Printing walks the tree
 * with one print context, so aliases and parameter markers are numbered across the whole
 * statement. Copy hands one item map down, so items shared in the original stay shared in the
 * copy.
 */
#include "sql/native/queries.h"

#include "sql/exec/expressions/column_ref.h"
#include "sql/native/column_refs.h"

namespace tarv {
namespace {

void print_split_item(const SQLRSNatValueExprAlias& item, Printer& printer, SQLRSNatPrintContext& context) {
    const SQLRSNatValueExpr& expression = *item.GetExpression();
    if (expression.IsArrayColRef()) {
        const auto& array = static_cast<const SQLRSNatArrayColRef&>(expression);
        // Elements count from 1, and the number also becomes the suffix of the output name: an
        // item named C with two columns prints them AS C_1 and AS C_2.
        for (int32_t k = 1; k <= item.NumColumns(); ++k) {
            if (k > 1) printer.Print(",");
            array.GetAlias()->Print(printer, context);
            printer.Print(".");
            printer.Print(array.GetElementName(k)->c_str());
            if (!item.GetName()) continue;
            printer.Print(" AS ");
            printer.Print((*item.GetName() + "_" + std::to_string(k)).c_str());
        }
        return;
    }
    if (expression.IsMLFColRef()) {
        static_cast<const SQLRSNatMLFColRef&>(expression).PrintAllLanguages(printer, context, item.GetName());
        return;
    }
    expression.Print(printer, context);
}

}  // namespace

void sql_nat_print_select_list(const SQLRSNatSelectList& items, Printer& printer, SQLRSNatPrintContext& context) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) printer.Print(",");
        if (items[i]->NumColumns() == 1) {
            items[i]->Print(printer, context);
        } else {
            print_split_item(*items[i], printer, context);
        }
    }
}

void sql_nat_print_from_list(const SQLRSNatTableList& tables, Printer& printer, SQLRSNatPrintContext& context) {
    for (size_t i = 0; i < tables.size(); ++i) {
        if (i > 0) printer.Print(",");
        tables[i]->Print(printer, context);
    }
}

SQLRSNatValueExprAliasPtr sql_nat_item_copy(const SQLRSNatValueExprAliasPtr& item, SQLNatItemCopies& copies) {
    // A new entry starts as a null pointer and is filled at once; a later request for the same
    // item finds it and returns the same copy. The expression is shared, not copied.
    const auto [entry, added] = copies.try_emplace(item.get());
    if (added) entry->second = std::make_shared<SQLRSNatValueExprAlias>(item->GetName(), item->GetExpression());
    return entry->second;
}

// A union keeps this false, as it keeps the false of SetSelectList and SetGroupBy, so a caller has
// to check those answers before relying on the change.
bool SQLRSNatQuery::SelectsLocalColumnRefs(const std::vector<int32_t>&) const {
    return false;
}
bool SQLRSNatQuery::GroupUsesSubqueryItems(const SQLNatGroupingItemList&) const {
    return false;
}
bool SQLRSNatQuery::SetSelectList(SQLRSNatSelectListPtr) {
    return false;
}
void SQLRSNatQuery::RemoveColumns(const std::vector<int32_t>&) {}
void SQLRSNatQuery::AddSearchCond(SQLRSNatSearchCondPtr) {}
bool SQLRSNatQuery::SetGroupBy(SQLRSNatValueExprList, SQLRSNatSelectListPtr) {
    return false;
}
void SQLRSNatQuery::Print(Printer&, SQLRSNatPrintContext&) const {}

SQLRSNatQueryPtr SQLRSNatQuerySpec::Copy(SQLNatItemCopies& items) const {
    // The copy constructor shares the select list by pointer, so the list is rebuilt below from
    // copied items; otherwise renaming or removing columns in one query would change the other.
    auto copy = std::make_shared<SQLRSNatQuerySpec>(*this);
    if (selectList_) {
        auto list = std::make_shared<SQLRSNatSelectList>();
        for (const SQLRSNatValueExprAliasPtr& item : *selectList_) list->push_back(sql_nat_item_copy(item, items));
        copy->selectList_ = std::move(list);
    }
    return copy;
}

bool SQLRSNatQuerySpec::SelectsLocalColumnRefs(const std::vector<int32_t>& positions) const {
    std::vector<bool> marked(selectList_ ? selectList_->size() : 0);
    for (const int32_t position : positions) {
        // Positions outside the select list are ignored and repeated ones count once; with nothing
        // marked the answer is true.
        if (position >= 0 && static_cast<size_t>(position) < marked.size())
            marked[static_cast<size_t>(position)] = true;
    }
    for (size_t i = 0; i < marked.size(); ++i) {
        if (!marked[i]) continue;
        const SQLRSNatValueExpr& expression = *(*selectList_)[i]->GetExpression();
        if (!expression.IsColumnRef() || expression.IsOuterColumnRef()) return false;
    }
    return true;
}

bool SQLRSNatQuerySpec::GroupUsesSubqueryItems(const SQLNatGroupingItemList& items) const {
    std::vector<bool> marked(selectList_ ? selectList_->size() : 0);
    for (const SQLNatGroupingItem& item : items) {
        if (item.kind != 1 || !item.expression) continue;
        pSQLRSSCColumnRefList references;
        item.expression->GetColumnRefs(0, kLocalColumnRefs, references);
        for (const SQLRSSCColumnRef* reference : references) {
            const int32_t column = reference->GetColumnId();
            if (column >= 0 && static_cast<size_t>(column) < marked.size()) marked[static_cast<size_t>(column)] = true;
        }
    }
    for (size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] && (*selectList_)[i]->GetExpression()->ContainsScalarSubquery()) return true;
    }
    return false;
}

bool SQLRSNatQuerySpec::SetSelectList(SQLRSNatSelectListPtr select_list) {
    selectList_ = std::move(select_list);
    return true;
}

void SQLRSNatQuerySpec::RemoveColumns(const std::vector<int32_t>& keep) {
    if (!selectList_) return;
    SQLRSNatSelectList kept;
    for (size_t i = 0; i < selectList_->size(); ++i) {
        // An item without a flag stays: flags {1, 0} over a, b, c leave a and c. The result then
        // replaces the contents of the same list object, so other holders of the list see it.
        if (i >= keep.size() || keep[i] != 0) kept.push_back((*selectList_)[i]);
    }
    *selectList_ = std::move(kept);
}

void SQLRSNatQuerySpec::SetColumnAliases(const std::vector<SQLNatName>& names) {
    if (!selectList_) return;
    for (size_t i = 0; i < selectList_->size() && i < names.size(); ++i) (*selectList_)[i]->SetName(names[i]);
}

void SQLRSNatQuerySpec::AddSearchCond(SQLRSNatSearchCondPtr condition) {
    // The mere presence of a grouping decides, even an empty one, so a condition meant for WHERE
    // has to be added before SetGroupBy.
    SQLRSNatSearchCondPtr& target = groupBy_ ? having_ : where_;
    if (!target) {
        target = std::move(condition);
        return;
    }
    // A new AND is built because a copy of this query may share the old condition. A third
    // condition nests as ((a, b), c) and still prints a AND b AND c, since AND writes no
    // parentheses.
    target = std::make_shared<SQLRSNatAnd>(SQLRSNatSearchCondList{target, std::move(condition)});
}

bool SQLRSNatQuerySpec::SetGroupBy(SQLRSNatValueExprList group_by, SQLRSNatSelectListPtr select_list) {
    selectList_ = std::move(select_list);
    groupBy_ = std::move(group_by);
    return true;
}

void SQLRSNatQuerySpec::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print(distinct_ ? "SELECT DISTINCT " : "SELECT ");
    if (selectList_) sql_nat_print_select_list(*selectList_, printer, context);
    printer.Print(" FROM ");
    sql_nat_print_from_list(from_, printer, context);
    if (where_) {
        printer.Print(" WHERE ");
        where_->Print(printer, context);
    }
    // An empty grouping prints no clause, though it still sends later conditions to HAVING.
    if (groupBy_ && !groupBy_->empty()) {
        printer.Print(" GROUP BY ");
        sql_nat_print_list(*groupBy_, ",", printer, context);
    }
    if (having_) {
        printer.Print(" HAVING ");
        having_->Print(printer, context);
    }
}

SQLRSNatQueryExpr::SQLRSNatQueryExpr(int32_t kind, SQLRSNatQueryPtr left, SQLRSNatQueryPtr right)
    : kind_(kind), left_(std::move(left)), right_(std::move(right)) {
    // The member is tested because the parameter has already been moved from; it must not be null.
    if (right_->IsQueryExpr()) nestedRight_ = std::make_shared<SQLRSNatDerivedTable>(right_);
}

SQLRSNatQueryPtr SQLRSNatQueryExpr::Copy(SQLNatItemCopies& items) const {
    return std::make_shared<SQLRSNatQueryExpr>(kind_, left_->Copy(items), right_->Copy(items));
}

void SQLRSNatQueryExpr::RemoveColumns(const std::vector<int32_t>& keep) {
    left_->RemoveColumns(keep);
    right_->RemoveColumns(keep);
}

void SQLRSNatQueryExpr::SetColumnAliases(const std::vector<SQLNatName>& names) {
    left_->SetColumnAliases(names);
    right_->SetColumnAliases(names);
}

void SQLRSNatQueryExpr::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    // The left side needs no wrapping even when it is a union, since the text groups from the left
    // anyway.
    left_->Print(printer, context);
    printer.Print(kind_ == kNatUnionAll ? " UNION ALL " : " UNION ");
    if (!nestedRight_) return right_->Print(printer, context);
    printer.Print("SELECT * FROM ");
    nestedRight_->Print(printer, context);
}

}  // namespace tarv
