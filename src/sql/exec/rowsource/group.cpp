/*
 * Groups the child's rows and computes MIN, MAX, SUM, AVG and COUNT for each group. Prepare turns
 * the output specifications into a flat list of accumulators, and the first fetch then reads the
 * whole child. Keys and running values go to two row buffers, joined by pairs of handles that are
 * found through a hash table of keys or through an ordered index. The groups always end up in that
 * index, whose cursor delivers them in key order, so a sort on grouping columns can be absorbed.
 * The optimiser's methods rewrite the column numbers and specifications that Prepare reads, so
 * they belong before it.
 */
#include "sql/exec/rowsource/group.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group_key_table.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/row_order.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/simplify_visitor.h"
#include "sql/wire/value_arithmetic.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

namespace {

// Print indexes this by the set function's value, so the order must follow the enumeration from
// kMin to kCount.
constexpr const char* kFunctionNames[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};

[[noreturn]] void unexpected_kind(int32_t kind) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", kind);
}

void check_function(int32_t function) {
    if (function < SQLRSGroupSpec::kMin || function > SQLRSGroupSpec::kCount)
        sql_internal_error(__FILE__, __LINE__, "Unexpected type");
}

// A count starts at 0 and is never NULL, hence not nullable, unlike the results of the other
// functions.
ColumnDescriptor integer_descriptor() {
    return {"", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1};
}

// MIN, MAX and SUM are NULL for a group whose arguments are all NULL, so the result is nullable.
// The argument's column name does not carry over to it.
ColumnDescriptor nullable_unnamed(ColumnDescriptor descriptor) {
    descriptor.name.clear();
    descriptor.nullable = kColumnNullable;
    return descriptor;
}

[[gnu::always_inline]] inline void increment(SQLValueStore& counter) {
    // A store that holds no integer yet counts as 0, and the addition is the checked one.
    counter.SetInteger(sql_checked_add(counter.GetType() == QUARL_INTEGER ? counter.GetInteger() : 0, 1));
}

double as_double(const SQLValueStore& value) {
    return value.GetType() == QUARL_REAL ? value.GetReal() : value.GetInteger();
}

}  // namespace

SQLRSGroup::SQLRSGroup(std::unique_ptr<SQLRowSource> child, SQLRSGroupColList groupCols, SQLRSGroupSpecList groupSpecs)
    : child(std::move(child)), groupCols(std::move(groupCols)), groupSpecs(std::move(groupSpecs)) {}

SQLRSGroup::~SQLRSGroup() {
    // The cursor walks the index, so it goes before it.
    cursor.reset();
    groups.reset();
    // The owned expressions go last first.
    while (!ownedExprs.empty()) ownedExprs.pop_back();
}

void SQLRSGroup::AbsorbSort(SQLSortSpecList specifications, int32_t nullsAfter) {
    // DoPrepare matches sort keys and grouping columns by position: key i must sort grouping
    // column i. PushSort reorders the grouping columns before it calls this.
    sortSpecs = std::move(specifications);
    nullsAfterData = nullsAfter;
}

void SQLRSGroup::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    for (const SQLRSGroupSpec& spec : groupSpecs)
        if (spec.expression) spec.expression->GetColumnRefs(level, mode, list);
    child->GetColumnRefs(level, mode, list);
}

int32_t SQLRSGroup::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    // Without grouping columns one row comes out even when no row goes in, so nothing that the
    // child rejects can empty this result.
    if (groupCols.empty()) return 0;
    return child->RejectsAllOnNullifiedCols(level, ranges) != 0 ? 1 : 0;
}

void SQLRSGroup::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                     const pSQLParameterList& parameters) {
    for (SQLRSGroupSpec& spec : groupSpecs) {
        if (!spec.expression) continue;
        // An argument that is itself a matching column reference cannot change in place: the call
        // returns its replacement, or null when the expression stays.
        SQLValueExprPtr replacement = spec.expression->CRefs2ParameterRefs(level, columns, parameters);
        if (replacement) spec.expression = std::move(replacement);
    }
    child->CRefs2ParameterRefs(level, columns, parameters);
}

void SQLRSGroup::AddGroupColumnsAsOutputs() {
    for (const SQLRSGroupCol& column : groupCols) {
        // Column and language must both match: column 3 in language 1 and column 3 in all its
        // languages are different outputs. Missing ones are appended, so the numbers of the
        // existing outputs hold.
        const bool output = std::ranges::any_of(groupSpecs, [&](const SQLRSGroupSpec& spec) {
            return spec.kind == SQLRSGroupSpec::kGroupColumn && spec.columnId == column.columnId &&
                   spec.language == column.language;
        });
        if (output) continue;
        SQLRSGroupSpec added;
        added.columnId = column.columnId;
        added.language = column.language;
        added.kind = SQLRSGroupSpec::kGroupColumn;
        groupSpecs.push_back(std::move(added));
    }
}

SQLRowSource* SQLRSGroup::Optimize(const SQLHints* hints, SQLEnclosingCondList*) {
    // Conditions from above speak of the grouping's outputs, not of the child's columns, so the
    // child gets none of them.
    sql_replace_input(child, child->Optimize(hints, nullptr));
    // A child that groups names each grouping column among its outputs, as a filter below a grouping adds those
    // that its condition reads: a grouping column that no output reads goes along behind the outputs, and a
    // projection above the child leaves it out again.
    const size_t outputs = groupSpecs.size();
    AddGroupColumnsAsOutputs();
    int32_t accepted = 0;
    sql_replace_input(child, child->PushGroup(groupCols, groupSpecs, accepted));
    if (accepted == 0) {
        groupSpecs.resize(outputs);
        return this;
    }
    // The child groups now and owns both lists.
    std::unique_ptr<SQLRowSource> taking_over = std::move(child);
    // From here on only locals may be used; the child has been moved out and the number of outputs
    // was taken before.
    delete this;
    // With two outputs and one grouping column that neither shows, the child now yields three
    // columns, and the projection keeps columns 0 and 1. When nothing was added, the child can
    // stand alone.
    if (static_cast<size_t>(taking_over->NumResultCols()) <= outputs) return taking_over.release();
    SQLRSSCValueExprRefPtrList projection;
    for (size_t i = 0; i < outputs; ++i) {
        const auto column = static_cast<int32_t>(i);
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, *taking_over->GetColumnDescriptor(column)));
    }
    return new SQLRSProject(std::move(taking_over), std::move(projection), 0);
}

