/*
 * Computes result columns by evaluating value expressions over each row of a child source and,
 * with DISTINCT, drops rows it has already delivered. Preparing binds each expression to a value
 * store. A fetch then takes one child row and evaluates the expressions into those stores, and the
 * DISTINCT path looks the stores up in a sorted index over a row buffer. Before execution the tree
 * rewrites run: Simplify drops unread columns, and Optimize offers the projection to the child and
 * may delete this node. Callers must therefore go on with the pointer that a rewrite returns.
 */
#include "sql/exec/rowsource/project.h"

#include <algorithm>
#include <new>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/sorted_buffer.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/exec/visitors/simplify_visitor.h"
#include "sql/wire/sort_keys.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

namespace {

// A handle of this kind stands for the values now in the result stores, and its datum is ignored.
// The datum of a stored handle is the row's id in the row buffer.
constexpr int32_t kCurrentRow = 1;
constexpr int32_t kStoredRow = 0;

/// The source that the stop of a failed insertion into the DISTINCT index names.
constexpr const char* kIndexSource = "\\db\\lib\\sql\\rowsource\\sqlrsproject";

/// NULL sorts after every value; an array compares element by element, as far as the left one reaches.
int compare_values(const SQLValueStore& left, const SQLValueStore& right) {
    if (left.GetType() != QUARL_ARRAY) return sql_compare_key(left, right, SQLSortKey{}, kNullsLast);
    for (int32_t i = 0; i < left.GetCount(); ++i) {
        const int result = sql_compare_key(left.GetElement(i), right.GetElement(i), SQLSortKey{}, kNullsLast);
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

SQLRSProject::SQLRSProject(std::unique_ptr<SQLRowSource> child, SQLRSSCValueExprRefPtrList projection, int32_t distinct)
    : child(std::move(child)), projection(std::move(projection)), distinct(distinct) {}

SQLRSProject::SQLRSProject(std::unique_ptr<SQLRowSource> child, int32_t passThrough, SQLRSSCValueExprRefPtrList further)
    : child(std::move(child)), distinct(0) {
    projection.reserve(static_cast<size_t>(passThrough) + further.size());
    for (int32_t i = 0; i < passThrough; ++i) {
        // The parameter was moved into the member of the same name, so the descriptor has to be
        // read through `this->child`; the bare name would find the emptied parameter.
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, i, *this->child->GetColumnDescriptor(i)));
    }
    for (SQLRSSCValueExprRefPtr& expression : further) projection.push_back(std::move(expression));
}

SQLRSProject::~SQLRSProject() {
    // The child goes first, then the expressions, as the trace of a tree's destruction shows them.
    child.reset();
    projection.clear();
}

void SQLRSProject::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    for (const SQLRSSCValueExprRefPtr& expression : projection) expression->GetColumnRefs(level, mode, list);
    child->GetColumnRefs(level, mode, list);
}

// Only the child decides, and any nonzero answer is reduced to 1.
int32_t SQLRSProject::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSProject::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                       const pSQLParameterList& parameters) {
    for (SQLRSSCValueExprRefPtr& expression : projection) {
        // A null answer means that there is nothing to put in the expression's place, so it stays.
        if (SQLValueExprPtr replacement = expression->CRefs2ParameterRefs(level, columns, parameters)) {
            expression = std::move(replacement);
        }
    }
    child->CRefs2ParameterRefs(level, columns, parameters);
}

// Only the tree is copied: child, expressions and the DISTINCT flag. Value stores, row buffer and
// index belong to a preparation, so the copy has to be prepared before it is executed.
std::unique_ptr<SQLRowSource> SQLRSProject::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> childCopy = child->DoClone(context);
    SQLRSSCValueExprRefPtrList copies;
    copies.reserve(projection.size());
    for (const SQLRSSCValueExprRefPtr& expression : projection) copies.push_back(expression->Clone(context));
    return std::make_unique<SQLRSProject>(std::move(childCopy), std::move(copies), distinct);
}

