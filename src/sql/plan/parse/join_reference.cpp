/*
 * Maps an explicit join to a plan node and walks its tables. Each side is mapped on its own and
 * leaves one level, and the two are replaced by a pair level in which the left side's columns come
 * first. The ON condition is resolved against that pair, and the restrictions it yields are
 * checked and applied to tables. This analysis also fills compnr_join_found, referenced_columns
 * and join_parameters, which decide the kind of node and feed it. The table walk keeps its
 * position in the join itself, so only one walk can run at a time.
 */
#include "sql/plan/parse/join_reference.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/plan/conditions/compnr_restrictions.h"
#include "sql/plan/conditions/compnr_set_column_ref.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/table_scope.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

// An ON condition takes no multi-language columns as they are and no BLOB columns.
constexpr uint32_t kOnConditionClearedFlags = kMapMLStringAsIs | kMapBlobAllowed;

// A duplicate inside one side wins over a name shared between the sides, and the left side is
// asked before the right.
SQLPTTable* find_duplicate(SQLPTTableReference& left, SQLPTTableReference& right) {
    if (SQLPTTable* own = left.GetDuplicate()) return own;
    if (SQLPTTable* own = right.GetDuplicate()) return own;
    return right.FindCommonName(left);
}

// Every base table of a side that the join fills with NULLs where the other side has no match. A derived table's
// own tables are not: its columns are the ones the join NULLs.
void mark_null_extended(SQLPTTableReference& side) {
    // Uses the side's own table cursor, so a walk in progress over that side is lost. Passing
    // false includes hidden tables.
    for (side.FirstTable(false); !side.AtEndOfTables(); side.NextTable())
        if (SQLVTTable* table = side.CurrentTable()->GetBaseTable()) table->SetNullExtended();
}

}  // namespace

const char* sql_join_type_text(int32_t join_type) {
    // The names are literals, so the view ends in a NUL.
    return sql_join_type_name(join_type).data();
}

SQLPTJoin::SQLPTJoin(int32_t join_type, SQLPTTableReferencePtr left, SQLPTTableReferencePtr right,
                     SQLVTSCSearchCondPtr condition)
    : join_type(join_type), left(std::move(left)), right(std::move(right)), condition(std::move(condition)) {
    // The parameters of the same names are already moved from, so the members must be reached
    // through this.
    duplicate = find_duplicate(*this->left, *this->right);
}

SQLPTJoin::~SQLPTJoin() {
    // Left to the compiler, the members would go in reverse order of declaration, the condition
    // first; the resets delete left, right, then condition.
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

// With tables A and B on the left and C on the right, FirstTable enters the left side at A,
// NextTable steps to B, the next call finds the left side at its end and enters the right side at
// C, and one more leaves current null. A side that has no table to show is passed over by the
// loop.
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
        // Set after a change of side, so that the new side starts at its first table instead of
        // stepping on from an old position.
        enter = true;
    }
}

void SQLPTJoin::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    // Looked up even when nothing is logged, so an unknown join type stops the engine in either
    // case.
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

namespace {

// "T.c" of a column of the pair level.
std::string qualified_name(SQLVTScopeStack& scopes, int32_t column) {
    SQLVTColumnRefInfo info;
    scopes.GetColumnInfoByPos(column, info);
    // A column without a descriptor gives just "T.".
    return info.correlation_name + "." + (info.descriptor != nullptr ? info.descriptor->name : std::string());
}

}  // namespace

