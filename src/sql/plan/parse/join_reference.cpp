#include "sql/plan/parse/join_reference.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/plan/conditions/compnr_restrictions.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/table_scope.h"

namespace tarv {

namespace {

// An ON condition takes no multi-language columns as they are and no BLOB columns.
constexpr uint32_t kOnConditionClearedFlags = kMapMLStringAsIs | kMapBlobAllowed;

SQLPTTable* find_duplicate(SQLPTTableReference& left, SQLPTTableReference& right) {
    if (SQLPTTable* own = left.GetDuplicate()) return own;
    if (SQLPTTable* own = right.GetDuplicate()) return own;
    for (right.FirstTable(true); !right.AtEndOfTables(); right.NextTable()) {
        std::string name = right.CurrentTableName();
        for (left.FirstTable(true); !left.AtEndOfTables(); left.NextTable())
            if (left.CurrentTableName() == name) return right.CurrentTable();
    }
    return nullptr;
}

// Every base table of a side that the join fills with NULLs where the other side has no match. A derived table's
// own tables are not: its columns are the ones the join NULLs.
void mark_null_extended(SQLPTTableReference& side) {
    for (side.FirstTable(false); !side.AtEndOfTables(); side.NextTable())
        if (SQLVTTable* table = side.CurrentTable()->GetBaseTable()) table->SetNullExtended();
}

}  // namespace

const char* sql_join_type_text(int32_t join_type) {
    switch (join_type) {
        case SQLPTJoin::kInner: return "INNER JOIN";
        case SQLPTJoin::kLeftOuter: return "LEFT OUTER JOIN";
        case SQLPTJoin::kRightOuter: return "RIGHT OUTER JOIN";
        case SQLPTJoin::kFullOuter: return "FULL OUTER JOIN";
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected JoinType %d", join_type);
}

SQLPTJoin::SQLPTJoin(int32_t join_type, SQLPTTableReferencePtr left, SQLPTTableReferencePtr right,
                     SQLVTSCSearchCondPtr condition)
    : join_type(join_type), left(std::move(left)), right(std::move(right)), condition(std::move(condition)) {
    duplicate = find_duplicate(*this->left, *this->right);
}

SQLPTJoin::~SQLPTJoin() {
    left.reset();
    right.reset();
    condition.reset();
}

void SQLPTJoin::FirstTable(bool skip) {
    skip_hidden = skip;
    current = nullptr;
    Advance(false);
}

void SQLPTJoin::NextTable() {
    Advance(false);
}

void SQLPTJoin::Advance(bool enter) {
    for (;;) {
        if (current != nullptr) {
            if (enter)
                current->FirstTable(skip_hidden);
            else
                current->NextTable();
            if (!current->AtEndOfTables()) return;
        }
        if (current == nullptr)
            current = left.get();
        else if (current == left.get())
            current = right.get();
        else
            current = nullptr;
        if (current == nullptr) return;
        enter = true;
    }
}

void SQLPTJoin::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    const char* type = sql_join_type_text(join_type);
    if (tracing) log << "PTJoin(JoinType: " << type << sql_endl << sql_indent;
    left->Dump();
    right->Dump();
    if (condition != nullptr) {
        if (tracing) log << "On condition:" << sql_endl << sql_indent;
        condition->Dump();
        if (tracing) log << sql_unindent << sql_endl;
    }
    if (tracing) log << sql_unindent << sql_endl;
}

SQLVTNodePtr SQLPTJoin::AnalyzeCompnrJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                          const SQLWhereUsedHook* hook) {
    SQLVTNodePtr left_node = left->AnalyzeCompnrJoin(scopes, data, flags, hook);
    SQLVTScopeLevelPtr left_level = scopes.Pop();
    SQLVTNodePtr right_node = right->AnalyzeCompnrJoin(scopes, data, flags, hook);
    SQLVTScopeLevelPtr right_level = scopes.Pop();
    scopes.Push(std::make_unique<SQLVTPairScopeLevel>(std::move(left_level), std::move(right_level)));
    if (condition != nullptr) {
        CompnrRestrictionMap restrictions;
        sql_resolve_names(condition, scopes, data, flags & ~kOnConditionClearedFlags, restrictions, hook);
        SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(restrictions);
        for (bool more = entry.First(); more; more = entry.Next()) {
            if (sql_compnr_refers_to_column(entry.GetValue()))
                throw SQLExUnsupported("a join whose company number comes from a column of the other side");
            SQLVTColumnRefInfo info;
            scopes.GetColumnInfoByPos(entry.GetKey(), info);
            for (SQLVTTable* table : info.compnr_tables) sql_restrict_table(*table, entry.GetValue());
        }
    }
    if (join_type == kLeftOuter || join_type == kFullOuter) mark_null_extended(*right);
    if (join_type == kRightOuter || join_type == kFullOuter) mark_null_extended(*left);
    return std::make_unique<SQLVTJoin>(join_type, std::move(left_node), std::move(right_node), std::move(condition));
}

}  // namespace tarv