void SQLRSProject::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    std::vector<SQLValueStore*> stores;
    stores.reserve(projection.size());
    {
        // The level covers just the binding of the expressions, which read the child's columns,
        // and the block ends it right after. The stores are gathered in a local list, so an
        // expression that throws leaves `resultStores` as it was.
        SQLRSPrepareLevel level(info, *child);
        for (const SQLRSSCValueExprRefPtr& expression : projection) stores.push_back(expression->GetValueStore(info));
    }
    resultStores = std::move(stores);
    if (distinct != 1) return;
    std::vector<ColumnDescriptor> columns;
    for (int32_t i = 0; i < DoNumResultCols(); ++i) columns.push_back(*GetColumnDescriptor(i));
    rowStore = std::make_unique<SQLVSBuffer>(std::span<const ColumnDescriptor>(columns));
    // The index keeps the address of this member, which in turn holds the address of
    // `resultStores` and the buffer's raw pointer. The object must not move once it is prepared,
    // and the buffer has to exist before this line.
    compareData = {rowStore.get(), DoNumResultCols(), &resultStores, -1};
    rowIndex = std::make_unique<SQLSortedBuffer>(&SQLRSProject::CompareRows, &compareData);
}

ColumnDescriptor* SQLRSProject::DoGetColumnDescriptor(int32_t column) {
    // The copies are made at the first request and handed out as pointers into the vector.
    // Whatever changes the expressions must clear the vector, and pointers obtained before that
    // are then no longer valid.
    if (descriptorCopies.empty()) {
        descriptorCopies.reserve(projection.size());
        for (const SQLRSSCValueExprRefPtr& expression : projection) {
            descriptorCopies.push_back(expression->GetColumnDescriptor());
        }
    }
    return &descriptorCopies.at(static_cast<size_t>(column));
}

SQLValueStore* SQLRSProject::DoGetValueStoreAddr(int32_t column) {
    return resultStores.at(static_cast<size_t>(column));
}

void SQLRSProject::DoSetMaxRows(int32_t rows) {
    if (distinct != 1) child->SetMaxRows(rows);
}

void SQLRSProject::DoExec() {
    // An execution that follows another without a Break sees none of the earlier rows either.
    ForgetRows();
    child->Exec();
}

// Loops past duplicates until a new row or the child's end. With DISTINCT, child rows 5, 5, 7 give
// 5 at the first call, 7 at the second, which passes over the repeated 5, and 0 at the third.
// Without DISTINCT the condition ends before SeenBefore, which needs the index that only DISTINCT
// creates.
int32_t SQLRSProject::DoFetch() {
    for (;;) {
        const int32_t result = child->Fetch();
        if (result == 0) return 0;
        for (const SQLRSSCValueExprRefPtr& expression : projection) expression->Evaluate();
        if (distinct != 1 || !SeenBefore()) return result;
    }
}

bool SQLRSProject::SeenBefore() {
    SQLSortedBuffer::Place place;
    // The search also fills `place` with the position for a missing row. It is used for the
    // insertion below, so nothing may change the index in between.
    if (rowIndex->Search(SQLBufferHandle{kCurrentRow, 0}, place)) return true;
    // The row goes into the buffer first because the index entry consists of the id that the
    // buffer gives it.
    const SQLBufferHandle stored{kStoredRow, rowStore->Add(std::span<const SQLValueStore* const>(resultStores))};
    // While it is inserted, the new row holds the current row's values.
    compareData.lastAdded = stored.datum;
    try {
        rowIndex->InsertAt(place, stored, stored);
    } catch (const SQLException&) {
        compareData.lastAdded = -1;
        throw;  // a spill file that failed: "QP020" for the caller
    } catch (const std::bad_alloc&) {
        compareData.lastAdded = -1;
        throw;
    } catch (...) {
        sql_internal_error(kIndexSource, __LINE__, "Unexpected exception");
    }
    compareData.lastAdded = -1;
    return false;
}

