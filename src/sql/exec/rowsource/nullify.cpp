/*
 * Passes on every row of a child row source, with the listed columns set to NULL where the
 * condition is not TRUE. While the tree is optimised, filters, sorts, groupings and projections
 * arrive from above, and the step lets down what its nullifying cannot change. Where it has become
 * needless it deletes itself and answers its child, so a caller must go on with the returned
 * pointer alone. For the run, DoPrepare gives each listed column a store of its own and leaves the
 * others on the child's stores; DoFetch then fills the listed ones row by row.
 */
#include "sql/exec/rowsource/nullify.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/truth.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"

namespace tarv {

namespace {

/// `a` AND `b`, either of which may be missing.
SQLSearchCondPtr both(SQLSearchCondPtr a, SQLSearchCondPtr b) {
    // One missing side answers the other, and two answer null, so no AND is built over an empty
    // operand.
    if (!a) return b;
    if (!b) return a;
    return std::make_unique<SQLRSSCAnd>(std::move(a), std::move(b));
}

}  // namespace

SQLRSNullify::SQLRSNullify(std::unique_ptr<SQLRowSource> child, SQLColumnIdList columns, SQLSearchCondPtr condition)
    : child(std::move(child)), columnIds(std::move(columns)), condition(std::move(condition)) {}

SQLRSNullify::~SQLRSNullify() {
    condition.reset();
    child.reset();
}

bool SQLRSNullify::Lists(int32_t column) const {
    return std::ranges::find(columnIds, column) != columnIds.end();
}

// Sorting first lets neighbours and duplicates merge: 5, 2, 3, 3 becomes 2, 3, 3, 5 and gives the
// ranges 2 to 3 and 5 to 5.
SQLColumnRanges SQLRSNullify::Ranges() const {
    SQLColumnIdList sorted = columnIds;
    std::ranges::sort(sorted);
    SQLColumnRanges ranges;
    for (const int column : sorted) {
        if (!ranges.empty() && ranges.back().last + 1 >= column) {
            ranges.back().last = std::max(ranges.back().last, column);
            continue;
        }
        ranges.push_back({column, column});
    }
    return ranges;
}

// The child is released before the delete, or the destructor would destroy the node that is
// answered. Ownership passes to the caller, and no member may be touched afterwards.
SQLRowSource* SQLRSNullify::Leave() {
    SQLRowSource* taking_over = child.release();
    delete this;
    return taking_over;
}

void SQLRSNullify::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    child->GetColumnRefs(level, mode, list);
    condition->GetColumnRefs(level, mode, list);
}

// The step drops no row, so its own condition cannot reject one and only the child's answer
// counts.
int32_t SQLRSNullify::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSNullify::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                       const pSQLParameterList& parameters) {
    child->CRefs2ParameterRefs(level, columns, parameters);
    condition->CRefs2ParameterRefs(level, columns, parameters);
}

SQLRowSource* SQLRSNullify::Simplify(SQLRSSimplifyInfo* info) {
    sql_simplify_child(child, info);
    return this;
}

SQLRowSource* SQLRSNullify::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    sql_replace_input(child, child->Optimize(hints, enclosing));
    return this;
}

void SQLRSNullify::OptimizeNode() {
    child->OptimizeNode();
    SQLRSSCSearchCond* self = condition.get();
    condition = self->SimplifySubqueries(std::move(condition));
}

SQLRowSource* SQLRSNullify::PushFilter(SQLSearchCondPtr pushed, SQLSearchCondPtr& rest) {
    rest.reset();
    if (!pushed) return this;
    // Conjuncts that read no listed column give the same result below the step as above it. Of the
    // others, a test such as c = 5 is UNKNOWN once c is NULL and so rejects every nullified row,
    // while c IS NULL accepts one.
    pSQLRSSCSearchCondList conjuncts, independent, accepting, rejecting;
    SQLRSSCSearchCond::AddToConjunctList(std::move(pushed), conjuncts);
    const SQLColumnRanges ranges = Ranges();
    for (SQLSearchCondPtr& conjunct : conjuncts) {
        pSQLRSSCColumnRefList references;
        conjunct->GetColumnRefs(0, 1, references);
        const bool reads_nullified =
            std::ranges::any_of(references, [&](const SQLRSSCColumnRef* r) { return Lists(r->GetColumnId()); });
        if (!reads_nullified)
            independent.push_back(std::move(conjunct));
        else if (sql_truth_set_contains(conjunct->GetNullifiedBehaviour(0, ranges), kTruthTrue))
            accepting.push_back(std::move(conjunct));
        else
            rejecting.push_back(std::move(conjunct));
    }
    // Nullified rows may still pass here, so the step stays. The accepting conjuncts must see the
    // NULLs and go back in `rest`, with whatever the child left of the independent ones.
    if (rejecting.empty()) {
        SQLSearchCondPtr left;
        if (SQLSearchCondPtr down = sql_conjunction(std::move(independent)))
            sql_replace_input(child, child->PushFilter(std::move(down), left));
        rest = both(std::move(left), sql_conjunction(std::move(accepting)));
        return this;
    }
    // Every row that the step would nullify is rejected anyway: the rows that pass are those of its condition.
    SQLSearchCondPtr down =
        both(both(both(sql_conjunction(std::move(rejecting)), sql_conjunction(std::move(accepting))),
                  sql_conjunction(std::move(independent))),
             std::move(condition));
    // What the child does not take becomes a filter directly over it, so `rest` stays empty and no
    // conjunct is lost when the step leaves.
    SQLSearchCondPtr left;
    sql_replace_input(child, child->PushFilter(std::move(down), left));
    if (left) child = std::make_unique<SQLRSFilter>(std::move(child), std::move(left));
    return Leave();
}

