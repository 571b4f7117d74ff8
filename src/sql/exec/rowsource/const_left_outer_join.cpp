/*
 * Delivers the child's rows that satisfy the join condition or, when there is none, a single row
 * of NULLs, as a left outer join with a one-row left side does. DoPrepare creates the operator's
 * own value stores, DoExec starts the child, and DoFetch copies accepted rows into those stores
 * while fetch_state records whether a row has been delivered. Optimize either dissolves the
 * operator into a combined node or moves the condition into the child. Whenever the child's
 * columns are renumbered, the condition's references and the cached descriptors must follow.
 */
#include "sql/exec/rowsource/const_left_outer_join.h"

#include <map>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/nullify.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"

namespace tarv {

namespace {

// The operator takes over a pointer that the optimiser answered in place of `owned`.
}  // namespace

// The condition may be null, and then every child row counts as a match.
SQLRSConstLeftOuterJoin::SQLRSConstLeftOuterJoin(std::unique_ptr<SQLRowSource> child, SQLSearchCondPtr condition)
    : child(std::move(child)), join_condition(std::move(condition)) {}

SQLRSConstLeftOuterJoin::~SQLRSConstLeftOuterJoin() {
    child.reset();
    join_condition.reset();
}

void SQLRSConstLeftOuterJoin::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
    if (join_condition != nullptr) join_condition->GetColumnRefs(level, mode, list);
}

void SQLRSConstLeftOuterJoin::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                  const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
    if (join_condition != nullptr) join_condition->CRefs2ParameterRefs(level, columns, parameters);
}

SQLRowSource* SQLRSConstLeftOuterJoin::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    const SQLDatabaseInstance* instance = nullptr;
    int32_t tables = 0;
    int32_t combined = 0;
    SQLRowSource* result = combining ? CombineJoin(instance, tables, enclosing, combined) : this;
    // A non-zero flag means that CombineJoin has deleted this object, so from here on only locals
    // may be used. The instance has passed to this method, which deletes it once the result is
    // optimised.
    if (combined != 0) {
        SQLRowSource* optimised = result->Optimize(hints, nullptr);
        delete instance;
        return optimised;
    }
    sql_replace_input(child, child->Optimize(hints, nullptr));
    if (join_condition == nullptr) return this;
    SQLSearchCondPtr rest;
    // Rows that the child filters out are the ones DoFetch would reject, so testing the condition
    // below the join gives the same result. What the child does not accept comes back in `rest`
    // and becomes a filter directly above it, still under the NULL row. The join itself then has
    // no condition left.
    sql_replace_input(child, child->PushFilter(std::move(join_condition), rest));
    if (rest != nullptr) child = std::make_unique<SQLRSFilter>(std::move(child), std::move(rest));
    return this;
}

SQLRowSource* SQLRSConstLeftOuterJoin::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables,
                                                   SQLEnclosingCondList* enclosing, int32_t& combined) {
    int32_t child_tables = 0;
    int32_t child_combined = 0;
    // The child may answer another node even if this join refuses afterwards, so the answer is
    // taken over at once.
    sql_replace_input(child, child->CombineJoin(instance, child_tables, enclosing, child_combined));
    combined = 0;
    if (child_combined == 0) return this;
    const auto refuse = [&] {
        delete instance;
        instance = nullptr;
        return this;
    };
    // This join adds one table to the child's count: with 2 tables below, GetNumber() must be at
    // least 3. A refusal deletes the instance and clears the caller's pointer, so that nobody uses
    // or deletes it again.
    if (instance == nullptr || instance->GetNumber() < child_tables + 1) return refuse();
    combined = 1;
    tables = child_tables + 1;
    // A database that joins no filtered branches gets the child without its filter; the filter then sets the
    // child's columns of the rows it rejects to NULL above the combined node.
    SQLSearchCondPtr pulled;
    const int32_t columns = child->NumResultCols();
    if (instance->GetAttribute1() == 0) sql_replace_input(child, child->PullFilter(pulled));
    // The child and the condition are moved into locals before the object deletes itself, and the
    // column count was read earlier for the same reason. No member may be touched after the
    // delete, and the caller must go on with the returned pointer.
    SQLRowSource* input = child.release();
    SQLSearchCondPtr condition = std::move(join_condition);
    delete this;
    SQLRowSource* result = input->CreateConstLeftOuterJoin(condition);
    if (!pulled) return result;
    // The filter decides over the whole child row, so all its columns are listed: a child with 3
    // columns gives 0, 1, 2.
    SQLColumnIdList all(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i) all[static_cast<size_t>(i)] = i;
    return new SQLRSNullify(std::unique_ptr<SQLRowSource>(result), std::move(all), std::move(pulled));
}

