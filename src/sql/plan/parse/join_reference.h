// An explicit join of a FROM clause as the parser builds it: two table references, a join type and an ON condition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/parse/table_reference.h"

namespace tarv {

class SQLParameter;

/// Owns both sides and, until its mapping hands it to the plan node, the ON condition. Its tables are the left
/// side's, then the right side's; its columns likewise.
class SQLPTJoin : public SQLPTTableReference {
public:
    /// 0 INNER, 1 LEFT OUTER, 2 RIGHT OUTER, 3 FULL OUTER, as the grammar reads them.
    enum JoinType : int32_t { kInner = 0, kLeftOuter = 1, kRightOuter = 2, kFullOuter = 3 };

    /// Takes the three objects over and finds the duplicate table: either side's own, else the first visible table
    /// of the right side whose name a visible table of the left side has.
    SQLPTJoin(int32_t join_type, SQLPTTableReferencePtr left, SQLPTTableReferencePtr right,
              SQLVTSCSearchCondPtr condition);
    ~SQLPTJoin() override;

    /// "PTJoin(JoinType: " and the type's words, the two sides and "On condition:" with the condition, each one
    /// level deeper; an unknown type stops the engine.
    void Dump() const override;
    void FirstTable(bool skip_hidden) override;
    bool AtEndOfTables() const override { return current == nullptr; }
    void NextTable() override;
    SQLPTTable* CurrentTable() override { return current->CurrentTable(); }
    std::string CurrentTableName() const override { return current->CurrentTableName(); }
    /// The left side's line.
    int32_t GetPosition() const override { return left->GetPosition(); }
    SQLPTTable* GetDuplicate() override { return duplicate; }
    int32_t AssignColumns(int32_t first) override { return right->AssignColumns(left->AssignColumns(first)); }
    int32_t GetFirstColumn() const override { return left->GetFirstColumn(); }
    /// Maps both sides, pairs their levels, resolves the ON condition against the pair (without the multi-language
    /// and BLOB bits) and restricts the tables of the side that the join type lets it restrict; the pair level stays
    /// on the stack. A condition that takes the right side's company number from a column of the left side makes a
    /// company-number join, whose join parameters the tree data keeps. A restriction that the join cannot serve is
    /// 42I89.
    SQLVTNodePtr AnalyzeCompnrJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                   const SQLWhereUsedHook* hook) override;

    int32_t GetJoinType() const { return join_type; }
    SQLPTTableReference& GetLeft() { return *left; }
    SQLPTTableReference& GetRight() { return *right; }
    /// Null once the join has been mapped.
    const SQLVTSCSearchCond* GetCondition() const { return condition.get(); }

private:
    /// Checks the ON condition's restrictions, makes a join parameter for each company-number join and restricts
    /// the tables; `left_columns` is the number of the left side's columns.
    void AnalyzeCompnrRestrictions(CompnrRestrictionMap& restrictions, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                   int32_t left_columns);
    /// Moves to the next table, entering `current` afresh when `enter`.
    void Advance(bool enter);

    int32_t join_type;
    SQLPTTableReferencePtr left;
    SQLPTTableReferencePtr right;
    SQLVTSCSearchCondPtr condition;
    /// The company-number join parameters and the columns that supply them; not owned.
    std::vector<SQLParameter*> join_parameters;
    std::vector<int32_t> referenced_columns;
    bool compnr_join_found = false;
    SQLPTTable* duplicate = nullptr;
    bool skip_hidden = false;
    SQLPTTableReference* current = nullptr;
};

/// The words of a join type in dumps: "INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN", "FULL OUTER JOIN"; any
/// other type stops the engine with "Unexpected JoinType %d".
const char* sql_join_type_text(int32_t join_type);

}  // namespace tarv