void SQLRSGroup::OptimizeNode() {
    for (SQLRSGroupSpec& spec : groupSpecs)
        if (spec.expression) spec.expression->SimplifySubqueries();
    child->OptimizeNode();
}

SQLRowSource* SQLRSGroup::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    rest.reset();
    if (!condition) return this;
    // A condition on grouping columns accepts or rejects all rows of a group alike, so it may run
    // before the grouping and save work. One on an aggregate needs the finished group. With the
    // outputs column 4 and a SUM, the condition output 0 = 5 AND output 1 > 10 is split: the first
    // half goes below as column 4 = 5, the second comes back in the rest.
    pSQLRSSCSearchCondList conjuncts, above, below;
    SQLRSSCSearchCond::AddToConjunctList(std::move(condition), conjuncts);
    for (SQLSearchCondPtr& conjunct : conjuncts) {
        pSQLRSSCColumnRefList references;
        conjunct->GetColumnRefs(0, 1, references);
        // A one-language output is not plain, for the child has no column that holds just that
        // text. With grouping columns, a conjunct without references passes too: when it drops all
        // input, no group arises, which is the same result as dropping all groups.
        const bool plain = std::ranges::all_of(references, [&](const SQLRSSCColumnRef* reference) {
            const int32_t output = reference->GetColumnId();
            if (output < 0 || static_cast<size_t>(output) >= groupSpecs.size()) return false;
            const SQLRSGroupSpec& spec = groupSpecs[static_cast<size_t>(output)];
            return spec.kind == SQLRSGroupSpec::kGroupColumn && spec.language < 0;
        });
        // Without grouping columns the grouping yields its one row also of no rows: a condition that reads none
        // of its outputs decides that row, and would leave it standing below.
        if (!plain || (groupCols.empty() && references.empty())) {
            above.push_back(std::move(conjunct));
            continue;
        }
        // Renumbered only after the whole conjunct has qualified, because one that stays above
        // must keep reading output numbers.
        for (SQLRSSCColumnRef* reference : references)
            reference->SetColumnId(groupSpecs[static_cast<size_t>(reference->GetColumnId())].columnId);
        below.push_back(std::move(conjunct));
    }
    rest = sql_conjunction(std::move(above));
    if (below.empty()) return this;
    SQLSearchCondPtr pushed = sql_conjunction(std::move(below));
    SQLSearchCondPtr left;
    sql_replace_input(child, child->PushFilter(std::move(pushed), left));
    // What the child refuses already carries the child's column numbers, so it cannot go back to
    // the caller in the rest. A new filter directly below the grouping takes it.
    if (left) child = std::make_unique<SQLRSFilter>(std::move(child), std::move(left));
    descriptorsBuilt = false;
    return this;
}

int32_t SQLRSGroup::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    // Everything is checked before anything changes, so a refusal leaves both the sort and the
    // grouping as they were. An aggregate cannot be a sort key here, since the index orders the
    // groups by their keys alone.
    for (const SQLSortSpec& key : specifications) {
        if (key.column < 0 || static_cast<size_t>(key.column) >= groupSpecs.size()) return 0;
        if (groupSpecs[static_cast<size_t>(key.column)].kind != SQLRSGroupSpec::kGroupColumn) return 0;
    }
    // The order of grouping columns does not change which groups arise, so the sort keys may go to
    // the front. With grouping columns 1, 2, 5 and a sort on the output that shows 5, the order
    // becomes 5, 1, 2. The key is rewritten from output number to child column at the same time.
    SQLRSGroupColList ordered;
    SQLRSGroupColList rest = groupCols;
    for (SQLSortSpec& key : specifications) {
        const SQLRSGroupSpec& spec = groupSpecs[static_cast<size_t>(key.column)];
        ordered.push_back({spec.columnId, spec.language});
        key.column = spec.columnId;
        std::erase_if(rest, [&](const SQLRSGroupCol& column) { return column.columnId == spec.columnId; });
    }
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    groupCols = std::move(ordered);
    // Only a null order of 1 ranks NULLs before data. A value of 4 goes back to the caller as 2.
    const int32_t after = nullOrder == 1 ? 0 : 1;
    if (nullOrder == 4) nullOrder = 2;
    AbsorbSort(std::move(specifications), after);
    // The list has been moved from; clearing it gives the caller a list that is certainly empty.
    specifications.clear();
    return 1;
}

SQLRowSource* SQLRSGroup::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t& ok) {
    // A grouping takes no other grouping into itself, so the upper one stays where it is.
    ok = 0;
    return this;
}