// Orders two rows for the index, each of them either the current row or one in the buffer.
// Buffered rows are fetched by id; the current one is read from the result stores.
int SQLRSProject::CompareRows(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* data) {
    const CompareData& rows = *static_cast<const CompareData*>(data);
    // The current row, and the row being inserted that holds its values, need no reading back.
    const auto is_current = [&rows](const SQLBufferHandle& handle) {
        // With `lastAdded` at 7, the handle of stored row 7 counts as current as well, so an
        // insertion does not fetch the row it has just written.
        return handle.kind == kCurrentRow || handle.datum == rows.lastAdded;
    };
    const bool leftCurrent = is_current(key);
    const bool rightCurrent = is_current(entry.key);
    std::vector<SQLValueStore> copy;
    const SQLValueStore* left = nullptr;
    const SQLValueStore* right = nullptr;
    if (!rightCurrent) right = rows.store->GetRow(entry.key.datum);
    if (!leftCurrent) {
        if (right != nullptr) {
            // Reading the left row back may move the right one out of the store's memory.
            copy.assign(right, right + rows.columns);
            right = copy.data();
        }
        left = rows.store->GetRow(key.datum);
    }
    // The first column that differs decides: (1, 'a') and (1, 'b') tie on column 0 and are ordered
    // by column 1. Rows without a difference give 0, which makes them duplicates.
    for (int32_t i = 0; i < rows.columns; ++i) {
        const SQLValueStore& current = *(*rows.current)[static_cast<size_t>(i)];
        const int result = compare_values(leftCurrent ? current : left[i], rightCurrent ? current : right[i]);
        if (result != 0) return result;
    }
    return 0;
}

void SQLRSProject::ForgetRows() {
    compareData.lastAdded = -1;
    // The index goes first because its entries are ids of rows in the buffer. Both pointers are
    // null without DISTINCT, and DoExec calls this in either case.
    if (rowIndex) rowIndex->Clear();
    if (rowStore) rowStore->Reset();
}

int32_t SQLRSProject::DoSkipRows(int32_t rows) {
    if (distinct == 1) return -1;
    return child->SkipRows(rows);
}

void SQLRSProject::DoBreak() {
    if (distinct == 1) ForgetRows();
    for (const SQLRSSCValueExprRefPtr& expression : projection) expression->Reset();
    child->Break();
}

// Children come before their parent: a visitor has seen the child and the expressions by the time
// it reaches this node.
void SQLRSProject::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    for (const SQLRSSCValueExprRefPtr& expression : projection) expression->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

void SQLRSProject::Print() {
    PrintBody();
}

void SQLRSProject::PrintBody() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSProject(" << sql_endl << sql_indent;
    if (distinct == 1) log << "distinct" << sql_endl;
    log << "Projection list: ";
    for (size_t i = 0; i < projection.size(); ++i) {
        if (i > 0) log << ", ";
        projection[i]->Print();
    }
    log << sql_endl << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

SQLRSProjectExtension::SQLRSProjectExtension(std::unique_ptr<SQLRowSource> child, int32_t passThrough,
                                             SQLRSSCValueExprRefPtrList expressions)
    : SQLRSProject(std::move(child), passThrough, std::move(expressions)), passThrough(passThrough) {}

void SQLRSProjectExtension::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    // PrintBody opens with its own name, so the dump of an extension starts with
    // "SQLRSProjectExtension: SQLRSProject(".
    log << "SQLRSProjectExtension: ";
    PrintBody();
}

