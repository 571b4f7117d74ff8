/*
 * Passes on the child's rows that meet a search condition, and during optimisation tries to get
 * rid of itself by moving that condition down the tree. At run time the rows stay in the child's
 * value stores: Prepare binds the condition to them, and each fetch reads the child until the
 * condition gives TRUE. The rewriting methods return the row source that now stands in the
 * filter's place. Some of them delete the filter first, so a caller must go on with the returned
 * pointer alone. Column numbers equal the child's, so whatever changes those must renumber the
 * condition too.
 */
#include "sql/exec/rowsource/filter.h"

#include <algorithm>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/exec/visitors/simplify_visitor.h"

namespace tarv {

SQLRSFilter::SQLRSFilter(std::unique_ptr<SQLRowSource> child, SQLSearchCondPtr condition)
    : child(std::move(child)), condition(std::move(condition)) {}

SQLRSFilter::~SQLRSFilter() {
    // The condition is bound to the child's value stores by Prepare, so it goes while those still
    // exist.
    condition.reset();
    child.reset();
}

void SQLRSFilter::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
    condition->GetColumnRefs(level, mode, list);
}

int32_t SQLRSFilter::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    // Asks whether TRUE is still among the results that the condition can give. With column 2
    // nullified, a condition such as column 2 = 5 can only be UNKNOWN, so the answer is 1 without
    // asking the child.
    if ((condition->GetNullifiedBehaviour(level, ranges) & kTruthTrue) == 0) return 1;
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSFilter::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                      const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
    condition->CRefs2ParameterRefs(level, columns, parameters);
}

std::unique_ptr<SQLRowSource> SQLRSFilter::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> childCopy = child->DoClone(context);
    SQLSearchCondPtr conditionCopy = condition->Clone(context);
    // The copy carries no prepared state: it works out for itself whether its condition is fixed
    // when it is prepared.
    return std::make_unique<SQLRSFilter>(std::move(childCopy), std::move(conditionCopy));
}

void SQLRSFilter::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    // The child must be prepared first, and its level must stay open while the condition looks up
    // its value stores, for the condition's column references mean the child's columns.
    SQLRSPrepareLevel level(info, *child);
    condition->GetValueStore(info);
    fixed = sql_is_fixed(*condition);
}

int32_t SQLRSFilter::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSFilter::DoGetColumnDescriptor(int32_t column) {
    return child->GetColumnDescriptor(column);
}

SQLValueStore* SQLRSFilter::DoGetValueStoreAddr(int32_t column) {
    // No value is copied: the caller reads the child's own store, which holds the passing row
    // until the next fetch.
    return child->GetValueStoreAddr(column);
}

void SQLRSFilter::DoExec() {
    verdict = kUndecided;
    // Worked out for each execution, as tracing may have been switched since Prepare.
    decide_once = fixed && !SQLLogger::Instance().Traces(kSQLTraceCalls);
    child->Exec();
}

// A fixed condition is decided at the first row, as it would be without the shortcut, and the answer then holds for
// every row of the execution. When it rejects, the child is still read to its end, for a failure of one of its rows
// must reach the caller as it would have.
int32_t SQLRSFilter::DoFetch() {
    while (child->Fetch() != 0) {
        if (verdict == kPassesAll) return 1;
        if (verdict == kRejectsAll) continue;
        // UNKNOWN rejects a row just as FALSE does. For a fixed condition that is not TRUE and a
        // child of three rows, the first row is evaluated, the other two are only fetched, and the
        // loop ends with 0.
        if (condition->Evaluate() == kTruthTrue) {
            if (decide_once) verdict = kPassesAll;
            return 1;
        }
        SQLLogger& log = SQLLogger::Instance();
        if (log.Traces(kSQLTraceCalls)) log << "Row rejected" << sql_endl;
        if (decide_once) verdict = kRejectsAll;
    }
    return 0;
}

void SQLRSFilter::DoBreak() {
    child->Break();
    condition->Reset();
    verdict = kUndecided;
}

