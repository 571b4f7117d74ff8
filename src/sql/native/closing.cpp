// Closing an open subquery into a query, wrapping a closed one into a derived table, and folding a FROM list.
#include "sql/native/builder_support.h"
#include "sql/native/statement_factory.h"
#include "sql/native/subquery.h"

namespace tarv {

// Without a query yet, the collected FROM list and select list become its first block. Otherwise
// the present query moves into a derived table and a new block selects from it.
void SQLRSNatSubquery::createNatQuery() {
    auto select = std::make_shared<SQLRSNatQuerySpec>();
    if (!query_) {
        select->GetFromList() = std::move(from_);
        select->SetSelectList(std::make_shared<SQLRSNatSelectList>(selectList_));
        SetQuery(std::move(select));
        return;
    }
    std::shared_ptr<SQLRSNatDerivedTable> derived = SQLRSNatStatementFactory::Instance().createDerivedTable(query_);
    const std::vector<SQLNatName> names = sql_nat_derived_column_names(selectList_.size());
    // Outer items must now read the derived table's columns by name. The inner query gets the same
    // names below, so both sides have to use this one list.
    for (size_t i = 0; i < selectList_.size(); ++i) {
        selectList_[i] = sql_nat_derived_column_ref(derived->GetAlias(), names[i], descriptors_.at(i),
                                                    *selectList_[i]->GetExpression());
    }
    query_->SetColumnAliases(names);
    select->GetFromList().push_back(std::move(derived));
    select->SetSelectList(std::make_shared<SQLRSNatSelectList>(selectList_));
    select->SetColumnAliases(names);
    SetQuery(std::move(select));
}

void SQLRSNatSubquery::createNatCrossJoin() {
    if (from_.empty()) return;
    SQLRSNatTablePtr joined = from_.front();
    for (size_t i = 1; i < from_.size(); ++i) {
        // Folds to the left: tables a, b, c become ((a, b), c), each join with a null condition. A
        // single table stays as it is.
        joined = std::make_shared<SQLRSNatJoinedTable>(kNatInnerJoin, std::move(joined), from_[i], nullptr);
    }
    from_.assign(1, std::move(joined));
}

}  // namespace tarv