SQLRowSource* SQLRSGroup::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    distinct = 0;
    // The new references below copy these descriptors, so they must exist before the child and the
    // specifications change.
    BuildDescriptors();
    const size_t outputs = groupSpecs.size();
    // 1. The outputs that the projection needs: each entry becomes a reference to the first output it reads that
    //    no earlier entry read, further such outputs go to the end, and an entry that reads none goes. Entry j then
    //    names the old output that the new output j is.
    std::vector<bool> taken(outputs, false);
    SQLRSSCValueExprRefPtrList front, further;
    for (const SQLRSSCValueExprRefPtr& entry : projection) {
        pSQLRSSCColumnRefList references;
        entry->GetColumnRefs(0, 1, references);
        bool placed = false;
        // Say the entries are output 2 + output 1 and then output 1. The first gives a reference
        // to 2 in front and one to 1 at the end; the second finds 1 taken and disappears. The list
        // becomes 2, 1, so new output 0 is old output 2.
        for (const SQLRSSCColumnRef* reference : references) {
            const int32_t output = reference->GetColumnId();
            if (output < 0 || static_cast<size_t>(output) >= outputs || taken[static_cast<size_t>(output)]) continue;
            taken[static_cast<size_t>(output)] = true;
            auto named = std::make_shared<SQLRSSCColumnRef>(0, output, outputDescriptors[static_cast<size_t>(output)]);
            (placed ? further : front).push_back(std::move(named));
            placed = true;
        }
    }
    projection = std::move(front);
    projection.insert(projection.end(), further.begin(), further.end());
    std::vector<int32_t> needed;
    for (const SQLRSSCValueExprRefPtr& entry : projection)
        needed.push_back(static_cast<const SQLRSSCColumnRef&>(*entry).GetColumnId());

    // 2. The child's columns that those outputs and the group columns read, each once.
    std::vector<int32_t> childColumns;
    const auto add = [&](int32_t column) {
        if (std::ranges::find(childColumns, column) == childColumns.end()) childColumns.push_back(column);
    };
    // The references are collected while they still carry the old numbers; step 3 renumbers them
    // once the child has its new columns.
    std::vector<pSQLRSSCColumnRefList> argumentRefs(outputs);
    for (const int32_t output : needed) {
        SQLRSGroupSpec& spec = groupSpecs[static_cast<size_t>(output)];
        if (spec.kind == SQLRSGroupSpec::kGroupColumn) {
            add(spec.columnId);
        } else if (spec.kind == SQLRSGroupSpec::kSetFunction) {
            spec.expression->GetColumnRefs(0, 1, argumentRefs[static_cast<size_t>(output)]);
            for (const SQLRSSCColumnRef* reference : argumentRefs[static_cast<size_t>(output)])
                add(reference->GetColumnId());
        } else if (spec.kind != SQLRSGroupSpec::kCountStar) {
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", spec.kind);
        }
    }
    // The grouping columns are needed even when no remaining output shows them, since dropping one
    // would merge groups.
    for (const SQLRSGroupCol& column : groupCols) add(column.columnId);
    SQLRSSCValueExprRefPtrList asked;
    for (const int32_t column : childColumns)
        asked.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, *child->GetColumnDescriptor(column)));
    // COUNT(*) without grouping columns reads no column, yet the child needs something to deliver
    // for each row, so its first column is requested.
    if (asked.empty()) asked.push_back(std::make_shared<SQLRSSCColumnRef>(0, 0, *child->GetColumnDescriptor(0)));
    const int32_t childCount = child->NumResultCols();
    // The child must not remove duplicates: equal rows each count in SUM, AVG and COUNT.
    int32_t childDistinct = 0;
    sql_replace_input(child, child->PushProject(asked, childDistinct));
    // The child may have reordered or extended the list, so the positions come from what it left.
    // If it holds columns 4 and 1, then column 4 moves to 0 and column 1 to 1.
    std::vector<int32_t> childPosition(static_cast<size_t>(childCount), -1);
    for (size_t k = 0; k < asked.size(); ++k) {
        if (!asked[k]->IsColumnRef()) continue;
        const int32_t column = static_cast<const SQLRSSCColumnRef&>(*asked[k]).GetColumnId();
        if (column >= 0 && column < childCount) childPosition[static_cast<size_t>(column)] = static_cast<int32_t>(k);
    }
    const auto moved = [&](int32_t column) {
        const int32_t position = column >= 0 && column < childCount ? childPosition[static_cast<size_t>(column)] : -1;
        if (position < 0) sql_internal_error(__FILE__, __LINE__, "Unexpected column %d after PushProject", column);
        return position;
    };

    // 3. The specifications of the needed outputs, in their new order, over the child's new columns.
    SQLRSGroupSpecList specifications;
    for (const int32_t output : needed) {
        SQLRSGroupSpec spec = groupSpecs[static_cast<size_t>(output)];
        if (spec.kind == SQLRSGroupSpec::kGroupColumn) spec.columnId = moved(spec.columnId);
        for (SQLRSSCColumnRef* reference : argumentRefs[static_cast<size_t>(output)])
            reference->SetColumnId(moved(reference->GetColumnId()));
        specifications.push_back(std::move(spec));
    }
    // 4. A group still yields its row when nothing of it is needed.
    if (specifications.empty()) {
        SQLRSGroupSpec count;
        count.kind = SQLRSGroupSpec::kCountStar;
        specifications.push_back(count);
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(
            0, 0, ColumnDescriptor("", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1)));
    }
    groupSpecs = std::move(specifications);
    // 5. The group columns follow their columns.
    for (SQLRSGroupCol& column : groupCols) column.columnId = moved(column.columnId);
    // The absorbed sort keys name child columns as well, and each belongs to a grouping column, so
    // they move with them.
    if (sortSpecs)
        for (SQLSortSpec& key : *sortSpecs) key.column = moved(key.column);
    descriptorsBuilt = false;
    outputDescriptors.clear();
    return this;
}

SQLRowSource* SQLRSGroup::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList*,
                                      int32_t& combined) {
    // The joins below combine; the grouping itself is no part that a join can take into its statement, so it
    // answers as not combined.
    int32_t scratch = 0;
    int32_t below = 0;
    // The child's flag goes into a scratch variable, as only the fact that something below was
    // combined is reported upwards.
    sql_replace_input(child, child->CombineJoin(instance, scratch, nullptr, below));
    if (below != 0) flag = 1;
    // The instance that the child's answer left here is owned by this call. It is freed and
    // cleared, so the caller gets none along with the answer that nothing was combined.
    delete instance;
    instance = nullptr;
    combined = 0;
    return this;
}