// Offers the projection to the child, which answers in `list` what its columns hold afterwards. If
// that is already the wanted result, this node deletes itself and returns the child. Otherwise
// each expression is adapted to the child's new columns, either by renumbering what it reads or by
// becoming a plain reference to a column the child now computes. The enclosing conditions are not
// handed down.
SQLRowSource* SQLRSProject::Optimize(const SQLHints* hints, SQLEnclosingCondList*) {
    sql_replace_input(child, child->Optimize(hints, nullptr));
    // Counted before the push, since the column ids inside the expressions refer to this layout
    // and the child may have another number of columns afterwards.
    const int32_t columns = child->NumResultCols();
    SQLRSSCValueExprRefPtrList list = projection;
    int32_t childDistinct = distinct;
    sql_replace_input(child, child->PushProject(list, childDistinct));
    // A flag that comes back as 1 says that the child removes the duplicates itself; doing it here
    // again would only cost a second buffer.
    if (distinct == 1 && childDistinct == 1) distinct = 0;
    // The sizes are compared first, which keeps `list[k]` within range in the loop.
    bool needed = distinct == 1 || list.size() != projection.size();
    for (size_t k = 0; !needed && k < projection.size(); ++k) needed = !projection[k]->Equals(*list[k]);
    if (!needed) {
        // The child is released before the deletion, as the destructor would otherwise destroy the
        // node that is returned.
        SQLRowSource* taking_over = child.release();
        delete this;
        return taking_over;
    }
    // Maps each old child column to its place in the new list, with -1 for a column no longer
    // delivered by itself. For four columns and the list {c3, c1+c2, c0} it becomes {2, -1, -1,
    // 0}. It is filled before the renumbering below because `list` began as a copy of the same
    // expression pointers, whose column ids that loop overwrites.
    std::vector<int32_t> position(static_cast<size_t>(columns), -1);
    for (size_t j = 0; j < list.size(); ++j) {
        if (!list[j]->IsColumnRef()) continue;
        const int32_t column = static_cast<const SQLRSSCColumnRef&>(*list[j]).GetColumnId();
        if (column >= 0 && column < columns) position[static_cast<size_t>(column)] = static_cast<int32_t>(j);
    }
    for (SQLRSSCValueExprRefPtr& expression : projection) {
        pSQLRSSCColumnRefList read;
        expression->GetColumnRefs(0, 1, read);
        // Continuing the example, c3+c0 is reachable and will read columns 0 and 2, while c1+c2 is
        // not and becomes a reference to column 1. An expression that reads no column passes too
        // and is still evaluated here.
        const bool reachable = std::ranges::all_of(read, [&](const SQLRSSCColumnRef* reference) {
            const int32_t column = reference->GetColumnId();
            return column >= 0 && column < columns && position[static_cast<size_t>(column)] != -1;
        });
        if (reachable) {
            for (SQLRSSCColumnRef* reference : read)
                reference->SetColumnId(position[static_cast<size_t>(reference->GetColumnId())]);
            continue;
        }
        // The child computes the expression now.
        const auto same = std::ranges::find_if(list, [&](const auto& entry) { return expression->Equals(*entry); });
        if (same == list.end())
            sql_internal_error(__FILE__, __LINE__, "Unexpected projection after SQLRSProject::PushProject");
        const auto m = static_cast<int32_t>(same - list.begin());
        expression = std::make_shared<SQLRSSCColumnRef>(0, m, *child->GetColumnDescriptor(m));
    }
    // The expressions may have been replaced, so the descriptors are copied anew at the next
    // request.
    descriptorCopies.clear();
    return this;
}

void SQLRSProject::OptimizeNode() {
    for (const SQLRSSCValueExprRefPtr& expression : projection) expression->SimplifySubqueries();
    child->OptimizeNode();
}

SQLRowSource* SQLRSProject::PullFilter(SQLSearchCondPtr&) {
    // A projection takes no part in this rewrite; the call reports an unexpected message and does
    // not come back, hence no return value.
    sql_unexpected_message("SQLRSProject", "PullFilter");
}

SQLRowSource* SQLRSProject::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSProject", "PullNullify");
}