void SQLRSConstLeftOuterJoin::OptimizeNode() {
    child->OptimizeNode();
    if (join_condition != nullptr) {
        // The call takes over the condition and answers the one to keep, which may be another
        // object. The raw pointer names the condition while join_condition gives up ownership.
        SQLRSSCSearchCond* self = join_condition.get();
        join_condition = self->SimplifySubqueries(std::move(join_condition));
    }
}

SQLRowSource* SQLRSConstLeftOuterJoin::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    // The filter has to stay above the join. If the only child row has c = 2 and the filter asks
    // for c = 1, the result is empty; below the join, the filter would empty the child and a NULL
    // row would appear instead.
    rest = std::move(condition);
    return this;
}

SQLRowSource* SQLRSConstLeftOuterJoin::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSConstLeftOuterJoin", "PullFilter");
}

SQLRowSource* SQLRSConstLeftOuterJoin::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSConstLeftOuterJoin", "PullNullify");
}

int32_t SQLRSConstLeftOuterJoin::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    // The child's order survives, because rows pass through in the order they arrive and the NULL
    // row only ever comes alone.
    return child->PushSort(specifications, nullOrder) != 0 ? 1 : 0;
}

SQLRowSource* SQLRSConstLeftOuterJoin::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t& ok) {
    // The NULL row exists only above the child, so groups formed below would miss it.
    ok = 0;
    return this;
}

// Narrows the child to the projection while keeping the columns that the condition reads. With
// projection {2} and a condition on columns 0 and 2, column 0 is appended to give {2, 0}; after
// the push the condition's reference to 2 becomes 0 and its reference to 0 becomes 1. The appended
// items stay in the caller's list, so the join may deliver more columns than were asked for, with
// the requested ones first.
SQLRowSource* SQLRSConstLeftOuterJoin::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    distinct = 0;
    pSQLRSSCColumnRefList references;
    if (join_condition != nullptr) {
        join_condition->GetColumnRefs(0, 1, references);
        const int32_t count = child->NumResultCols();
        std::vector<bool> projected(static_cast<size_t>(count), false);
        std::vector<bool> needed(static_cast<size_t>(count), false);
        for (const SQLRSSCValueExprRefPtr& item : projection) {
            if (!item->IsColumnRef()) continue;
            const int32_t column = static_cast<const SQLRSSCColumnRef&>(*item).GetColumnId();
            if (column >= 0 && column < count) projected[static_cast<size_t>(column)] = true;
        }
        for (const SQLRSSCColumnRef* reference : references) {
            const int32_t column = reference->GetColumnId();
            if (column >= 0 && column < count) needed[static_cast<size_t>(column)] = true;
        }
        for (int32_t column = 0; column < count; ++column) {
            const size_t at = static_cast<size_t>(column);
            if (needed[at] && !projected[at])
                projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, *GetColumnDescriptor(column)));
        }
    }
    // The child gets a flag of its own set to 0, so no request for distinct rows is passed down.
    int32_t child_distinct = 0;
    sql_replace_input(child, child->PushProject(projection, child_distinct));
    if (join_condition != nullptr) {
        std::map<int32_t, int32_t> renumbered;
        for (size_t position = 0; position < projection.size(); ++position) {
            const SQLRSSCValueExprRefPtr& item = projection[position];
            // Positions become the new column numbers. An item that is no plain column takes up a
            // position but gets no entry, and for a column listed twice emplace keeps the first
            // position.
            if (item->IsColumnRef())
                renumbered.emplace(static_cast<const SQLRSSCColumnRef&>(*item).GetColumnId(),
                                   static_cast<int32_t>(position));
        }
        for (SQLRSSCColumnRef* reference : references) {
            auto found = renumbered.find(reference->GetColumnId());
            if (found != renumbered.end()) reference->SetColumnId(found->second);
        }
    }
    // The cache may have been filled with the old columns, not least by the loop above that
    // appends missing ones.
    descriptors.reset();
    return this;
}

std::unique_ptr<SQLRowSource> SQLRSConstLeftOuterJoin::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> child_copy = child->DoClone(context);
    SQLSearchCondPtr condition_copy = join_condition != nullptr ? join_condition->Clone(context) : nullptr;
    return std::make_unique<SQLRSConstLeftOuterJoin>(std::move(child_copy), std::move(condition_copy));
}

void SQLRSConstLeftOuterJoin::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    const int32_t count = child->NumResultCols();
    if (join_condition != nullptr) {
        // The condition is prepared in a level over the child, so its column references are
        // resolved against the child's row and not against this operator's stores.
        SQLRSPrepareLevel level(info, *child);
        join_condition->GetValueStore(info);
    }
    // The operator needs stores of its own, since the NULL row is written without a child row
    // behind it and parents stay bound to one address per column. A column of depth 3 gets an
    // array store, one of depth 1 a single value.
    row_stores.assign(static_cast<size_t>(count), SQLValueStore());
    child_stores.assign(static_cast<size_t>(count), nullptr);
    for (int32_t column = 0; column < count; ++column) {
        const size_t at = static_cast<size_t>(column);
        child_stores[at] = child->GetValueStoreAddr(column);
        const int32_t depth = child->GetColumnDescriptor(column)->depth;
        if (depth > 1)
            row_stores[at].SetArray(depth);
        else
            row_stores[at].SetNull();
    }
    column_count = count;
}