void SQLRSGroup::PushHints(const SQLHints* hints) {
    child->PushHints(hints);
}

SQLRowSource* SQLRSGroup::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSGroup", "PullFilter");
}

SQLRowSource* SQLRSGroup::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSGroup", "PullNullify");
}

std::unique_ptr<SQLRowSource> SQLRSGroup::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> child_copy = child->DoClone(context);
    SQLRSGroupSpecList specs = groupSpecs;
    for (SQLRSGroupSpec& spec : specs)
        if (spec.expression) spec.expression = spec.expression->Clone(context);
    return std::make_unique<SQLRSGroup>(std::move(child_copy), groupCols, std::move(specs));
}

void SQLRSGroup::BuildDescriptors() {
    // Built on demand and kept until the child or the outputs change; code that changes either
    // must clear the flag. The list is built aside, so a failure leaves the previous one whole.
    // Pointers handed out by DoGetColumnDescriptor end with the next rebuild.
    if (descriptorsBuilt) return;
    std::vector<ColumnDescriptor> built;
    for (const SQLRSGroupSpec& spec : groupSpecs) {
        switch (spec.kind) {
            case SQLRSGroupSpec::kGroupColumn: {
                ColumnDescriptor column = *child->GetColumnDescriptor(spec.columnId);
                // One language taken out of a multi-language column is a plain string, so both
                // type and depth are replaced.
                if (spec.language >= 0) {
                    column.type = QUARL_STRING;
                    column.depth = 1;
                }
                built.push_back(std::move(column));
                break;
            }
            case SQLRSGroupSpec::kSetFunction:
                check_function(spec.setFunction);
                if (spec.setFunction == SQLRSGroupSpec::kCount) {
                    built.push_back(integer_descriptor());
                } else if (spec.setFunction == SQLRSGroupSpec::kAvg) {
                    built.push_back({"", QUARL_REAL, 0, false, kLengthFixed, kColumnNullable, 1});
                } else {
                    built.push_back(nullable_unnamed(spec.expression->GetColumnDescriptor()));
                }
                break;
            case SQLRSGroupSpec::kCountStar: built.push_back(integer_descriptor()); break;
            default: unexpected_kind(spec.kind);
        }
    }
    outputDescriptors = std::move(built);
    descriptorsBuilt = true;
}