void SQLRSFilter::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSFilter(" << sql_endl << sql_indent << "Filter: ";
    // A condition's dump ends its own last line.
    condition->Print();
    log << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSFilter::AcceptChildren(SQLVisitor& visitor) {
    // The child comes first so that it lies on top of the visitor's row-source stack while the
    // condition is visited; the filter then takes the child's place there, which leaves one entry
    // for the whole subtree.
    child->Accept(visitor);
    condition->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

void SQLRSFilter::Replace(SQLRowSource* answer) {
    // The old child may have deleted itself during the call that gave the answer, as this filter
    // does in PullFilter, so the old pointer must not be used or freed afterwards.
    sql_replace_input(child, answer);
}

bool SQLRSFilter::HandDown() {
    SQLSearchCondPtr rest;
    // The child gets ownership of the whole condition and gives back what it could not take. A
    // null rest means that the filter has nothing left to test and its caller may dissolve it.
    Replace(child->PushFilter(std::move(condition), rest));
    condition = std::move(rest);
    return condition == nullptr;
}

SQLRowSource* SQLRSFilter::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    SQLEnclosingCondList own;
    SQLEnclosingCondList& list = enclosing != nullptr ? *enclosing : own;
    // The list holds a plain pointer to the condition, so the entry must be gone before HandDown
    // gives the condition away, and also when the child throws, since the list may belong to the
    // caller.
    list.push_front(condition.get());
    try {
        Replace(child->Optimize(hints, &list));
    } catch (...) {
        list.pop_front();
        throw;
    }
    list.pop_front();
    if (!HandDown()) return this;
    SQLRowSource* taking_over = child.release();
    delete this;
    return taking_over;
}

void SQLRSFilter::OptimizeNode() {
    child->OptimizeNode();
    // The call gives the condition ownership of itself, so it is reached through a plain pointer
    // taken before the move.
    SQLRSSCSearchCond* self = condition.get();
    condition = self->SimplifySubqueries(std::move(condition));
}

SQLRowSource* SQLRSFilter::PushFilter(SQLSearchCondPtr pushed, SQLSearchCondPtr& rest) {
    SQLSearchCondPtr left;
    Replace(child->PushFilter(std::move(pushed), left));
    // The child's remainder uses the same column numbers as this condition, so the two can be
    // joined as they are.
    if (left) condition = std::make_unique<SQLRSSCAnd>(std::move(condition), std::move(left));
    rest.reset();
    return this;
}

SQLRowSource* SQLRSFilter::PullFilter(SQLSearchCondPtr& pulled) {
    pulled = std::move(condition);
    SQLRowSource* taking_over = child.release();
    delete this;
    return taking_over;
}

SQLRowSource* SQLRSFilter::PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& pulled) {
    columns.clear();
    pulled.reset();
    return this;
}

int32_t SQLRSFilter::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    // Dropping rows keeps their order, so a sort done by the child also sorts the filter's result.
    return child->PushSort(specifications, nullOrder) != 0 ? 1 : 0;
}

SQLRowSource* SQLRSFilter::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    pSQLRSSCColumnRefList read;
    condition->GetColumnRefs(0, 1, read);
    const int32_t columns = child->NumResultCols();
    std::vector<bool> held(static_cast<size_t>(columns), false), used(static_cast<size_t>(columns), false);
    for (const SQLRSSCValueExprRefPtr& expression : projection) {
        if (!expression->IsColumnRef()) continue;
        const auto& reference = static_cast<const SQLRSSCColumnRef&>(*expression);
        if (reference.GetNestingLevel() == 0 && reference.GetColumnId() >= 0 && reference.GetColumnId() < columns)
            held[static_cast<size_t>(reference.GetColumnId())] = true;
    }
    for (const SQLRSSCColumnRef* reference : read)
        if (reference->GetColumnId() >= 0 && reference->GetColumnId() < columns)
            used[static_cast<size_t>(reference->GetColumnId())] = true;
    // Columns that only the condition reads go behind the parent's entries, whose positions stay.
    // If the parent asks for column 2 and the condition reads 0 and 2, the list becomes 2, 0. An
    // added column could make equal rows differ, so the request for distinct rows is withdrawn.
    for (int32_t j = 0; j < columns; ++j) {
        if (!used[static_cast<size_t>(j)] || held[static_cast<size_t>(j)]) continue;
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, j, *GetColumnDescriptor(j)));
        distinct = 0;
    }
    Replace(child->PushProject(projection, distinct));
    // Positions are read from the list as the child left it, since a child may reorder or extend
    // it. With the list 2, 0 the condition's reference to column 2 becomes 0 and its reference to
    // 0 becomes 1.
    std::vector<int32_t> position(static_cast<size_t>(columns), -1);
    for (size_t k = 0; k < projection.size(); ++k) {
        if (!projection[k]->IsColumnRef()) continue;
        const auto& reference = static_cast<const SQLRSSCColumnRef&>(*projection[k]);
        if (reference.GetNestingLevel() == 0 && reference.GetColumnId() >= 0 && reference.GetColumnId() < columns)
            position[static_cast<size_t>(reference.GetColumnId())] = static_cast<int32_t>(k);
    }
    for (SQLRSSCColumnRef* reference : read) {
        const int32_t column = reference->GetColumnId();
        if (column < 0 || column >= columns || position[static_cast<size_t>(column)] < 0)
            sql_internal_error(__FILE__, __LINE__, "Unexpected column %d after SQLRSFilter::PushProject", column);
        reference->SetColumnId(position[static_cast<size_t>(column)]);
    }
    return this;
}