// Translates sort keys on result columns into keys on child columns. With the projection {c2, 7,
// c0+1}, keys on columns 0 and 1 become one key on child column 2, while a key on column 2 is
// refused. The translated keys are collected separately, so a refusal leaves the caller's list as
// it was.
int32_t SQLRSProject::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    const int32_t columns = child->NumResultCols();
    std::vector<bool> seen(static_cast<size_t>(columns), false);
    SQLSortSpecList passed;
    for (const SQLSortSpec& key : specifications) {
        if (key.column < 0 || static_cast<size_t>(key.column) >= projection.size()) return 0;
        const SQLRSSCValueExpr& expression = *projection[static_cast<size_t>(key.column)];
        if (expression.IsIntegerConst()) continue;  // a constant orders nothing
        if (!expression.IsColumnRef()) return 0;
        const int32_t target = static_cast<const SQLRSSCColumnRef&>(expression).GetColumnId();
        // A column that an earlier key already sorts on needs no second key.
        if (target < 0 || target >= columns || seen[static_cast<size_t>(target)]) continue;
        seen[static_cast<size_t>(target)] = true;
        SQLSortSpec copy = key;
        copy.column = target;
        passed.push_back(copy);
    }
    // If only constants were asked for, no key is left; the child is not consulted and the sort
    // counts as done.
    if (!passed.empty() && child->PushSort(passed, nullOrder) == 0) return 0;
    specifications.clear();
    return 1;
}

// Ignores the expressions offered and answers with one plain reference for each of this node's own
// columns, so two result columns give references to 0 and 1. The cleared flag tells the caller to
// go on removing duplicates itself.
SQLRowSource* SQLRSProject::PushProject(SQLRSSCValueExprRefPtrList& list, int32_t& childDistinct) {
    childDistinct = 0;
    list.clear();
    const int32_t columns = NumResultCols();
    for (int32_t i = 0; i < columns; ++i)
        list.push_back(std::make_shared<SQLRSSCColumnRef>(0, i, *GetColumnDescriptor(i)));
    return this;
}

SQLRowSource* SQLRSProject::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList*,
                                        int32_t& combined) {
    SQLGetDBInstanceVisitor walk;
    // The child is walked first, and joins are combined below only if the walk finds a single
    // instance that passes the test on its attribute. Otherwise `combined` is 0 and the tree is
    // unchanged.
    child->Accept(walk);
    combined = 0;
    if (walk.IsSingle() == 0 || walk.GetInstance() == nullptr || walk.GetInstance()->GetAttribute1() == 0) return this;
    // The child's own flag ends in this local; the caller's flag is raised only when something was
    // combined.
    int32_t scratch = 0;
    sql_replace_input(child, child->CombineJoin(instance, scratch, nullptr, combined));
    if (combined != 0) flag = 1;
    return this;
}

SQLRowSource* SQLRSProject::CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                       int32_t& ok) {
    // Optimize may delete this object. If it returns another node, no member may be touched any
    // more and that node takes the request. If the projection stays, `ok` is 0 and `other` and
    // `condition` are left as they were.
    SQLRowSource* optimized = Optimize(nullptr, nullptr);
    if (optimized != this) return optimized->CreateJoin(joinType, other, condition, ok);
    ok = 0;
    return this;
}

SQLRowSource* SQLRSProject::CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) {
    SQLRowSource* optimized = Optimize(nullptr, nullptr);
    if (optimized != this) return optimized->CreateConstLeftOuterJoin(condition);
    // The new node becomes the owner of this projection, so the caller must replace its pointer
    // with the returned one and not delete the old one.
    auto* kept = new SQLRSConstLeftOuterJoin(std::unique_ptr<SQLRowSource>(this), std::move(condition));
    kept->SkipCombining();
    return kept;
}

SQLRowSource* SQLRSProject::CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                                int32_t& ok) {
    SQLRowSource* optimized = Optimize(nullptr, nullptr);
    if (optimized != this) return optimized->CreateLeftOuterJoin(joinType, other, condition, ok);
    ok = 0;
    return this;
}