void SQLRSGroup::DoPrepare(SQLRSPrepareInfo& info) {
    child->Prepare(info);
    BuildDescriptors();
    std::vector<SQLValueStore> outputs(groupSpecs.size());

    // The accumulators in the order of the specifications; AVG runs as a SUM and a COUNT over its argument. The
    // SUM of an AVG keeps the argument's type, so that an integer sum leaves its range alike in memory and in the
    // file.
    std::vector<Accumulator> expanded;
    std::vector<ColumnDescriptor> accumulator_descriptors;
    std::vector<SQLValueStore> starts;
    // Keeps three lists in step: the accumulator, the descriptor of its buffer column and its
    // start value. COUNT must start at 0, because Accumulate copies the first argument into a
    // total that is NULL. The others start at NULL, so a group without any value keeps NULL.
    const auto add = [&](SQLRSGroupSpec::Kind kind, SQLRSGroupSpec::SetFunction function, SQLRSSCValueExpr* argument,
                         ColumnDescriptor descriptor, bool counts) {
        expanded.push_back({kind, function, argument, nullptr, false});
        accumulator_descriptors.push_back(std::move(descriptor));
        SQLValueStore start;
        if (counts) {
            start.SetInteger(0);
        } else {
            start.SetNull();
        }
        starts.push_back(std::move(start));
    };
    for (const SQLRSGroupSpec& spec : groupSpecs) {
        if (spec.kind == SQLRSGroupSpec::kGroupColumn) continue;
        if (spec.kind == SQLRSGroupSpec::kCountStar) {
            add(spec.kind, SQLRSGroupSpec::kCount, nullptr, integer_descriptor(), true);
            continue;
        }
        if (spec.kind != SQLRSGroupSpec::kSetFunction) unexpected_kind(spec.kind);
        check_function(spec.setFunction);
        SQLRSSCValueExpr* argument = spec.expression.get();
        switch (spec.setFunction) {
            case SQLRSGroupSpec::kCount:
                add(spec.kind, SQLRSGroupSpec::kCount, argument, integer_descriptor(), true);
                break;
            // One AVG output takes two neighbouring accumulators. The specifications key, AVG(x),
            // MAX(y) become SUM(x), COUNT(x), MAX(y), and ProduceRow must consume them in this
            // same order.
            case SQLRSGroupSpec::kAvg:
                add(spec.kind, SQLRSGroupSpec::kSum, argument, nullable_unnamed(argument->GetColumnDescriptor()),
                    false);
                add(spec.kind, SQLRSGroupSpec::kCount, argument, integer_descriptor(), true);
                break;
            default:
                add(spec.kind, spec.setFunction, argument, nullable_unnamed(argument->GetColumnDescriptor()), false);
        }
    }

    // The arguments and the one-language keys read the child's current row.
    std::vector<SQLValueExprPtr> key_exprs;
    std::vector<SQLValueStore*> key_values;
    std::vector<ColumnDescriptor> key_descriptors;
    {
        SQLRSPrepareLevel scope(info, *child);
        // The SUM and the COUNT of an AVG read one evaluation of their argument; a column reference has its value
        // in the child's row already.
        const SQLRSSCValueExpr* evaluated = nullptr;
        for (Accumulator& accumulator : expanded) {
            if (!accumulator.argument) continue;
            accumulator.value = accumulator.argument->GetValueStore(info);
            // Both halves of an AVG point to the same argument, so only the first evaluates it.
            // This works only while they stay next to each other, as just the previous argument is
            // remembered.
            accumulator.evaluates = accumulator.argument != evaluated && !accumulator.argument->IsColumnRef();
            evaluated = accumulator.argument;
        }
        for (const SQLRSGroupCol& column : groupCols) {
            ColumnDescriptor descriptor = *child->GetColumnDescriptor(column.columnId);
            if (column.language < 0) {
                // A whole-column key is read straight from the child's store and follows each
                // fetch by itself. A one-language key has a store of its own, which is current
                // only after its expression has been evaluated for the row.
                key_values.push_back(child->GetValueStoreAddr(column.columnId));
                key_descriptors.push_back(std::move(descriptor));
                continue;
            }
            auto one_language = std::make_unique<SQLRSSCMLOneLang>(column.language);
            one_language->AddArgument(std::make_unique<SQLRSSCColumnRef>(0, column.columnId, descriptor));
            key_values.push_back(one_language->GetValueStore(info));
            // One language's text of an array of them: a buffer that took the depth would read it back as an array.
            descriptor.type = QUARL_STRING;
            descriptor.depth = 1;
            key_descriptors.push_back(std::move(descriptor));
            key_exprs.push_back(std::move(one_language));
        }
    }

    // Each output column that shows a group column takes that column's key.
    std::vector<int32_t> output_key(groupSpecs.size(), -1);
    for (size_t i = 0; i < groupSpecs.size(); ++i) {
        const SQLRSGroupSpec& spec = groupSpecs[i];
        if (spec.kind != SQLRSGroupSpec::kGroupColumn) continue;
        // An exact match of column and language wins over a match of the column alone. With the
        // keys column 3 in language 1 and column 3 in language 0, an output of column 3 in
        // language 0 takes key 1, not key 0. Outputs that are aggregates keep -1.
        for (size_t k = 0; k < groupCols.size() && output_key[i] < 0; ++k)
            if (groupCols[k].columnId == spec.columnId && groupCols[k].language == spec.language)
                output_key[i] = static_cast<int32_t>(k);
        for (size_t k = 0; k < groupCols.size() && output_key[i] < 0; ++k)
            if (groupCols[k].columnId == spec.columnId) output_key[i] = static_cast<int32_t>(k);
    }

    // The old cursor and index go before the buffers that their handles refer to are replaced.
    cursor.reset();
    groups.reset();
    outputValues = std::move(outputs);
    accumulators = std::move(expanded);
    startValues = std::move(starts);
    workingAccumulators = startValues;
    // Without aggregates, as in a grouping that shows only its keys, no buffer exists, and a
    // handle of kind 1 stands where the running values would be.
    accumulatorBuffer = accumulators.empty()
                            ? nullptr
                            : std::make_unique<SQLVSBuffer>(std::span<const ColumnDescriptor>(accumulator_descriptors));
    keyBuffer =
        groupCols.empty() ? nullptr : std::make_unique<SQLVSBuffer>(std::span<const ColumnDescriptor>(key_descriptors));
    ownedExprs = std::move(key_exprs);
    keyValues = std::move(key_values);
    outputKey = std::move(output_key);
    // The comparison reads the order of each key column as the absorbed sort gives it now.
    keyOrder.assign(groupCols.size(), 1);
    // For the keys 5, 1, 2 with a descending sort on 5 the factors are -1, 1, 1. Grouping columns
    // behind the sort keys stay ascending.
    for (size_t i = 0; sortSpecs && i < sortSpecs->size() && i < keyOrder.size(); ++i)
        if ((*sortSpecs)[i].order == 1) keyOrder[i] = -1;
    // The index calls CompareKeys with this object as its context, so it cannot outlive the
    // grouping.
    groups = std::make_unique<SQLSortedBuffer>(&SQLRSGroup::CompareKeys, this);
    cursor = std::make_unique<SQLSortedBufferIterator>(*groups);
    keyTable.reset();
    // When a key column does not suit the table, or there are too many of them, no table is made
    // and Fill uses the ordered index from the first row.
    if (!groupCols.empty() && groupCols.size() <= SQLGroupKeyTable::kMaxColumns &&
        std::ranges::all_of(key_descriptors, &SQLGroupKeyTable::Holds)) {
        std::vector<int32_t> types;
        for (const ColumnDescriptor& descriptor : key_descriptors) types.push_back(descriptor.type);
        keyTable = std::make_unique<SQLGroupKeyTable>(std::move(types));
    }
}

const SQLValueStore& SQLRSGroup::KeyValue(const SQLBufferHandle& handle, const SQLValueStore* stored,
                                          size_t column) const {
    // Kind 0 is a key kept in the key buffer; any other kind means the child's current row, which
    // can thus be looked up without being stored first.
    return handle.kind == 0 ? stored[column] : *keyValues[column];
}

int SQLRSGroup::CompareKeys(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* context) {
    auto& self = *static_cast<SQLRSGroup*>(context);
    // Without grouping columns all keys are equal, which makes one group of the whole input.
    if (self.groupCols.empty()) return 0;
    // A buffer keeps at least two rows in memory, so the first row stays while the second is read.
    const SQLValueStore* a = key.kind == 0 ? self.keyBuffer->GetRow(key.datum) : nullptr;
    const SQLValueStore* b = entry.key.kind == 0 ? self.keyBuffer->GetRow(entry.key.datum) : nullptr;
    const bool nulls_after = self.nullsAfterData != 0;
    for (size_t i = 0; i < self.keyOrder.size(); ++i) {
        // The first column that differs decides, and its factor of 1 or -1 turns the result for a
        // descending sort.
        const int order =
            sql_compare_whole_values_inline(self.KeyValue(key, a, i), self.KeyValue(entry.key, b, i), nulls_after);
        if (order != 0) return order * self.keyOrder[i];
    }
    return 0;
}