// Each entry maps a restricted column of the pair level to the expression that restricts it. With
// left_columns = 3, columns 0 to 2 belong to the left side and 3 onwards to the right. An entry
// first passes the company-number join checks if it is one, then restricts its tables if the join
// type allows it.
void SQLPTJoin::AnalyzeCompnrRestrictions(CompnrRestrictionMap& restrictions, SQLVTScopeStack& scopes,
                                          SQLVTreeData& data, int32_t left_columns) {
    const int32_t line = GetPosition();
    bool preserved_side_seen = false;
    bool applied = false;
    SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(restrictions);
    for (bool more = entry.First(); more; more = entry.Next()) {
        const int32_t restricted = entry.GetKey();
        const bool restricted_left = restricted < left_columns;
        // A reference into the map: replacing the expression below changes the entry itself, and
        // sql_restrict_table then receives the replacement.
        SQLVTCompnrSetExprRef& expression = entry.GetValue();
        if (expression->IsCompnrJoin()) {
            compnr_join_found = true;
            SQLParameter* parameter = expression->GetJoinParameter();
            SQLVTSCColumnRef* supplier = expression->GetJoinColumn();
            if (supplier == nullptr)
                throw SQLExSyntaxError("42I89", "Conflict or unsupported combination in compnr restrictions", line);
            // The supplier must be a column of this join's own pair level, since its column number
            // is compared with left_columns below.
            if (supplier->GetLevel() != 0)
                throw SQLExSyntaxError("42I89", "Outer column reference in multi company join predicate", line);
            if (join_type != kInner && join_type != kLeftOuter)
                supplier->RaiseSyntaxError("42I89",
                                           "this company_nr join predicate is only supported in the ON clause of "
                                           "INNER and LEFT OUTER joins");
            const bool supplier_left = supplier->GetColumnId() < left_columns;
            if (restricted_left && supplier_left)
                throw SQLExSyntaxError("42I89",
                                       "Unsupported multi company_nr join; the columns '" +
                                           qualified_name(scopes, restricted) + "' and '" +
                                           qualified_name(scopes, supplier->GetColumnId()) +
                                           "' must identify tables from different sides of the join",
                                       line);
            // Only a restricted column on the right with a supplier on the left gets past this.
            // With left_columns = 3, restricted 4 and supplier 1 pass; restricted 1 and supplier 2
            // failed above; restricted 1 and supplier 4 fail here naming column 1, and restricted
            // 4 and supplier 5 fail naming column 5.
            if (restricted_left || !supplier_left) {
                const int32_t named = restricted_left ? restricted : supplier->GetColumnId();
                supplier->RaiseSyntaxError("42I89", "Unsupported multi company_nr join; the column '" +
                                                        qualified_name(scopes, named) +
                                                        "' must identify a table from the " +
                                                        (restricted_left ? "right" : "left") + " side of the join");
            }
            referenced_columns.push_back(supplier->GetColumnId());
            // A parameter the expression already has is reused. A new one takes the supplier's
            // type and is handed to the tree data, which keeps it alive for the raw pointers
            // stored here.
            if (parameter == nullptr) {
                const ColumnDescriptor& type = supplier->GetDescriptor();
                auto made = std::make_unique<SQLParameter>();
                made->SetType(type.type, type.length, type.depth);
                parameter = made.get();
                data.AddJoinParameter(std::move(made));
            }
            // Pushed once for each supplier in referenced_columns, so the two vectors stay
            // parallel by index.
            join_parameters.push_back(parameter);
            if (SQLVTCompnrSetColumnRef* leaf = expression->AsColumnRef()) {
                leaf->SetJoinParameter(parameter);
            } else {
                // An expression that is not a plain column reference is replaced by one built from
                // the supplier, so that there is a leaf to hold the parameter.
                auto joined = std::make_shared<SQLVTCompnrSetColumnRef>(*supplier);
                joined->SetJoinParameter(parameter);
                expression = std::move(joined);
            }
        }
        bool applies = false;
        switch (join_type) {
            case kInner: applies = true; break;
            // An outer join keeps all rows of its preserved side, so the ON condition can restrict
            // only the other side: the right one here, the left one for a right outer join.
            case kLeftOuter: applies = !restricted_left; break;
            case kRightOuter: applies = restricted_left; break;
            default: continue;  // a full join is restricted by nothing, and nothing is counted
        }
        if (!applies) {
            preserved_side_seen = true;
            continue;
        }
        SQLVTColumnRefInfo info;
        scopes.GetColumnInfoByPos(restricted, info);
        // One column may stand for several tables, and each of them gets the restriction.
        for (SQLVTTable* table : info.compnr_tables) sql_restrict_table(*table, expression);
        applied = true;
    }
    // Fails only when restrictions were found and all of them fell on the preserved side. A LEFT
    // OUTER JOIN that restricts both sides passes, with the left restriction having no effect on
    // the tables.
    if (preserved_side_seen && !applied) {
        std::string message = "Unsupported company join predicate";
        if (join_type == kLeftOuter) message += "; the right hand branch of the LEFT OUTER JOIN is not restricted";
        if (join_type == kRightOuter) message += "; the left hand branch of the RIGHT OUTER JOIN is not restricted";
        throw SQLExSyntaxError("42I89", message, line);
    }
}

SQLVTNodePtr SQLPTJoin::AnalyzeCompnrJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                          const SQLWhereUsedHook* hook) {
    SQLVTNodePtr left_node = left->AnalyzeCompnrJoin(scopes, data, flags, hook);
    // Popped before the right side is mapped, so that the right side does not see the left side's
    // columns.
    SQLVTScopeLevelPtr left_level = scopes.Pop();
    // Must be read before the level moves into the pair; it is the boundary between the sides in
    // the pair's numbering.
    const int32_t left_columns = left_level->GetNumCols();
    SQLVTNodePtr right_node = right->AnalyzeCompnrJoin(scopes, data, flags, hook);
    SQLVTScopeLevelPtr right_level = scopes.Pop();
    scopes.Push(std::make_unique<SQLVTPairScopeLevel>(std::move(left_level), std::move(right_level)));
    if (condition != nullptr) {
        CompnrRestrictionMap restrictions;
        // Fills restrictions while it resolves the names, so the analysis has to follow it.
        sql_resolve_names(condition, scopes, data, flags & ~kOnConditionClearedFlags, restrictions, hook);
        AnalyzeCompnrRestrictions(restrictions, scopes, data, left_columns);
    }
    if (join_type == kLeftOuter || join_type == kFullOuter) mark_null_extended(*right);
    if (join_type == kRightOuter || join_type == kFullOuter) mark_null_extended(*left);
    // Set by the analysis above; without an ON condition it is still false and a plain join
    // results.
    if (!compnr_join_found)
        return std::make_unique<SQLVTJoin>(join_type, std::move(left_node), std::move(right_node),
                                           std::move(condition));
    return std::make_unique<SQLVTCompnrJoin>(join_type, std::move(left_node), std::move(right_node),
                                             std::move(condition), referenced_columns, join_parameters,
                                             &data.GetLanguageParameter());
}

}  // namespace tarv