int32_t SQLRSConstLeftOuterJoin::DoNumResultCols() {
    return child->NumResultCols();
}

ColumnDescriptor* SQLRSConstLeftOuterJoin::DoGetColumnDescriptor(int32_t column) {
    if (descriptors == nullptr) {
        descriptors = std::make_unique<std::vector<ColumnDescriptor>>();
        const int32_t count = child->NumResultCols();
        for (int32_t i = 0; i < count; ++i) {
            ColumnDescriptor& copy = descriptors->emplace_back(*child->GetColumnDescriptor(i));
            // The NULL row can put NULL into any column, even one that the child declares as not
            // nullable.
            copy.nullable = kColumnNullable;
        }
    }
    return &descriptors->at(static_cast<size_t>(column));
}

SQLValueStore* SQLRSConstLeftOuterJoin::DoGetValueStoreAddr(int32_t column) {
    return &row_stores.at(static_cast<size_t>(column));
}

// The limit is not handed to the child, because rows that the condition rejects would use it up.
// With a limit of 1 and a first row that fails, the child would stop and the NULL row would hide a
// later match.
void SQLRSConstLeftOuterJoin::DoSetMaxRows(int32_t) {}

void SQLRSConstLeftOuterJoin::DoExec() {
    child->Exec();
    fetch_state = kExecuted;
}

// With three child rows of which two match, the calls answer 1, 1, 0; with no match they answer 1
// for the NULL row and then 0. Once the state is kOver the child is not fetched again.
int32_t SQLRSConstLeftOuterJoin::DoFetch() {
    if (fetch_state == kOver) return 0;
    while (child->Fetch() != 0) {
        // Only true accepts a row, so a comparison with NULL that comes out unknown rejects it
        // just as false does.
        if (join_condition != nullptr && join_condition->Evaluate() != kTruthTrue) continue;
        for (size_t column = 0; column < row_stores.size(); ++column) row_stores[column].Assign(*child_stores[column]);
        fetch_state = kDelivered;
        return 1;
    }
    child->Break();
    // A row has already gone out, so the end of the child is the end of the join and no NULL row
    // follows.
    if (fetch_state == kDelivered) {
        fetch_state = kOver;
        return 0;
    }
    for (SQLValueStore& store : row_stores) {
        // An array store is set to NULL element by element, so it remains an array that the next
        // execution can fill.
        if (store.GetType() == QUARL_ARRAY) {
            for (int32_t element = 0; element < store.GetCount(); ++element) store.GetElement(element).SetNull();
        } else {
            store.SetNull();
        }
    }
    fetch_state = kOver;
    return 1;
}

int32_t SQLRSConstLeftOuterJoin::DoSkipRows(int32_t) {
    // Nothing is skipped and the child does not move, whatever the count.
    return -1;
}

void SQLRSConstLeftOuterJoin::DoBreak() {
    // After kOver the child has already been broken off by DoFetch, so it is left alone; the
    // condition is reset in every state.
    if (fetch_state == kExecuted || fetch_state == kDelivered) child->Break();
    if (join_condition != nullptr) join_condition->Reset();
}

void SQLRSConstLeftOuterJoin::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSConstLeftOuterJoin(" << sql_endl << sql_indent << "ChildRS: ";
    child->PrintColumnDescriptors();
    log << "Join condition: ";
    // A condition's dump ends its own last line.
    if (join_condition != nullptr)
        join_condition->Print();
    else
        log << "-- none --" << sql_endl;
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSConstLeftOuterJoin::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    // The visitor meets this operator before its condition, whose column references then find the join on the stack.
    visitor.Visit(*this);
    // The child's walk leaves the child on top of the visitor's stack, and the join takes that
    // place instead of adding a second entry.
    visitor.ReplaceTopRowSource(*this);
    if (join_condition != nullptr) join_condition->Accept(visitor);
}

SQLRowSource* SQLRSConstLeftOuterJoin::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSConstLeftOuterJoin", info, "in");
    // The columns that the condition reads are recorded before the child is simplified, so that
    // the child keeps them. Only afterwards does the mapping hold the new numbers for the
    // condition's references.
    if (join_condition) sql_collect_condition_usage(*join_condition, info);
    sql_simplify_child(child, info);
    if (info != nullptr && !info->Mapping().empty()) {
        descriptors.reset();
        if (join_condition) sql_renumber_column_refs(*join_condition, info->Mapping());
    }
    sql_trace_simplify(*this, "SQLRSConstLeftOuterJoin", info, "out");
    return this;
}

}  // namespace tarv