int32_t SQLRSGroup::DoNumResultCols() {
    return static_cast<int32_t>(groupSpecs.size());
}

ColumnDescriptor* SQLRSGroup::DoGetColumnDescriptor(int32_t column) {
    BuildDescriptors();
    return &outputDescriptors[static_cast<size_t>(column)];
}

SQLValueStore* SQLRSGroup::DoGetValueStoreAddr(int32_t column) {
    // The address holds until the next Prepare; ProduceRow overwrites the value in place for each
    // row.
    return &outputValues[static_cast<size_t>(column)];
}

// A row limit is not passed to the child, since even the first group may need the last input row.
void SQLRSGroup::DoSetMaxRows(int32_t) {}

void SQLRSGroup::Empty() {
    // The index, the key table and the direct pointers all refer to rows of the two buffers, so
    // they are cleared together with them. The tests allow a call before Prepare has made
    // anything.
    if (groups) groups->Clear();
    if (keyTable) keyTable->Clear();
    hashedRunning.clear();
    if (keyBuffer) keyBuffer->Reset();
    if (accumulatorBuffer) accumulatorBuffer->Reset();
}

void SQLRSGroup::DoExec() {
    // A new execution starts from no groups, also when the last one was not broken.
    Empty();
    // Nothing is grouped yet: the first fetch does the work.
    firstFetch = true;
    child->Exec();
}

[[gnu::always_inline]] inline void SQLRSGroup::Accumulate(SQLValueStore* values) {
    // The stores must lie in the order of the accumulators. Each total moves on by one, also for
    // those whose argument is NULL.
    SQLValueStore* running = values;
    for (const Accumulator& accumulator : accumulators) {
        SQLValueStore& total = *running++;
        if (accumulator.kind == SQLRSGroupSpec::kCountStar) {
            increment(total);
            continue;
        }
        // Evaluated before the test for NULL, because the COUNT of an AVG reads the value left
        // here by its SUM.
        if (accumulator.evaluates) accumulator.argument->Evaluate();
        const SQLValueStore& value = *accumulator.value;
        if (value.IsNullValue()) continue;
        // The first value that is not NULL becomes the total. For a SUM over NULL, 3, 4 the total
        // stays NULL, becomes 3 and then 7, while a COUNT of the same argument ends at 2.
        if (total.IsNullValue()) {
            total.Assign(value);
            continue;
        }
        switch (accumulator.function) {
            case SQLRSGroupSpec::kMin:
                // Only a strict TRUE replaces the total, so among equal values the first one
                // stays.
                if (SQLValueStore::Compare(value, total, kCompLessThan) == kTruthTrue) total.Assign(value);
                break;
            case SQLRSGroupSpec::kMax:
                if (SQLValueStore::Compare(value, total, kCompGreaterThan) == kTruthTrue) total.Assign(value);
                break;
            case SQLRSGroupSpec::kSum:
                // A sum of integers, the most common, without the general switch.
                if (value.GetType() == QUARL_INTEGER && total.GetType() == QUARL_INTEGER) {
                    total.SetInteger(sql_checked_add(value.GetInteger(), total.GetInteger()));
                } else {
                    sql_value_store_add(total, value, total);
                }
                break;
            case SQLRSGroupSpec::kCount: increment(total); break;
            // AVG does not get here, since Prepare has split it into a SUM and a COUNT.
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected set funcion (AVG) in group buffer");
        }
    }
}

void SQLRSGroup::StopHashing() {
    // Only the handles move to the ordered index. The keys and running values stay in their
    // buffers, so the rows counted so far are not read again.
    for (const SQLSortedEntry& entry : keyTable->Entries()) Index(entry);
    keyTable->Clear();
    hashedRunning.clear();
}

void SQLRSGroup::Index(const SQLSortedEntry& entry, const SQLSortedBuffer::Place* place) {
    try {
        // A place comes from a search that found nothing and spares a second search; it holds only
        // while the index has not changed since.
        if (place) {
            groups->InsertAt(*place, entry.key, entry.value);
        } else {
            groups->Insert(entry.key, entry.value);
        }
    } catch (const SLException&) {
        sql_internal_error(__FILE__, __LINE__, "Unexpected exception");
    }
}

bool SQLRSGroup::FillHashed() {
    // Every input row of a grouping over whole numbers comes through this loop: its key's group is found by the
    // hash, and the running values of a group in memory are reached without a lookup in their buffer.
    SQLGroupKeyTable& table = *keyTable;
    SQLVSBuffer* const buffer = accumulatorBuffer.get();
    while (child->FetchInline() != 0) {
        // The row that the table cannot hold has been fetched but not counted. Returning true
        // tells Fill to handle it before fetching another.
        if (!table.Load(keyValues)) {
            StopHashing();
            return true;
        }
        // The group number indexes both the table's entries and the direct pointers. Those
        // pointers are used only while the buffer keeps every row; once it does not, the row is
        // looked up by its handle.
        if (const size_t group = table.Find(); group != SQLGroupKeyTable::kMissing) {
            if (buffer) {
                Accumulate(buffer->KeepsEveryRow() ? hashedRunning[group]
                                                   : buffer->GetRowForUpdate(table.Entries()[group].value.datum));
            }
            continue;
        }
        // The working stores are shared by all new groups, so they go back to the start values
        // first. The first row is added to them before they are stored, which makes the group
        // complete with a single write.
        for (size_t i = 0; i < startValues.size(); ++i) workingAccumulators[i].Assign(startValues[i]);
        if (buffer) Accumulate(workingAccumulators.data());
        const int64_t key = keyBuffer->Add(keyValues);
        const SQLBufferHandle value =
            buffer ? SQLBufferHandle{0, buffer->Add(std::span<const SQLValueStore>(workingAccumulators))}
                   : SQLBufferHandle{1, 0};
        table.Add({{0, key}, value});
        // One pointer goes in for each new group, null when there are no aggregates, so that the
        // numbering keeps matching the table's.
        hashedRunning.push_back(buffer ? buffer->GetRowForUpdate(value.datum) : nullptr);
    }
    // The hash gives no order, so the entries are sorted once here, with the same factors and NULL
    // ranking as CompareKeys, and then become the index's content.
    groups->Adopt(table.Ordered(keyOrder, nullsAfterData != 0));
    table.Clear();
    hashedRunning.clear();
    return false;
}