SQLRowSource* SQLRSNullify::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSNullify", "PullFilter");
}

SQLRowSource* SQLRSNullify::PullNullify(SQLColumnIdList& columns, SQLSearchCondPtr& pulled) {
    columns = std::move(columnIds);
    pulled = std::move(condition);
    return Leave();
}

// A key on a listed column must be sorted by its value after nullifying, which the child does not
// have, so the answer is 0. Other keys have the same values below, and the step keeps the order of
// the rows.
int32_t SQLRSNullify::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    if (std::ranges::any_of(specifications, [&](const SQLSortSpec& key) { return Lists(key.column); })) return 0;
    return child->PushSort(specifications, nullOrder);
}

SQLRowSource* SQLRSNullify::PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) {
    // The grouping may go below only if no group column and no argument of a set function is a
    // listed column. COUNT(*) is no obstacle, since the step passes on every row.
    bool uses = std::ranges::any_of(columns, [&](const SQLRSGroupCol& c) { return Lists(c.columnId); });
    for (const SQLRSGroupSpec& spec : specifications) {
        switch (spec.kind) {
            case SQLRSGroupSpec::kGroupColumn: uses = uses || Lists(spec.columnId); break;
            case SQLRSGroupSpec::kSetFunction: {
                pSQLRSSCColumnRefList references;
                spec.expression->GetColumnRefs(0, 1, references);
                for (const SQLRSSCColumnRef* r : references) uses = uses || Lists(r->GetColumnId());
                break;
            }
            case SQLRSGroupSpec::kCountStar: break;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected type");
        }
    }
    if (uses) {
        ok = 0;
        return this;
    }
    // The nullified columns play no part in the grouping.
    SQLRowSource* answer = child->PushGroup(columns, specifications, ok);
    sql_replace_input(child, answer);
    return Leave();
}

SQLRowSource* SQLRSNullify::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    // The answer is 0 on every path: rows that differ below the step can become equal once their
    // columns are NULL.
    distinct = 0;
    const int32_t columns = child->NumResultCols();
    std::vector<bool> marked(static_cast<size_t>(columns), false);
    const auto mark = [&](int32_t column) {
        if (column >= 0 && column < columns) marked[static_cast<size_t>(column)] = true;
    };
    for (const SQLRSSCValueExprRefPtr& item : projection) {
        pSQLRSSCColumnRefList references;
        item->GetColumnRefs(0, 1, references);
        for (const SQLRSSCColumnRef* r : references) mark(r->GetColumnId());
    }
    // A listed column that the projection does not read need not be nullified. The condition's
    // columns are marked only after this, or a column that the condition alone reads would stay
    // listed.
    std::erase_if(columnIds,
                  [&](int column) { return column < 0 || column >= columns || !marked[static_cast<size_t>(column)]; });
    pSQLRSSCColumnRefList read;
    if (!columnIds.empty()) {
        condition->GetColumnRefs(0, 1, read);
        for (const SQLRSSCColumnRef* r : read) mark(r->GetColumnId());
        // The child gets plain columns, because the caller's expressions would be computed there
        // from values not yet nullified. With column 3 listed, a projection that reads 1 and 3 and
        // a condition that reads 4, it is asked for 1, 3 and 4.
        projection.clear();
        for (int32_t j = 0; j < columns; ++j)
            if (marked[static_cast<size_t>(j)])
                projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, j, *child->GetColumnDescriptor(j)));
    }
    int32_t childDistinct = 0;
    sql_replace_input(child, child->PushProject(projection, childDistinct));
    if (columnIds.empty()) return Leave();
    // Columns are now numbered by their place in the projection. If the child leaves 1, 3 and 4 in
    // that order they become 0, 1 and 2: the listed column is then 1 and the condition reads 2. A
    // needed column without a place is an internal error.
    std::vector<int32_t> position(static_cast<size_t>(columns), -1);
    for (size_t k = 0; k < projection.size(); ++k) {
        if (!projection[k]->IsColumnRef()) continue;
        const int32_t column = static_cast<const SQLRSSCColumnRef&>(*projection[k]).GetColumnId();
        if (column >= 0 && column < columns) position[static_cast<size_t>(column)] = static_cast<int32_t>(k);
    }
    const auto moved = [&](int32_t column) {
        const int32_t to = column >= 0 && column < columns ? position[static_cast<size_t>(column)] : -1;
        if (to < 0)
            sql_internal_error(__FILE__, __LINE__, "Unexpected column %d after SQLRSNullify::PushProject", column);
        return to;
    };
    for (SQLRSSCColumnRef* r : read) r->SetColumnId(moved(r->GetColumnId()));
    for (int& column : columnIds) column = moved(column);
    return this;
}

