// A filter as WHERE or HAVING conditions, a projection as the select list, and the pruning of output columns.
#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/native/builder_support.h"
#include "sql/native/conversion.h"
#include "sql/native/subquery.h"

namespace tarv {
namespace {

/// Null for no conjunct, the conjunct itself for one, a new AND over several.
SQLSearchCondPtr conjunction_of(pSQLRSSCSearchCondList conjuncts) {
    if (conjuncts.empty()) return nullptr;
    if (conjuncts.size() == 1) return std::move(conjuncts.front());
    return std::make_unique<SQLRSSCAnd>(std::move(conjuncts));
}

template <class Node>
void require_instance(Node& node, const SQLDatabaseInstance* instance, const char* reason) {
    // A null instance means that no restriction to one database applies. The check runs on
    // conditions and on projected expressions, and its refusal is caught like a failed
    // translation.
    if (instance == nullptr) return;
    SQLOperatesOnThisDBInstanceVisitor visitor(*instance);
    node.Accept(visitor);
    if (visitor.GetResult() == 0) throw SQLExUnsupported(reason);
}

/// Whether some part of the query removes duplicate rows, which dropping columns would change: a DISTINCT query, or
/// a union without ALL at any depth.
bool removes_duplicates(const SQLRSNatQuery& query) {
    // Both branches of a set operation are searched, so a UNION ALL over a DISTINCT query also
    // counts as removing duplicates.
    if (query.IsDistinct()) return true;
    if (!query.IsQueryExpr()) return false;
    const auto& united = static_cast<const SQLRSNatQueryExpr&>(query);
    return united.GetKind() == kNatUnion || removes_duplicates(*united.GetLeft()) ||
           removes_duplicates(*united.GetRight());
}

}  // namespace

// Splits the condition into conjuncts and adds those that translate to the query. For A AND B AND
// C with B refused, the query gets A AND C, `native` receives the engine's form of A AND C and
// `rest` receives B. Either output is null when it has no conjunct.
void SQLRSNatSubquery::createNatSearchCondForInstance(SQLSearchCondPtr condition, SQLSearchCondPtr& native,
                                                      SQLSearchCondPtr& rest, SQLRSNatScopeStack* scopes,
                                                      const SQLDatabaseInstance* instance) {
    native = nullptr;
    rest = nullptr;
    // The condition has to apply to the united rows, so a union is first wrapped into a derived
    // table. Where the server has no derived tables, the whole condition stays in the engine.
    if (query_ && query_->IsQueryExpr()) {
        if (sql_nat_server_questions().NoDerivedTables() != 0) {
            rest = std::move(condition);
            return;
        }
        createNatQuery();
    }
    // Must follow the closing above, which replaces the select list that column references resolve
    // to. The map is declared outside the try block so that it outlives the scope level using it.
    const SQLNatColumnMap map = sql_nat_column_map(selectList_, query_ && query_->HasGroupBy());
    pSQLRSSCSearchCondList taken;
    pSQLRSSCSearchCondList refused;
    SQLRSNatSearchCondList translated;
    try {
        SQLNatScopeLevel level(scopes, map);
        pSQLRSSCSearchCondList conjuncts;
        SQLRSSCSearchCond::AddToConjunctList(std::move(condition), conjuncts);
        for (SQLSearchCondPtr& conjunct : conjuncts) {
            try {
                // Both calls can refuse, and both run before the conjunct is moved, so the handler
                // still has it whole to put into `refused`.
                require_instance(*conjunct, instance, "search condition part is handled by different driver");
                translated.push_back(sql_nat_create_search_cond(*conjunct, level.Scopes()));
                taken.push_back(std::move(conjunct));
            } catch (const SQLExUnsupported&) {
                refused.push_back(std::move(conjunct));
            }
        }
    } catch (const SQLExUnsupported&) {
        // No level left on the scope stack: the condition stays whole above.
        rest = std::move(condition);
        return;
    }
    // Closing a bare fetch here leaves its select items as they were, so the references already
    // translated against the map stay right.
    if (!query_) createNatQuery();
    if (!translated.empty()) query_->AddSearchCond(std::make_shared<SQLRSNatAnd>(std::move(translated)));
    native = conjunction_of(std::move(taken));
    rest = conjunction_of(std::move(refused));
}

// Replaces the select list with the projection and returns 1, or returns 0 with `distinct` cleared
// when it can't. Unlike a filter it is all or nothing: one refused expression refuses the
// projection.
int32_t SQLRSNatSubquery::createNatProjectionForInstance(const SQLRSSCValueExprRefPtrList& projection,
                                                         int32_t& distinct, SQLRSNatScopeStack* scopes,
                                                         const SQLDatabaseInstance* instance) {
    if (orderBy_ && !orderBy_->empty()) {
        // The ORDER BY names positions of the select list that the projection replaces.
        distinct = 0;
        return 0;
    }
    if (!query_) {
        createNatQuery();
    } else if (query_->IsQueryExpr() || (distinct == 1 && query_->HasGroupBy()) ||
               (distinct == 0 && query_->IsDistinct())) {
        if (sql_nat_server_questions().NoDerivedTables() != 0) {
            distinct = 0;
            return 0;
        }
        createNatQuery();
    }
    const SQLNatColumnMap map = sql_nat_column_map(selectList_, query_ && query_->HasGroupBy());
    // Items are collected aside, so a refusal halfway leaves the current select list and
    // descriptors in use.
    auto items = std::make_shared<SQLRSNatSelectList>();
    try {
        SQLNatScopeLevel level(scopes, map);
        for (const SQLRSSCValueExprRefPtr& expression : projection) {
            require_instance(*expression, instance, "projection element is handled by different driver");
            items->push_back(std::make_shared<SQLRSNatValueExprAlias>(
                nullptr, sql_nat_create_value_expr(*expression, level.Scopes())));
        }
    } catch (const SQLExUnsupported&) {
        distinct = 0;
        return 0;
    }
    if (distinct != 0) {
        if (auto* select = dynamic_cast<SQLRSNatQuerySpec*>(query_.get())) select->SetDistinct(true);
    }
    // Descriptors must stay parallel to the select list, because createNatQuery looks them up by
    // the same index when it wraps the query.
    descriptors_.clear();
    for (const SQLRSSCValueExprRefPtr& expression : projection)
        descriptors_.push_back(expression->GetColumnDescriptor());
    // Copies the list before the pointer is moved into the query; this object and its query each
    // keep a list.
    selectList_ = *items;
    query_->SetSelectList(std::move(items));
    return 1;
}

// Drops the columns whose entry in `keep` is 0 and returns 1, or returns 0 with all columns kept.
// Columns past the end of `keep` stay.
int32_t SQLRSNatSubquery::PruneColumns(const std::vector<int32_t>& keep) {
    if (!query_) createNatQuery();
    if (removes_duplicates(*query_)) return 0;
    const auto kept_item = [&](size_t i) { return i >= keep.size() || keep[i] != 0; };
    if (orderBy_) {
        // The ORDER BY names printed positions: move each to its column's new place; one whose column would go
        // keeps every column, since the order of the rows rests on it.
        std::vector<int32_t> first(1, 1);
        // Both lists hold the 1-based printed position where each item starts, before and after
        // pruning. Items of 1, 3 and 1 columns with the middle one dropped give first = 1, 2, 5, 6
        // and moved = 1, 2, 2, 3.
        std::vector<int32_t> moved(1, 1);
        for (size_t i = 0; i < selectList_.size(); ++i) {
            first.push_back(first.back() + selectList_[i]->NumColumns());
            moved.push_back(moved.back() + (kept_item(i) ? selectList_[i]->NumColumns() : 0));
        }
        // Works on a copy, so a key that forces a refusal leaves the stored ORDER BY untouched.
        SQLSortSpecList order_by = *orderBy_;
        for (SQLSortSpec& key : order_by) {
            // Finds the last item starting at or before the key's position. In the example above,
            // key 5 falls in item 2 and becomes 5 + 2 - 5 = 2, while key 3 falls in the dropped
            // item 1. A position below 1 wraps to a huge index and is refused by the next test, as
            // is one past the end.
            const auto item =
                static_cast<size_t>(std::upper_bound(first.begin(), first.end(), key.column) - first.begin()) - 1;
            if (item >= selectList_.size() || !kept_item(item)) return 0;
            key.column += moved[item] - first[item];
        }
        orderBy_ = std::move(order_by);
    }
    // The query's own list, the select list here and the descriptors must lose the same columns,
    // or later lookups by index would pair the wrong entries.
    query_->RemoveColumns(keep);
    size_t kept = 0;
    for (size_t i = 0; i < selectList_.size(); ++i) {
        if (!kept_item(i)) continue;
        selectList_[kept] = std::move(selectList_[i]);
        descriptors_[kept] = std::move(descriptors_[i]);
        ++kept;
    }
    selectList_.resize(kept);
    descriptors_.resize(kept);
    return 1;
}

}  // namespace tarv