void SQLRSGroup::Fill() {
    // Keys of whole numbers are looked up by their hash and put in order once, at the end, unless a value of
    // another type comes: from then on, from that row on, every key goes through the ordered index.
    bool pending = keyTable && FillHashed();
    // False from the hashed pass means that the child is read to its end and the index already
    // holds every group.
    if (keyTable && !pending) return;
    // Without group columns there is one group, whatever the input.
    int64_t single_group = 0;
    if (groupCols.empty()) {
        const SQLBufferHandle row =
            accumulatorBuffer ? SQLBufferHandle{0, accumulatorBuffer->Add(std::span<const SQLValueStore>(startValues))}
                              : SQLBufferHandle{1, 0};
        single_group = row.datum;
        // Inserted before any row is read, so an empty input still gives one row, with COUNT 0 and
        // SUM NULL. The key handle only fills the place, as nothing reads a key without grouping
        // columns.
        groups->Insert(row, row);
    }
    // The pending row is still in the child's stores, so the first pass must not fetch, or that
    // row would be lost.
    while (pending || child->Fetch() != 0) {
        pending = false;
        // The one-language keys must be current before the search compares them.
        for (const SQLValueExprPtr& expression : ownedExprs) expression->Evaluate();
        SQLSortedBuffer::Place place;
        if (groupCols.empty()) {
            if (accumulatorBuffer) Accumulate(accumulatorBuffer->GetRowForUpdate(single_group));
            continue;
        }
        // The handle of kind 1 makes CompareKeys read the key from the child's current row. With
        // SUM and the rows (2, 10), (1, 5), (2, 7), the first two searches miss and store 10 and
        // 5, the third finds key 2 and raises its total to 17; the cursor later gives 1 with 5,
        // then 2 with 17.
        if (const SQLBufferHandle* found = groups->Search({1, 0}, place)) {
            if (accumulatorBuffer) Accumulate(accumulatorBuffer->GetRowForUpdate(found->datum));
            continue;
        }
        for (size_t i = 0; i < startValues.size(); ++i) workingAccumulators[i].Assign(startValues[i]);
        if (accumulatorBuffer) Accumulate(workingAccumulators.data());
        // The key is copied into the buffer only for a new group, since the child's stores change
        // with the next fetch.
        const int64_t key = keyBuffer->Add(keyValues);
        const SQLBufferHandle value =
            accumulatorBuffer
                ? SQLBufferHandle{0, accumulatorBuffer->Add(std::span<const SQLValueStore>(workingAccumulators))}
                : SQLBufferHandle{1, 0};
        // The buffers have grown since the search but the index has not, so the place still fits.
        Index({{0, key}, value}, &place);
    }
}

void SQLRSGroup::ProduceRow() {
    const SQLBufferHandle& key = cursor->Key();
    const SQLBufferHandle& value = cursor->Value();
    if (!groupCols.empty()) {
        const SQLValueStore* keys = keyBuffer->GetRow(key.datum);
        // Aggregates have -1 here and are filled in below.
        for (size_t i = 0; i < outputKey.size(); ++i)
            if (outputKey[i] >= 0) outputValues[i].Assign(keys[outputKey[i]]);
    }
    const SQLValueStore* running =
        accumulatorBuffer && value.kind == 0 ? accumulatorBuffer->GetRow(value.datum) : nullptr;
    // Counts accumulators, not outputs: it stands still at a grouping column and moves on by two
    // at an AVG.
    size_t next = 0;
    for (size_t i = 0; i < groupSpecs.size(); ++i) {
        const SQLRSGroupSpec& spec = groupSpecs[i];
        if (spec.kind == SQLRSGroupSpec::kGroupColumn) continue;
        if (spec.kind == SQLRSGroupSpec::kSetFunction && spec.setFunction == SQLRSGroupSpec::kAvg) {
            const SQLValueStore& sum = running[next++];
            const SQLValueStore& count = running[next++];
            // A NULL sum means that no argument had a value and the count is 0, so this test also
            // keeps the division from a zero divisor. A sum of 7 over a count of 2 gives 3.5, as
            // both are turned into doubles first.
            if (sum.IsNullValue()) {
                outputValues[i].SetNull();
            } else {
                outputValues[i].SetReal(as_double(sum) / as_double(count));
            }
            continue;
        }
        outputValues[i].Assign(running[next++]);
    }
}

int32_t SQLRSGroup::DoFetch() {
    try {
        bool positioned = false;
        // The first fetch reads the child to its end; later ones only move the cursor and do not
        // touch the child.
        if (firstFetch) {
            Fill();
            firstFetch = false;
            positioned = cursor->First();
        } else {
            positioned = cursor->Next();
        }
        if (!positioned) return 0;
        ProduceRow();
        return 1;
    } catch (...) {
        // A failed spill file or child ends this execution's groups; their files go at once.
        Empty();
        firstFetch = false;
        throw;
    }
}

int32_t SQLRSGroup::DoSkipRows(int32_t) {
    // Skipped groups are left to the base, which fetches them.
    return -1;
}

