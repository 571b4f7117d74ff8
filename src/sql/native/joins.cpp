// Joins of two subqueries, the constant left outer join with the database's one-row table, and unions.
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/native/builder_support.h"
#include "sql/native/conversion.h"
#include "sql/native/statement_factory.h"
#include "sql/native/subquery.h"

namespace tarv {
namespace {

/// ON 1 = 1, for a join that has no condition of its own.
SQLRSNatSearchCondPtr always_true() {
    // One constant node serves both sides, as the lists hold shared pointers.
    auto one = std::make_shared<SQLRSNatIntConst>(1);
    return std::make_shared<SQLRSNatComparison>(kNatEqual, SQLRSNatValueExprList{one}, SQLRSNatValueExprList{one});
}

/// 2 when either can be NULL, 1 when neither can, else 4 (unknown, and any code outside the three).
int8_t merged_nullable(int8_t left, int8_t right) {
    if (left == kColumnNullable || right == kColumnNullable) return kColumnNullable;
    if (left == kColumnNotNullable && right == kColumnNotNullable) return kColumnNotNullable;
    return kColumnMaybeNullable;
}

// The left type wins unless the right one is wider. INTEGER with REAL gives REAL in either order,
// since a REAL on the left reaches the last line unchanged.
int32_t merged_type(int32_t left, int32_t right) {
    if (left == right) return left;
    if (left == QUARL_INTEGER && right == QUARL_REAL) return QUARL_REAL;
    if (left == QUARL_STRING && right == QUARL_ML_STRING) return QUARL_ML_STRING;
    return left;
}

// RAW columns are judged by length alone. For the others, multi-language text pairs only with
// multi-language text, and a plain string on the left needs the same multibyte flag on the right.
bool union_column_writable(const ColumnDescriptor& left, const ColumnDescriptor& right) {
    if (left.type == QUARL_RAW) {
        return left.length == right.length || sql_nat_server_questions().UnionMixedRawLengths() != 0;
    }
    if ((left.type == QUARL_ML_STRING) != (right.type == QUARL_ML_STRING)) return false;
    return left.type != QUARL_STRING || left.multibyte == right.multibyte;
}

}  // namespace

// Hands this subquery over as a single table for a join. `first` is the index in `items` where its
// columns begin: when the left side has 3 columns, the right side passes 3 and its column 0 is
// items[3]. Without a query the items already refer to the tables themselves and stay as they are.
SQLRSNatTablePtr SQLRSNatSubquery::TakeAsTable(size_t first, SQLRSNatSelectList& items) {
    if (!query_) {
        if (from_.size() > 1) createNatCrossJoin();
        return from_.front();
    }
    std::shared_ptr<SQLRSNatDerivedTable> derived = SQLRSNatStatementFactory::Instance().createDerivedTable(query_);
    // The same names go into the query as column aliases and into the references below, which is
    // what ties the outer select list to the derived table.
    const std::vector<SQLNatName> names = sql_nat_derived_column_names(selectList_.size());
    query_->SetColumnAliases(names);
    for (size_t i = 0; i < selectList_.size(); ++i) {
        items[first + i] = sql_nat_derived_column_ref(derived->GetAlias(), names[i], descriptors_.at(i),
                                                      *items[first + i]->GetExpression());
    }
    return derived;
}

int32_t SQLRSNatSubquery::createNatJoinedTable(int32_t type, SQLRSNatSubquery& right,
                                               const SQLRSSCSearchCond* condition, SQLRSNatScopeStack* scopes) {
    // Tested before any member is changed, so both subqueries are intact when the join is
    // declined.
    if (type == kNatFullJoin && sql_nat_server_questions().NoFullOuterJoin() != 0) return 0;
    const size_t left_count = selectList_.size();
    // The joined select list is built aside, and selectList_ receives it only once the condition
    // has been converted.
    SQLRSNatSelectList combined = selectList_;
    combined.insert(combined.end(), right.selectList_.begin(), right.selectList_.end());
    descriptors_.insert(descriptors_.end(), right.descriptors_.begin(), right.descriptors_.end());
    // An inner join with no condition is a plain cross product, so two subqueries that are still
    // bare table lists can simply pool their tables, with no derived table or ON clause.
    if (!query_ && !right.query_ && type == kNatInnerJoin && condition == nullptr) {
        from_.insert(from_.end(), right.from_.begin(), right.from_.end());
        right.from_.clear();
    } else {
        // Both calls must come before the condition is converted, because they rewrite entries of
        // `combined` to derived-table columns and the ON clause has to use those.
        SQLRSNatTablePtr left_table = TakeAsTable(0, combined);
        SQLRSNatTablePtr right_table = right.TakeAsTable(left_count, combined);
        SQLRSNatSearchCondPtr on;
        if (condition == nullptr) {
            on = always_true();
        } else {
            try {
                const SQLNatColumnMap map = sql_nat_column_map(combined);
                SQLNatScopeLevel level(scopes, map);
                on = sql_nat_create_search_cond(*condition, level.Scopes());
            } catch (const SQLExUnsupported&) {
                // The descriptors were extended in place above, unlike the select list, so the
                // right side's entries have to be cut off again.
                descriptors_.resize(left_count);
                return 0;
            }
        }
        right.from_.clear();
        right.query_ = nullptr;
        // The whole join becomes the only entry of from_. With query_ cleared below, this subquery
        // counts as a bare table again, and a later join can take it without a derived table.
        from_.assign(1, std::make_shared<SQLRSNatJoinedTable>(type, std::move(left_table), std::move(right_table),
                                                              std::move(on)));
        query_ = nullptr;
    }
    selectList_ = std::move(combined);
    // Outer joins fill in NULLs for the side without a match. With 2 left and 3 right columns, a
    // left join marks columns 2 to 4, a right join 0 and 1, and a full join all five.
    if (type == kNatLeftJoin || type == kNatFullJoin) {
        for (size_t i = left_count; i < descriptors_.size(); ++i) descriptors_[i].nullable = kColumnNullable;
    }
    if (type == kNatRightJoin || type == kNatFullJoin) {
        for (size_t i = 0; i < left_count; ++i) descriptors_[i].nullable = kColumnNullable;
    }
    return 1;
}

// The one-row table is on the preserved side of a left join, so the result has at least one row:
// if this subquery is empty or no row meets the condition, its columns come out as NULL.
int32_t SQLRSNatSubquery::createNatTableRef(const SQLRSSCSearchCond* condition, SQLRSNatScopeStack* scopes) {
    auto single_row = std::make_shared<SQLRSNatTableName>();
    single_row->SetName(sql_nat_server_questions().SingleRowTable());
    // The select list is passed itself, not a copy, so the map built from it below already names
    // the columns of the table being joined.
    SQLRSNatTablePtr table = TakeAsTable(0, selectList_);
    SQLRSNatSearchCondPtr on;
    if (condition == nullptr) {
        on = always_true();
    } else {
        const SQLNatColumnMap map = sql_nat_column_map(selectList_);
        SQLNatScopeLevel level(scopes, map);
        on = sql_nat_create_search_cond(*condition, level.Scopes());
    }
    from_.assign(
        1, std::make_shared<SQLRSNatJoinedTable>(kNatLeftJoin, std::move(single_row), std::move(table), std::move(on)));
    query_ = nullptr;
    return 1;
}

int32_t SQLRSNatSubquery::createNatQueryExpr(int32_t all, SQLRSNatSubquery& right) {
    if (right.selectList_.size() != selectList_.size() || right.descriptors_.size() != descriptors_.size()) {
        sql_internal_error(__FILE__, __LINE__, "union of %zu and %zu columns", descriptors_.size(),
                           right.descriptors_.size());
    }
    // If one left column is multi-byte text or has a depth of 2 or more, no column on either side
    // may be split or compressed, not just the one that set the flag. These tests run ahead of the
    // createNatQuery calls, so a refusal leaves both subqueries unchanged.
    bool special = false;
    for (size_t i = 0; i < descriptors_.size(); ++i) {
        const ColumnDescriptor& left = descriptors_[i];
        if (!union_column_writable(left, right.descriptors_[i])) return 0;
        special = special || (left.type == QUARL_STRING && left.multibyte) || left.depth >= 2;
    }
    if (special) {
        for (size_t i = 0; i < selectList_.size(); ++i) {
            if (selectList_[i]->IsSplitOrCompressed() || right.selectList_[i]->IsSplitOrCompressed()) return 0;
        }
    }
    // A right query that is a union is read from a derived table, to keep its grouping (queries.h).
    if (right.query_ && right.query_->IsQueryExpr() && sql_nat_server_questions().NoDerivedTables() != 0) return 0;
    // A union combines two complete queries, so a side that is still a bare table list is turned
    // into a query first.
    if (!query_) createNatQuery();
    if (!right.query_) right.createNatQuery();
    query_ = std::make_shared<SQLRSNatQueryExpr>(all != 0 ? kNatUnionAll : kNatUnion, query_, right.query_);
    // The result column must be able to describe values from both sides: lengths 10 and 20 give
    // 20, and a NULL possible on one side makes the column nullable.
    for (size_t i = 0; i < descriptors_.size(); ++i) {
        ColumnDescriptor& left = descriptors_[i];
        const ColumnDescriptor& other = right.descriptors_[i];
        left.type = merged_type(left.type, other.type);
        left.length = std::max(left.length, other.length);
        left.multibyte = left.multibyte || other.multibyte;
        left.length_kind = std::max(left.length_kind, other.length_kind);
        left.nullable = merged_nullable(left.nullable, other.nullable);
        left.name.clear();
    }
    return 1;
}

}  // namespace tarv