SQLRowSource* SQLRSFilter::PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) {
    // Without grouping columns the grouping yields its one row also when the filter drops every input row: above
    // the filter that row would be dropped too.
    if (columns.empty()) {
        ok = 0;
        return this;
    }
    const size_t given = specifications.size();
    const int32_t inputs = child->NumResultCols();
    // For each input column: its output position, -1 when it is no grouping column, or -2 when it
    // is one that no output shows yet. With grouping columns 1 and 3 and the outputs column 1 and
    // COUNT(*), columns 0 to 3 hold -1, 0, -1, -2; a condition on column 3 then adds output 2.
    std::vector<int32_t> position(static_cast<size_t>(inputs), -1);
    for (size_t k = 0; k < specifications.size(); ++k) {
        const SQLRSGroupSpec& spec = specifications[k];
        if (spec.kind == SQLRSGroupSpec::kGroupColumn && spec.columnId >= 0 && spec.columnId < inputs)
            position[static_cast<size_t>(spec.columnId)] = static_cast<int32_t>(k);
    }
    const int32_t language = columns.empty() ? -1 : columns.front().language;
    for (const SQLRSGroupCol& column : columns)
        if (column.columnId >= 0 && column.columnId < inputs && position[static_cast<size_t>(column.columnId)] == -1)
            position[static_cast<size_t>(column.columnId)] = -2;

    // The condition may read a grouping column only as the groups hold it: a multi-language column in no other
    // language than the grouping's, and never its language indicator.
    ColumnUsageInfo usage;
    SQLSimplifyTreeVisitor walk(usage, sql_full_language_set());
    condition->Accept(walk);
    ok = 1;
    for (bool more = usage.First(); more; more = usage.Next()) {
        const int32_t column = usage.ColumnId();
        if (column < 0 || column >= inputs || position[static_cast<size_t>(column)] == -1) {
            ok = 0;
            continue;
        }
        const bool multi = child->GetColumnDescriptor(column)->type == QUARL_ML_STRING;
        if (multi) {
            const LanguageUsage& use = usage.Usage();
            const uint64_t own = language >= 0 && language < 64 ? uint64_t{1} << language : 0;
            if ((use.languages & ~own) != 0 || use.langInd == 1) ok = 0;
        }
        if (position[static_cast<size_t>(column)] == -2) {
            SQLRSGroupSpec added;
            added.columnId = column;
            added.language = multi ? language : -1;
            added.kind = SQLRSGroupSpec::kGroupColumn;
            specifications.push_back(added);
            position[static_cast<size_t>(column)] = static_cast<int32_t>(specifications.size() - 1);
        }
    }
    if (ok == 1) {
        pSQLRSSCColumnRefList read;
        condition->GetColumnRefs(0, 1, read);
        Replace(child->PushGroup(columns, specifications, ok));
        // The condition is renumbered only after the child has accepted: a refusal must leave it
        // reading the ungrouped columns.
        if (ok == 1) {
            for (SQLRSSCColumnRef* reference : read)
                reference->SetColumnId(position[static_cast<size_t>(reference->GetColumnId())]);
            return this;
        }
    }
    // Takes back the outputs added for the condition, so that the caller can keep its own grouping
    // unchanged.
    specifications.resize(given);
    ok = 0;
    return this;
}

SQLRowSource* SQLRSFilter::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag,
                                       SQLEnclosingCondList* enclosing, int32_t& combined) {
    SQLEnclosingCondList own;
    SQLEnclosingCondList& list = enclosing != nullptr ? *enclosing : own;
    list.push_front(condition.get());
    try {
        Replace(child->CombineJoin(instance, flag, &list, combined));
    } catch (...) {
        list.pop_front();
        throw;
    }
    list.pop_front();
    return this;
}

SQLRowSource* SQLRSFilter::CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& joinCondition,
                                      int32_t& ok) {
    // A partial hand-over is kept even when the join is refused: the filter then stays with the
    // remainder only.
    if (!HandDown()) {
        ok = 0;
        return this;
    }
    SQLRowSource* next = child.release();
    delete this;
    return next->CreateJoin(joinType, other, joinCondition, ok);
}

SQLRowSource* SQLRSFilter::CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& joinCondition,
                                               int32_t& ok) {
    if (!HandDown()) {
        ok = 0;
        return this;
    }
    SQLRowSource* next = child.release();
    delete this;
    return next->CreateLeftOuterJoin(joinType, other, joinCondition, ok);
}

SQLRowSource* SQLRSFilter::CreateConstLeftOuterJoin(SQLSearchCondPtr& joinCondition) {
    // The constant left outer join has no output for a rest: when the child leaves one, the join stays above the
    // filter that keeps it, since the row of NULLs must come after the filter.
    if (!HandDown()) {
        auto* kept = new SQLRSConstLeftOuterJoin(std::unique_ptr<SQLRowSource>(this), std::move(joinCondition));
        kept->SkipCombining();
        return kept;
    }
    SQLRowSource* next = child.release();
    delete this;
    return next->CreateConstLeftOuterJoin(joinCondition);
}

SQLRowSource* SQLRSFilter::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSFilter", info, "in");
    // The condition's columns must be recorded before the child drops unused ones. The child
    // writes its mapping into the same record, which serves the condition here and the parent
    // later.
    if (condition) sql_collect_condition_usage(*condition, info);
    sql_simplify_child(child, info);
    if (info != nullptr && !info->Mapping().empty() && condition) sql_renumber_column_refs(*condition, info->Mapping());
    sql_trace_simplify(*this, "SQLRSFilter", info, "out");
    return this;
}

}  // namespace tarv