void SQLRSGroup::DoBreak() {
    Empty();
    // A fetch after the break must not read the child again; only the next execution sets this.
    firstFetch = false;
    for (const SQLValueExprPtr& expression : ownedExprs) expression->Reset();
    for (const SQLRSGroupSpec& spec : groupSpecs)
        if (spec.expression) spec.expression->Reset();
    child->Break();
}

void SQLRSGroup::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSGroup(" << sql_endl << sql_indent << "Group Columns:" << sql_endl << sql_indent;
    for (const SQLRSGroupCol& column : groupCols) {
        log << "GroupCol(" << column.columnId;
        if (column.language >= 0) log << ", language=" << column.language;
        log << ")" << sql_endl;
    }
    if (sortSpecs) {
        log << sql_unindent << "Sort Column Ids:" << sql_endl << sql_indent;
        for (const SQLSortSpec& spec : *sortSpecs) {
            sql_print_sort_spec(spec);
            log << sql_endl;
        }
        log << "Sorts NULLs after data: " << (nullsAfterData == 1) << sql_endl;
    }
    log << sql_unindent << "Group Specifications:" << sql_endl << sql_indent;
    for (const SQLRSGroupSpec& spec : groupSpecs) {
        log << "GroupSpec(";
        if (spec.kind == SQLRSGroupSpec::kGroupColumn) {
            log << spec.columnId;
            if (spec.language >= 0) log << ", language=" << spec.language;
        } else if (spec.kind == SQLRSGroupSpec::kSetFunction) {
            const bool known = spec.setFunction >= SQLRSGroupSpec::kMin && spec.setFunction <= SQLRSGroupSpec::kCount;
            // The name table is indexed only for a known function, so that a dump also works for a
            // faulty specification.
            log << (known ? kFunctionNames[spec.setFunction] : "?(");
            if (spec.expression) spec.expression->Print();
            log << ")";
        } else if (spec.kind == SQLRSGroupSpec::kCountStar) {
            log << "COUNT(*)";
        }
        log << ")" << sql_endl;
    }
    log << sql_unindent << "Child: ";
    child->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSGroup::AcceptChildren(SQLVisitor& visitor) {
    // The arguments are visited while the child is the top of the visitor's row-source stack,
    // because their column references mean its columns. Afterwards the grouping replaces it there.
    child->Accept(visitor);
    for (const SQLRSGroupSpec& spec : groupSpecs)
        if (spec.kind == SQLRSGroupSpec::kSetFunction && spec.expression) spec.expression->Accept(visitor);
    visitor.Visit(*this);
    visitor.ReplaceTopRowSource(*this);
}

namespace {

LanguageUsage group_column_usage(int32_t language) {
    // One bit stands for one language: language 2 gives 4, and a negative language asks for all of
    // them. The language indicator is not needed for grouping.
    return LanguageUsage{.languages = language >= 0 ? uint64_t{1} << language : sql_full_language_set(), .langInd = 0};
}

}  // namespace

SQLRowSource* SQLRSGroup::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSGroup", info, "in");
    // The child gets a record of its own, because the parent's one counts this grouping's outputs
    // and not the child's columns.
    SQLRSSimplifyInfo childInfo;
    SQLUsageWalk walk(info, false);
    SQLRSGroupSpecList kept;
    for (size_t i = 0; i < groupSpecs.size(); ++i) {
        SQLRSGroupSpec& spec = groupSpecs[i];
        // The mapping gets one entry for each old output: its new number, or -1 when it goes. If
        // the parent requests outputs 0 and 2 of three, the mapping is 0, -1, 1.
        if (!walk.Requests(static_cast<int32_t>(i))) {
            if (info != nullptr) info->Mapping().push_back(-1);
            continue;
        }
        if (spec.kind == SQLRSGroupSpec::kGroupColumn) {
            childInfo.Usage().Add(spec.columnId, group_column_usage(spec.language));
        } else if (spec.kind == SQLRSGroupSpec::kSetFunction && spec.expression) {
            // An argument is asked only for the languages that the parent wants of this output.
            SQLSimplifyTreeVisitor visitor(childInfo.Usage(), walk.Languages());
            spec.expression->Accept(visitor);
        }
        if (info != nullptr) info->Mapping().push_back(static_cast<int32_t>(kept.size()));
        kept.push_back(std::move(spec));
    }
    // A row source has at least one column: COUNT(*) reads nothing of the child.
    if (kept.empty()) kept.push_back(SQLRSGroupSpec{.kind = SQLRSGroupSpec::kCountStar});
    if (kept.size() != groupSpecs.size()) descriptorsBuilt = false;
    groupSpecs = std::move(kept);
    // The groups are formed over the grouping columns even where no output column shows them.
    for (const SQLRSGroupCol& column : groupCols)
        childInfo.Usage().Add(column.columnId, group_column_usage(column.language));

    // All uses must be recorded by now, as the child may drop whatever is not in the record.
    sql_simplify_child(child, &childInfo);
    const std::vector<int32_t>& mapping = childInfo.Mapping();
    // An empty mapping means that the child's columns kept their numbers.
    if (!mapping.empty()) {
        for (SQLRSGroupCol& column : groupCols) column.columnId = sql_mapped_column(mapping, column.columnId);
        pSQLRSSCColumnRefList references;
        for (SQLRSGroupSpec& spec : groupSpecs) {
            if (spec.kind == SQLRSGroupSpec::kGroupColumn)
                spec.columnId = sql_mapped_column(mapping, spec.columnId);
            else if (spec.kind == SQLRSGroupSpec::kSetFunction && spec.expression)
                spec.expression->GetColumnRefs(0, kLocalColumnRefs, references);
        }
        // The references of all arguments are gathered first and renumbered in one pass.
        sql_renumber_column_refs(references, mapping);
    }
    sql_trace_simplify(*this, "SQLRSGroup", info, "out");
    return this;
}

}  // namespace tarv