// Keeps the requested expressions, gathers what they read as the request to the child, and then
// renumbers their references to the child's new columns. The parent's mapping gets one entry for
// each old column: of three columns with 0 and 2 requested, it becomes {0, -1, 1}.
SQLRowSource* SQLRSProject::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSProject", info, "in");
    SQLRSSimplifyInfo childInfo;
    SQLUsageWalk walk(info, distinct == 1);
    SQLRSSCValueExprRefPtrList kept;
    for (size_t i = 0; i < projection.size(); ++i) {
        if (!walk.Requests(static_cast<int32_t>(i))) {
            if (info != nullptr) info->Mapping().push_back(-1);
            continue;
        }
        // Only kept expressions are visited, so child columns read by dropped ones alone are not
        // requested.
        SQLSimplifyTreeVisitor visitor(childInfo.Usage(), walk.Languages());
        projection[i]->Accept(visitor);
        // The new position is the size before the append, so this line has to precede the next
        // one.
        if (info != nullptr) info->Mapping().push_back(static_cast<int32_t>(kept.size()));
        kept.push_back(std::move(projection[i]));
    }
    // A row source has at least one column: the stand-by constant reads nothing of the child.
    if (kept.empty()) kept.push_back(std::make_shared<SQLRSSCIntegerConst>(0));
    if (kept.size() != projection.size()) descriptorCopies.clear();
    projection = std::move(kept);

    sql_simplify_child(child, &childInfo);
    // An empty mapping means that the child's columns stayed where they were. With {0, -1, 1}, a
    // reference to column 2 has to become one to column 1.
    if (!childInfo.Mapping().empty()) {
        pSQLRSSCColumnRefList references;
        for (const SQLRSSCValueExprRefPtr& expression : projection)
            expression->GetColumnRefs(0, kLocalColumnRefs, references);
        sql_renumber_column_refs(references, childInfo.Mapping());
    }
    sql_trace_simplify(*this, "SQLRSProject", info, "out");
    return this;
}

SQLRowSource* SQLRSProjectExtension::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSProjectExtension", info, "in");
    SQLRSSimplifyInfo childInfo;
    SQLUsageWalk walk(info, false);
    // Without a record nothing is known about the parent's use, so the extension has to stay. This
    // also guarantees that `info` is not null where the mapping is written below.
    bool extensionNeeded = info == nullptr;
    for (size_t i = 0; i < projection.size(); ++i) {
        const bool requested = walk.Requests(static_cast<int32_t>(i));
        // With `passThrough` at 3, id 2 is still a child column and id 3 the first one of the
        // extension.
        if (info != nullptr && walk.RequestedId() >= passThrough) extensionNeeded = true;
        if (!requested) continue;
        SQLSimplifyTreeVisitor visitor(childInfo.Usage(), walk.Languages());
        projection[i]->Accept(visitor);
    }
    // The child is a leaf: it keeps its columns and reports no mapping.
    sql_simplify_child(child, &childInfo);
    if (!extensionNeeded) {
        SQLLogger& log = SQLLogger::Instance();
        if (log.Traces(kSQLTraceSimplify)) log << "*** No columns from extension are requested ***" << sql_endl;
        // Passed columns keep their numbers and the rest are marked as gone: two passed columns
        // out of four give {0, 1, -1, -1}.
        for (int32_t i = 0; i < passThrough; ++i) info->Mapping().push_back(i);
        info->Mapping().insert(info->Mapping().end(), projection.size() - static_cast<size_t>(passThrough), -1);
    }
    sql_trace_simplify(*this, "SQLRSProjectExtension", info, "out");
    if (extensionNeeded) return this;
    // Everything that reads this object, the trace included, has to come before the deletion, and
    // the child is released first so that it survives.
    SQLRowSource* leaf = child.release();
    delete this;
    return leaf;
}

}  // namespace tarv