SQLRowSource* SQLRSNullify::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*,
                                        int32_t& combined) {
    combined = 0;
    return this;
}

std::unique_ptr<SQLRowSource> SQLRSNullify::DoClone(SQLCloneContext) {
    throw SQLException("QP000", 215, "Unexpected message SQLRSNullify::DoClone");
}

void SQLRSNullify::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    const int32_t columns = child->NumResultCols();
    {
        SQLRSPrepareLevel level(info, *child);
        condition->GetValueStore(info);
    }
    // The vectors get their final size before addresses are taken, because `outputStores` points
    // into `nullStores` and a later resize would leave those pointers dangling.
    nullStores.assign(columnIds.size(), SQLValueStore());
    arrayLengths.assign(columnIds.size(), 0);
    listedChildStores.assign(columnIds.size(), nullptr);
    outputStores.assign(static_cast<size_t>(columns), nullptr);
    for (size_t i = 0; i < columnIds.size(); ++i) {
        const int column = columnIds[i];
        if (column < 0 || column >= columns)
            sql_internal_error(__FILE__, __LINE__, "Unexpected nullified column %d", column);
        outputStores[static_cast<size_t>(column)] = &nullStores[i];
        listedChildStores[i] = child->GetValueStoreAddr(column);
    }
    for (int32_t j = 0; j < columns; ++j)
        if (outputStores[static_cast<size_t>(j)] == nullptr)
            outputStores[static_cast<size_t>(j)] = child->GetValueStoreAddr(j);
}

SQLValueStore* SQLRSNullify::DoGetValueStoreAddr(int32_t column) {
    return outputStores.at(static_cast<size_t>(column));
}

void SQLRSNullify::DoExec() {
    child->Exec();
    firstRow = true;
}

int32_t SQLRSNullify::DoFetch() {
    if (child->Fetch() == 0) return 0;
    // The first row of each execution fixes the array lengths: an array of 3 gives 3, a scalar or
    // an empty array 0.
    if (firstRow) {
        for (size_t i = 0; i < columnIds.size(); ++i) {
            const SQLValueStore& source = *listedChildStores[i];
            arrayLengths[i] = source.GetType() == QUARL_ARRAY ? source.GetCount() : 0;
            if (arrayLengths[i] > 0) nullStores[i].SetArray(arrayLengths[i]);
        }
        firstRow = false;
    }
    // FALSE and UNKNOWN both nullify.
    const bool keep = condition->Evaluate() == kTruthTrue;
    for (size_t i = 0; i < columnIds.size(); ++i) {
        if (keep) {
            nullStores[i].Assign(*listedChildStores[i]);
        } else if (arrayLengths[i] == 0) {
            nullStores[i].ChangeType(listedChildStores[i]->GetType());
            nullStores[i].SetNull();
        } else {
            // An array keeps its shape: a length of 3 gives three NULL elements, not one NULL in
            // place of the array.
            for (int32_t e = 0; e < arrayLengths[i]; ++e) nullStores[i].GetElement(e).SetNull();
        }
    }
    return 1;
}

void SQLRSNullify::DoBreak() {
    child->Break();
    condition->Reset();
}

void SQLRSNullify::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSNullify(" << sql_endl << sql_indent << "Condition:" << sql_endl << sql_indent;
    condition->Print();
    log << sql_unindent << "Nullify column ids:";
    for (const int column : columnIds) log << static_cast<uint32_t>(column) << " ";
    log << sql_endl << "Child:" << sql_endl << sql_indent;
    child->PrintColumnDescriptors();
    log << sql_unindent << sql_unindent << ")" << sql_endl;
}

// The visitor sees the child and the condition before the step itself.
void SQLRSNullify::AcceptChildren(SQLVisitor& visitor) {
    child->Accept(visitor);
    condition->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

}  // namespace tarv
