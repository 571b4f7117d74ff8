/*
 * Joins two row sources, delivering the left columns followed by the right ones. All but full
 * joins run as nested loops: each row of the driving input (the right one in a right outer join,
 * else the left) starts a new run of the inner input, which can depend on that row through
 * parameters. A full join buffers the right rows with a matched flag. Beforehand the optimiser
 * methods merge both inputs into one node, or push conditions, sorts and projections into them and
 * keep the column numbers consistent. DoPrepare must follow these changes, as it fixes the value
 * addresses that fetching uses.
 */
#include "sql/exec/rowsource/join.h"

#include <algorithm>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/base/truth.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/nullify.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

namespace {

// An array stays an array and gets NULL in each element, while a value of another type becomes
// NULL as a whole. An extension that MakeExtension set up as an array is thus still one after an
// unmatched row.
void set_null(SQLValueStore& value) {
    if (value.GetType() != QUARL_ARRAY) {
        value.SetNull();
        return;
    }
    for (int32_t i = 0; i < value.GetCount(); ++i) value.GetElement(i).SetNull();
}

}  // namespace

// The status descriptor belongs to no result column. It describes the integer that a full join
// stores behind the right columns of each buffered row: 0 until a left row has matched it, 1 from
// then on.
SQLRSJoin::SQLRSJoin(int32_t join_type, std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right,
                     SQLSearchCondPtr condition)
    : join_type_(join_type),
      left_(std::move(left)),
      right_(std::move(right)),
      condition_(std::move(condition)),
      status_descriptor_("status", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1) {}

SQLRSJoin::~SQLRSJoin() = default;

// The reference is taken before the pointer moves into the list. The parameter itself stays where
// it is when the list grows, so the raw pointer that the other overload keeps remains valid.
void SQLRSJoin::AddOuterReference(int32_t column, std::unique_ptr<SQLParameter> parameter) {
    SQLParameter& added = *parameter;
    owned_parameters_.push_back(std::move(parameter));
    AddOuterReference(column, added);
}

// Both lists run in parallel: parameters_[i] belongs to the driving column
// outer_reference_columns_[i], numbered as in the joined row. A parameter given by reference is
// not owned here and must outlive its use by the join.
void SQLRSJoin::AddOuterReference(int32_t column, SQLParameter& parameter) {
    outer_reference_columns_.push_back(column);
    parameters_.push_back(&parameter);
}

void SQLRSJoin::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    left_->GetColumnRefs(level, mode, list);
    right_->GetColumnRefs(level, mode, list);
    if (condition_) condition_->GetColumnRefs(level, mode, list);
}

// The answer comes from the inputs alone. An inner join has no rows as soon as one input has none,
// a left or right outer join when its driving input has none, a full join only when both have
// none. The join condition is not asked, so 0 means no more than that nothing is known.
int32_t SQLRSJoin::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    const auto left = [&] { return left_->RejectsAllOnNullifiedCols(level, ranges) != 0; };
    const auto right = [&] { return right_->RejectsAllOnNullifiedCols(level, ranges) != 0; };
    switch (join_type_) {
        case kJoinInner: return left() || right() ? 1 : 0;
        case kJoinLeftOuter: return left() ? 1 : 0;
        case kJoinRightOuter: return right() ? 1 : 0;
        case kJoinFullOuter: return left() && right() ? 1 : 0;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected JoinType %d", join_type_);
    }
}

void SQLRSJoin::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                    const pSQLParameterList& parameters) {
    left_->CRefs2ParameterRefs(level, columns, parameters);
    right_->CRefs2ParameterRefs(level, columns, parameters);
    if (condition_) condition_->CRefs2ParameterRefs(level, columns, parameters);
}

// The company-number join refuses these as the join does, in the join's words.
SQLRowSource* SQLRSJoin::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSJoin", "PullFilter");
}

SQLRowSource* SQLRSJoin::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSJoin", "PullNullify");
}

// Parameters and outer-reference columns are not copied: the optimiser sets them up for each tree.
std::unique_ptr<SQLRowSource> SQLRSJoin::DoClone(SQLCloneContext context) {
    std::unique_ptr<SQLRowSource> left = left_->DoClone(context);
    std::unique_ptr<SQLRowSource> right = right_->DoClone(context);
    SQLSearchCondPtr condition = condition_ ? condition_->Clone(context) : nullptr;
    return std::make_unique<SQLRSJoin>(join_type_, std::move(left), std::move(right), std::move(condition));
}

int32_t SQLRSJoin::DoNumResultCols() {
    return LeftCount() + RightCount();
}

// Copies of the children's descriptors; the side that a join can leave without a match becomes nullable.
ColumnDescriptor* SQLRSJoin::DoGetColumnDescriptor(int32_t column) {
    // The list is built at the first request and kept until a change of columns or join type
    // resets it, so a pointer from here lasts no longer than that. Right columns follow the left
    // ones: with three left columns, the right input's column 1 is column 4.
    if (!descriptors_) {
        auto descriptors = std::make_unique<std::vector<ColumnDescriptor>>();
        const int32_t left_count = LeftCount();
        const int32_t right_count = RightCount();
        descriptors->reserve(static_cast<size_t>(left_count + right_count));
        const bool left_nullable = join_type_ == kJoinRightOuter || join_type_ == kJoinFullOuter;
        const bool right_nullable = join_type_ == kJoinLeftOuter || join_type_ == kJoinFullOuter;
        for (int32_t i = 0; i < left_count; ++i) {
            descriptors->push_back(*left_->GetColumnDescriptor(i));
            if (left_nullable) descriptors->back().nullable = kColumnNullable;
        }
        for (int32_t i = 0; i < right_count; ++i) {
            descriptors->push_back(*right_->GetColumnDescriptor(i));
            if (right_nullable) descriptors->back().nullable = kColumnNullable;
        }
        descriptors_ = std::move(descriptors);
    }
    return &(*descriptors_)[static_cast<size_t>(column)];
}

// A side that is not filled with NULLs shows its child's own values. The other side, and both
// sides of a full join, show the extensions, which can be set to NULL without touching the child.
// With three left columns, column 4 of a left outer join is extensions_[1]. The extensions are
// made in DoPrepare, so no address may be asked for before.
SQLValueStore* SQLRSJoin::DoGetValueStoreAddr(int32_t column) {
    const int32_t left_count = LeftCount();
    switch (join_type_) {
        case kJoinInner:
            return column < left_count ? left_->GetValueStoreAddr(column)
                                       : right_->GetValueStoreAddr(column - left_count);
        case kJoinLeftOuter:
            return column < left_count ? left_->GetValueStoreAddr(column)
                                       : &extensions_[static_cast<size_t>(column - left_count)];
        case kJoinRightOuter:
            return column >= left_count ? right_->GetValueStoreAddr(column - left_count)
                                        : &extensions_[static_cast<size_t>(column)];
        case kJoinFullOuter: return &extensions_[static_cast<size_t>(column)];
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected JoinType %d", join_type_);
    }
}

// The caller reserves room for all extensions first, since addresses of the elements are handed
// out and a reallocation would leave them dangling. A value and its source are appended together
// and so share an index.
void SQLRSJoin::MakeExtension(int32_t column, SQLValueStore* source) {
    SQLValueStore& value = extensions_.emplace_back();
    extension_sources_.push_back(source);
    const int32_t depth = DoGetColumnDescriptor(column)->depth;
    if (depth < 2) {
        value.SetNull();
    } else {
        value.SetArray(depth);
    }
}

void SQLRSJoin::DoPrepare(SQLPrepareContext& context) {
    // The inputs are prepared first, as the buffer, the parameters and the extensions below all
    // take the addresses of their values.
    left_->Prepare(context);
    right_->Prepare(context);
    const int32_t left_count = LeftCount();
    const int32_t right_count = RightCount();

    if (join_type_ == kJoinFullOuter) {
        // A buffered row holds the right columns and then the status. With two right columns the
        // flag stands at index 2, where FullJoinFetch finds it as row[right_count].
        buffer_values_.clear();
        std::vector<ColumnDescriptor> columns;
        for (int32_t i = 0; i < right_count; ++i) {
            buffer_values_.push_back(right_->GetValueStoreAddr(i));
            columns.push_back(*right_->GetColumnDescriptor(i));
        }
        buffer_values_.push_back(&status_);
        columns.push_back(status_descriptor_);
        row_buffer_ = std::make_unique<SQLVSBuffer>(std::span<const ColumnDescriptor>(columns));
    } else if (parameter_sources_.empty() && !parameters_.empty()) {
        // Parameter columns carry joined numbers, while the driving input counts from 0. In a
        // right outer join with three left columns, column 4 is read from the right input's column
        // 1.
        const int32_t first = join_type_ == kJoinRightOuter ? left_count : 0;
        for (const int32_t column : outer_reference_columns_)
            parameter_sources_.push_back(Driving().GetValueStoreAddr(column - first));
    }

    // The extension values: the inner child's columns in an outer join, every column in a full one.
    extensions_.clear();
    extension_sources_.clear();
    if (join_type_ == kJoinLeftOuter) {
        extensions_.reserve(static_cast<size_t>(right_count));
        for (int32_t i = 0; i < right_count; ++i) MakeExtension(left_count + i, right_->GetValueStoreAddr(i));
    } else if (join_type_ == kJoinRightOuter) {
        extensions_.reserve(static_cast<size_t>(left_count));
        for (int32_t i = 0; i < left_count; ++i) MakeExtension(i, left_->GetValueStoreAddr(i));
    } else if (join_type_ == kJoinFullOuter) {
        extensions_.reserve(static_cast<size_t>(left_count + right_count));
        for (int32_t i = 0; i < left_count; ++i) MakeExtension(i, left_->GetValueStoreAddr(i));
        for (int32_t i = 0; i < right_count; ++i) MakeExtension(left_count + i, right_->GetValueStoreAddr(i));
    }

    if (!condition_) return;
    // Only a condition that is fixed as a whole is decided once: the other operands of a conjunction are evaluated
    // for every pair, as a pair's failure to evaluate them must reach the caller.
    fixed_ = sql_is_fixed(*condition_);
    // The condition is prepared against a row in joined numbering. In a full join its right
    // columns are read from the extensions, because the right input has been read to its end
    // before the first pair is tested and its rows then come out of the buffer.
    std::vector<SQLValueStore*> row;
    row.reserve(static_cast<size_t>(left_count + right_count));
    for (int32_t i = 0; i < left_count; ++i) row.push_back(left_->GetValueStoreAddr(i));
    for (int32_t i = 0; i < right_count; ++i)
        row.push_back(join_type_ == kJoinFullOuter ? &extensions_[static_cast<size_t>(left_count + i)]
                                                   : right_->GetValueStoreAddr(i));
    SQLPrepareContext::Stack& stack = context.GetStack();
    stack.PushBuffer(std::move(row));
    stack.PushRowSource(this);
    // Both stack entries are removed also when the preparation fails, in the reverse order of
    // pushing, so that the context is left as it was found.
    try {
        condition_->GetValueStore(context);
    } catch (...) {
        stack.PopRowSource();
        stack.Pop();
        throw;
    }
    stack.PopRowSource();
    stack.Pop();
}

void SQLRSJoin::DoSetMaxRows(int32_t rows) {
    // In an outer join each driving row gives at least one result row, so more than `rows` of them
    // are not needed. The inner input gets no limit, as the match for a driving row may be a late
    // row of it.
    switch (join_type_) {
        case kJoinLeftOuter:
        case kJoinFullOuter: left_->SetMaxRows(rows); break;
        case kJoinRightOuter: right_->SetMaxRows(rows); break;
        default: break;  // an inner join's children may be read past the limit
    }
}

void SQLRSJoin::DoExec() {
    // A verdict of an earlier execution must not carry over, since what is fixed within one
    // execution may differ in the next. While calls are traced, the condition is evaluated for
    // each pair.
    fixed_verdict_ = kUndecided;
    decide_once_ = !SQLLogger::Instance().Traces(kSQLTraceCalls);
    if (join_type_ != kJoinFullOuter) {
        // The inner input is not started here: it runs once per driving row, after that row has
        // been read.
        Driving().Exec();
        fetch_state_ = kNeedDrivingRow;
        return;
    }
    left_->Exec();
    right_->Exec();
    row_buffer_->Reset();
    // The flag is 0 while the right rows are copied, so each of them starts as unmatched. The
    // right input is read to its end and closed here, on failure too; from then on its rows come
    // from the buffer.
    status_.SetInteger(0);
    try {
        while (right_->Fetch() != 0) row_buffer_->Add(std::span<const SQLValueStore* const>(buffer_values_));
    } catch (...) {
        right_->Break();
        throw;
    }
    right_->Break();
    fetch_state_ = kNeedDrivingRow;
}

int32_t SQLRSJoin::DoFetch() {
    return join_type_ == kJoinFullOuter ? FullJoinFetch() : NestedLoopFetch();
}

bool SQLRSJoin::ConditionHolds() {
    if (!condition_) return true;
    // A verdict of unknown counts like false: a pair for which the condition compares NULL with 5
    // is rejected.
    if (!decide_once_ || !fixed_) return condition_->Evaluate() == kTruthTrue;
    // A fixed condition gives every pair of the execution the answer that it gave the first.
    if (fixed_verdict_ == kUndecided) fixed_verdict_ = condition_->Evaluate() == kTruthTrue ? kHolds : kFails;
    return fixed_verdict_ == kHolds;
}

void SQLRSJoin::NullifyExtensions(size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) set_null(extensions_[i]);
}

int32_t SQLRSJoin::NestedLoopFetch() {
    // fetch_state_ carries the loop from call to call. Take a left outer join with driving rows 1
    // and 2, where 1 has the matches a and b and 2 has none: the calls return (1, a), (1, b), (2,
    // NULL) and then 0. After b the state is kProducedRow, so the end of the inner input adds
    // nothing for 1; for 2 it is still kNoRowYet, which asks for the NULL row.
    SQLRowSource& inner = Inner();
    for (;;) {
        if (fetch_state_ == kNoMoreRows) return 0;
        if (fetch_state_ == kNeedDrivingRow) {
            if (Driving().Fetch() == 0) {
                fetch_state_ = kNoMoreRows;
                return 0;
            }
            // The parameters meet the values of the new driving row before the inner input starts,
            // as its run depends on them. A failure here leaves the state at kNeedDrivingRow, so
            // DoBreak does not close an inner input that was not started.
            for (size_t i = 0; i < parameters_.size(); ++i)
                SQLParameter::CheckAssignable(*parameters_[i], *parameter_sources_[i]);
            inner.Exec();
            fetch_state_ = kNoRowYet;
        }
        while (inner.Fetch() != 0) {
            if (!ConditionHolds()) continue;
            // In an outer join the result columns of the inner side point at the extensions, so
            // the matched row is copied there. An inner join shows the child's values directly and
            // needs no copy.
            if (IsOuter())
                for (size_t i = 0; i < extensions_.size(); ++i) extensions_[i].Assign(*extension_sources_[i]);
            fetch_state_ = kProducedRow;
            return 1;
        }
        inner.Break();
        // Whether the driving row found a partner has to be read before the state is set for the
        // next one.
        const bool unmatched = fetch_state_ == kNoRowYet;
        fetch_state_ = kNeedDrivingRow;
        if (IsOuter() && unmatched) {
            NullifyExtensions(0, extensions_.size());
            return 1;
        }
    }
}

int32_t SQLRSJoin::FullJoinFetch() {
    const size_t left_count = static_cast<size_t>(LeftCount());
    const size_t right_count = static_cast<size_t>(RightCount());
    for (;;) {
        if (fetch_state_ == kNeedDrivingRow) {
            if (left_->Fetch() != 0) {
                for (size_t i = 0; i < left_count; ++i) extensions_[i].Assign(*extension_sources_[i]);
                fetch_state_ = kNoRowYet;
            } else {
                fetch_state_ = kNoMoreRows;
            }
            // The buffer is rewound for each new left row, which must meet all right rows, and
            // once more when the left input has ended, for the last pass over the unmatched right
            // rows.
            row_buffer_->Rewind();
        }
        if (fetch_state_ == kNoMoreRows) {
            // The right rows that matched no left row, with the left side NULL.
            while (const SQLValueStore* row = row_buffer_->NextRow()) {
                // The state stays kNoMoreRows and the buffer is not rewound again, so each call
                // goes on behind the row that the previous one returned.
                if (row[right_count].GetInteger() != 0) continue;
                for (size_t i = 0; i < right_count; ++i) extensions_[left_count + i].Assign(row[i]);
                NullifyExtensions(0, left_count);
                return 1;
            }
            return 0;
        }
        // Marked for update, so that a status change survives the row's eviction to the temporary file.
        while (SQLValueStore* row = row_buffer_->NextRowForUpdate()) {
            // The copy comes before the test because the condition reads the right columns from
            // the extensions. A rejected pair leaves its values there, and the next pair or the
            // NULL row overwrites them.
            for (size_t i = 0; i < right_count; ++i) extensions_[left_count + i].Assign(row[i]);
            if (!ConditionHolds()) continue;
            // The mark stays in the buffered row from one left row to the next, so a right row
            // that has matched once is passed over in the last pass.
            row[right_count].SetInteger(1);
            fetch_state_ = kProducedRow;
            return 1;
        }
        const bool unmatched = fetch_state_ == kNoRowYet;
        fetch_state_ = kNeedDrivingRow;
        if (unmatched) {
            NullifyExtensions(left_count, right_count);
            return 1;
        }
    }
}

void SQLRSJoin::DoBreak() {
    Driving().Break();
    // The inner input is open between its Exec and its end, which these two states stand for; in
    // the others the fetch loop has closed it or has not started it. A full join has closed its
    // right input in DoExec already.
    if (join_type_ != kJoinFullOuter && (fetch_state_ == kNoRowYet || fetch_state_ == kProducedRow)) Inner().Break();
    if (row_buffer_) row_buffer_->Reset();
    if (condition_) condition_->Reset();
    fixed_verdict_ = kUndecided;
}

void SQLRSJoin::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSJoin(" << sql_endl << sql_indent;
    log << "JoinType: " << sql_join_type_name(join_type_) << sql_endl;
    log << "LeftRS: ";
    left_->PrintColumnDescriptors();
    log << "RightRS: ";
    right_->PrintColumnDescriptors();
    log << "Join condition: ";
    if (condition_) {
        condition_->Print();
    } else {
        log << "-- none --" << sql_endl;
    }
    log << sql_unindent << ")" << sql_endl;
}

// The row-source stack keeps pointing at the join while its condition is walked.
void SQLRSJoin::AcceptChildren(SQLVisitor& visitor) {
    left_->Accept(visitor);
    visitor.PopRowSource();
    right_->Accept(visitor);
    visitor.PopRowSource();
    // Both inputs have been taken off the stack again, so the join stands in their place, and it
    // is left there for the caller.
    visitor.PushRowSource(*this);
    if (condition_) condition_->Accept(visitor);
    visitor.Visit(*this);
}

namespace {

constexpr int32_t kSQLTraceOptimizer = 0x2;
constexpr int32_t kSQLTraceColumnDescriptors = 0x100;

bool tracing_optimizer() {
    SQLLogger& log = SQLLogger::Instance();
    return log.Traces(kSQLTraceOptimizer) || log.Traces(kSQLTraceColumnDescriptors);
}

// An EQUAL comparison, or an AND of them, with only local references to the left input on its left side and only
// local references to the right input on its right side.
bool is_simple_join_condition(const SQLRSSCSearchCond& condition, int32_t left_count) {
    // The sides are not exchangeable: with three left columns, column 1 = column 4 is simple,
    // while column 4 = column 1 is not. A constant, a computed operand or a reference to an
    // enclosing query also makes the comparison fail, and one failing operand fails the whole AND.
    if (const auto* both = dynamic_cast<const SQLRSSCAnd*>(&condition)) {
        return std::ranges::all_of(both->Operands(), [&](const SQLSearchCondPtr& operand) {
            return is_simple_join_condition(*operand, left_count);
        });
    }
    const auto* comparison = dynamic_cast<const SQLRSSCComparison*>(&condition);
    if (comparison == nullptr || comparison->Operator() != kCompEqual) return false;
    const auto side_reads = [](const pSQLRSSCValueExprList& side, auto&& inside) {
        return std::ranges::all_of(side, [&](const std::unique_ptr<SQLRSSCValueExpr>& operand) {
            if (!operand->IsColumnRef()) return false;
            const auto& reference = static_cast<const SQLRSSCColumnRef&>(*operand);
            return reference.GetNestingLevel() == 0 && inside(reference.GetColumnId());
        });
    };
    return side_reads(comparison->Left(), [&](int32_t c) { return c < left_count; }) &&
           side_reads(comparison->Right(), [&](int32_t c) { return c >= left_count; });
}

}  // namespace

void SQLRSJoin::AddParameterFor(int32_t column, const ColumnDescriptor& descriptor) {
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(descriptor.type, descriptor.length, descriptor.depth);
    AddOuterReference(column, std::move(parameter));
    // The cached descriptors are dropped last, because `descriptor` may be one of them, as in the
    // call from PushFilter; its type has to be read before.
    descriptors_.reset();
}

void SQLRSJoin::PushInto(std::unique_ptr<SQLRowSource>& input, SQLSearchCondPtr condition) {
    // `condition` must already use the input's own column numbers. What the input does not take
    // comes back in `rest` and becomes a filter directly above it, so that part still applies.
    if (!condition) return;
    SQLSearchCondPtr rest;
    sql_replace_input(input, input->PushFilter(std::move(condition), rest));
    if (rest) input = std::make_unique<SQLRSFilter>(std::move(input), std::move(rest));
}

SQLRowSource* SQLRSJoin::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    if (!combining_) {
        OptimizeJoin(hints);
        return this;
    }
    const SQLDatabaseInstance* instance = nullptr;
    int32_t tables = 0;
    int32_t combined = 0;
    // A combination that succeeds deletes this join, so afterwards only `result` and the locals
    // may be used. The instance that comes with it belongs to the caller and is freed by `copy` on
    // return.
    SQLRowSource* result = CombineJoin(instance, tables, enclosing, combined);
    if (combined != 0) {
        std::unique_ptr<const SQLDatabaseInstance> copy(instance);
        return result->Optimize(hints, nullptr);
    }
    delete instance;
    // A refused combination may have rebuilt the join below the filters that it took from its inputs.
    if (result != this) return result->Optimize(hints, nullptr);
    OptimizeJoin(hints);
    return this;
}

void SQLRSJoin::OptimizeJoin(const SQLHints* hints) {
    // The condition of a nested loop turns into a filter inside the inner input. With three left
    // columns, column 1 = column 4 becomes parameter = column 1 in the right input, with left
    // column 1 as the parameter's source. The join then holds no condition and accepts each inner
    // row. A full join keeps its condition, since its right input runs once for all left rows.
    sql_replace_input(left_, left_->Optimize(hints, nullptr));
    sql_replace_input(right_, right_->Optimize(hints, nullptr));
    if (!condition_ || join_type_ == kJoinFullOuter) return;
    const int32_t left_count = LeftCount();
    const bool right_join = join_type_ == kJoinRightOuter;
    pSQLRSSCColumnRefList references;
    condition_->GetColumnRefs(0, 1, references);
    SQLColumnIdList columns;
    pSQLParameterList parameters;
    pSQLRSSCColumnRefList inner;
    for (SQLRSSCColumnRef* reference : references) {
        const int32_t column = reference->GetColumnId();
        const bool driving = right_join ? column >= left_count : column < left_count;
        if (!driving) {
            inner.push_back(reference);
            continue;
        }
        const ColumnDescriptor& descriptor =
            right_join ? *right_->GetColumnDescriptor(column - left_count) : *left_->GetColumnDescriptor(column);
        // Each reference gets its own parameter; the condition's references of the same column are replaced in
        // turn by the first parameter listed for it.
        AddParameterFor(column, descriptor);
        columns.push_back(column);
        parameters.push_back(parameters_.back());
    }
    // The replacement has to come before the renumbering: once right column 4 had become 1, it
    // could not be told from driving column 1 and would be turned into a parameter as well. In a
    // right outer join the inner input is the left one, whose numbers need no shift.
    condition_->CRefs2ParameterRefs(0, columns, parameters);
    if (!right_join)
        for (SQLRSSCColumnRef* reference : inner) reference->SetColumnId(reference->GetColumnId() - left_count);
    // The whole condition goes into the inner input, what is the same for every pair too: a database decides that
    // part before it reads a row, and a filter decides it once each run of the inner input.
    PushInto(right_join ? left_ : right_, std::move(condition_));
}

void SQLRSJoin::OptimizeNode() {
    left_->OptimizeNode();
    right_->OptimizeNode();
    if (condition_) {
        // The raw pointer names the condition while its ownership moves into the call. The
        // condition that comes back, which may be another one, takes its place.
        SQLRSSCSearchCond* self = condition_.get();
        condition_ = self->SimplifySubqueries(std::move(condition_));
    }
}

void SQLRSJoin::PushHints(const SQLHints* hints) {
    left_->PushHints(hints);
    right_->PushHints(hints);
}

SQLRowSource* SQLRSJoin::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    rest.reset();
    if (!condition) return this;
    if (join_type_ == kJoinFullOuter) {
        // A filter below a full join could turn matched rows into unmatched ones padded with NULLs
        // instead of removing them, so the whole condition goes back to the caller.
        rest = std::move(condition);
        return this;
    }
    const int32_t left_count = LeftCount();
    const bool right_join = join_type_ == kJoinRightOuter;
    const int32_t first = right_join ? left_count : 0;
    const int32_t last = right_join ? left_count + RightCount() : left_count;
    // `fed` marks the left columns that have a parameter already, from an earlier push or an
    // earlier conjunct, so that no further one is added for them here.
    std::vector<bool> fed(static_cast<size_t>(left_count), false);
    if (join_type_ == kJoinInner)
        for (const int32_t column : outer_reference_columns_)
            if (column >= 0 && column < left_count) fed[static_cast<size_t>(column)] = true;

    pSQLRSSCSearchCondList conjuncts, above, driving, other;
    SQLRSSCSearchCond::AddToConjunctList(std::move(condition), conjuncts);
    for (SQLSearchCondPtr& conjunct : conjuncts) {
        pSQLRSSCColumnRefList references;
        conjunct->GetColumnRefs(0, 1, references);
        // A conjunct without column references counts as inside too. It is then tested in the
        // driving input, before the inner one is run for a row.
        const bool inside = std::ranges::all_of(references, [&](const SQLRSSCColumnRef* r) {
            return r->GetColumnId() >= first && r->GetColumnId() < last;
        });
        if (inside) {
            if (right_join)
                for (SQLRSSCColumnRef* r : references) r->SetColumnId(r->GetColumnId() - left_count);
            driving.push_back(std::move(conjunct));
            continue;
        }
        // In an outer join, a conjunct that reads the NULL side must see the finished row. Pushed
        // below a left join, right.x = 5 would make a left row whose partner has x = 3 come out
        // with NULLs, where the filter above removes it.
        if (join_type_ != kJoinInner) {
            above.push_back(std::move(conjunct));
            continue;
        }
        // Inner join: the left columns become parameters fed by the driving row, the rest reads the right input.
        pSQLRSSCColumnRefList right_references;
        for (SQLRSSCColumnRef* r : references) {
            const int32_t column = r->GetColumnId();
            if (column >= left_count) {
                right_references.push_back(r);
                continue;
            }
            if (!fed[static_cast<size_t>(column)]) {
                fed[static_cast<size_t>(column)] = true;
                AddParameterFor(column, *GetColumnDescriptor(column));
            }
        }
        // The list takes in parameters of earlier pushes and stays parallel to parameters_. With
        // three left columns, the filter column 0 > 5 AND column 4 = column 1 sends its first part
        // to the left input; the second reaches the right input as column 1 = parameter, with left
        // column 1 as the source.
        SQLColumnIdList columns(outer_reference_columns_.begin(), outer_reference_columns_.end());
        conjunct->CRefs2ParameterRefs(0, columns, parameters_);
        for (SQLRSSCColumnRef* r : right_references) r->SetColumnId(r->GetColumnId() - left_count);
        other.push_back(std::move(conjunct));
    }
    rest = sql_conjunction(std::move(above));
    std::unique_ptr<SQLRowSource>& driving_input = right_join ? right_ : left_;
    std::unique_ptr<SQLRowSource>& other_input = right_join ? left_ : right_;
    PushInto(driving_input, sql_conjunction(std::move(driving)));
    PushInto(other_input, sql_conjunction(std::move(other)));
    return this;
}

int32_t SQLRSJoin::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    // A full join delivers the right rows that matched none after the left ones: no order of its left input
    // orders its output.
    if (join_type_ == kJoinFullOuter) return 0;
    const int32_t left_count = LeftCount();
    const bool right_join = join_type_ == kJoinRightOuter;
    const int32_t first = right_join ? left_count : 0;
    const int32_t last = right_join ? left_count + RightCount() : left_count;
    // A nested loop keeps the order of its driving input, so a sort can go down there when all its
    // keys are driving columns. A single key of the inner side refuses the whole sort.
    for (const SQLSortSpec& key : specifications)
        if (key.column < first || key.column >= last) return 0;
    if (!right_join) return left_->PushSort(specifications, nullOrder) != 0 ? 1 : 0;
    // The keys are shifted in a copy, so that a refusal leaves the caller's list in joined
    // numbering. After a success the list is emptied here, as the right input has seen just the
    // copy.
    SQLSortSpecList copy = specifications;
    for (SQLSortSpec& key : copy) key.column -= left_count;
    if (right_->PushSort(copy, nullOrder) == 0) return 0;
    specifications.clear();
    return 1;
}

SQLRowSource* SQLRSJoin::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t& ok) {
    // A grouping stays above the join, and both of its lists are left untouched.
    ok = 0;
    return this;
}

SQLRowSource* SQLRSJoin::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    distinct = 0;
    const int32_t left_count = LeftCount();
    const int32_t columns = left_count + RightCount();
    pSQLRSSCColumnRefList condition_references;
    if (condition_) condition_->GetColumnRefs(0, 1, condition_references);
    // Columns that the condition or the parameters read must survive even if the parent does not
    // ask for them. With the projection [column 4] and the condition column 1 = column 4, column 1
    // is appended, giving [column 4, column 1].
    std::vector<bool> projected(static_cast<size_t>(columns), false), needed(static_cast<size_t>(columns), false);
    const auto inside = [&](int32_t column) { return column >= 0 && column < columns; };
    for (const SQLRSSCValueExprRefPtr& item : projection) {
        if (!item->IsColumnRef()) continue;
        const auto& reference = static_cast<const SQLRSSCColumnRef&>(*item);
        if (reference.GetNestingLevel() == 0 && inside(reference.GetColumnId()))
            projected[static_cast<size_t>(reference.GetColumnId())] = true;
    }
    for (const SQLRSSCColumnRef* reference : condition_references)
        if (inside(reference->GetColumnId())) needed[static_cast<size_t>(reference->GetColumnId())] = true;
    for (const int32_t column : outer_reference_columns_)
        if (inside(column)) needed[static_cast<size_t>(column)] = true;
    for (int32_t j = 0; j < columns; ++j) {
        if (!needed[static_cast<size_t>(j)] || projected[static_cast<size_t>(j)]) continue;
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, j, *GetColumnDescriptor(j)));
        projected[static_cast<size_t>(j)] = true;
    }

    // Each item goes to the input whose columns it reads; one that reads both stays above with its columns.
    SQLRSSCValueExprRefPtrList left_list, right_list;
    pSQLRSSCColumnRefList shifted;
    // Makes a new reference in the numbering of the input that has the column, so the caller's own
    // item for a right column keeps its joined number.
    const auto reference_to = [&](int32_t column) -> SQLRSSCValueExprRefPtr {
        if (column < left_count)
            return std::make_shared<SQLRSSCColumnRef>(0, column, *left_->GetColumnDescriptor(column));
        return std::make_shared<SQLRSSCColumnRef>(0, column - left_count,
                                                  *right_->GetColumnDescriptor(column - left_count));
    };
    for (const SQLRSSCValueExprRefPtr& item : projection) {
        if (item->IsColumnRef()) {
            const auto& reference = static_cast<const SQLRSSCColumnRef&>(*item);
            const int32_t column = reference.GetColumnId();
            if (reference.GetNestingLevel() == 0 && inside(column)) {
                if (column < left_count)
                    left_list.push_back(item);
                else
                    right_list.push_back(reference_to(column));
                continue;
            }
        }
        pSQLRSSCColumnRefList read;
        item->GetColumnRefs(0, 1, read);
        // A value that reads no column goes to the driving input, whose rows are not replaced by
        // NULLs. In a full join both sides can be, so neither input gets it, and it is absent from
        // the rewritten projection.
        if (item->IsIntegerConst() || read.empty()) {
            if (join_type_ == kJoinRightOuter)
                right_list.push_back(item);
            else if (join_type_ != kJoinFullOuter)
                left_list.push_back(item);
            continue;
        }
        const bool reads_left =
            std::ranges::any_of(read, [&](const SQLRSSCColumnRef* r) { return r->GetColumnId() < left_count; });
        const bool reads_right =
            std::ranges::any_of(read, [&](const SQLRSSCColumnRef* r) { return r->GetColumnId() >= left_count; });
        // An outer join's NULL rows must reach the expression as they are: on the side that the join fills with
        // NULLs it is computed above the join.
        const bool left_nulled = join_type_ == kJoinRightOuter || join_type_ == kJoinFullOuter;
        const bool right_nulled = join_type_ == kJoinLeftOuter || join_type_ == kJoinFullOuter;
        if (!reads_right && !left_nulled) {
            left_list.push_back(item);
        } else if (!reads_left && !right_nulled) {
            // The references are shifted in place because the right input gets the expression
            // itself. `shifted` remembers them so that they move back once that input has
            // answered: the item is shared, and the projection uses joined numbers.
            for (SQLRSSCColumnRef* r : read) {
                r->SetColumnId(r->GetColumnId() - left_count);
                shifted.push_back(r);
            }
            right_list.push_back(item);
        } else {
            // The expression is computed above the join, so the inputs deliver its columns
            // instead. `projected` keeps a column that several such expressions read from being
            // asked for twice.
            for (const SQLRSSCColumnRef* r : read) {
                const int32_t column = r->GetColumnId();
                if (!inside(column) || projected[static_cast<size_t>(column)]) continue;
                (column < left_count ? left_list : right_list).push_back(reference_to(column));
                projected[static_cast<size_t>(column)] = true;
            }
        }
    }
    int32_t ignored = 0;
    // An input of which nothing is read still has to deliver a column, as the number of its rows
    // matters to the join. Its first column is taken.
    if (left_list.empty()) left_list.push_back(reference_to(0));
    sql_replace_input(left_, left_->PushProject(left_list, ignored));
    if (right_list.empty()) right_list.push_back(reference_to(left_count));
    ignored = 0;
    sql_replace_input(right_, right_->PushProject(right_list, ignored));

    // The lists are read back after the inputs have seen them, because an input may reorder or
    // extend its list, as this method does with its own. The left list followed by the right one
    // is the join's new output, still in the old column numbers.
    projection.clear();
    for (const SQLRSSCValueExprRefPtr& item : left_list) projection.push_back(item);
    for (const SQLRSSCValueExprRefPtr& item : right_list) {
        if (!item->IsColumnRef()) {
            projection.push_back(item);
            continue;
        }
        const auto& reference = static_cast<const SQLRSSCColumnRef&>(*item);
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, reference.GetColumnId() + left_count,
                                                                reference.GetColumnDescriptor()));
    }
    for (SQLRSSCColumnRef* r : shifted) r->SetColumnId(r->GetColumnId() + left_count);

    // Maps each old column number to its place in the new output, or to -1. If the inputs now
    // deliver the old columns 1 and 4 in this order, position[1] is 0 and position[4] is 1, and
    // the condition column 1 = column 4 becomes column 0 = column 1.
    std::vector<int32_t> position(static_cast<size_t>(columns), -1);
    for (size_t k = 0; k < projection.size(); ++k) {
        if (!projection[k]->IsColumnRef()) continue;
        const int32_t column = static_cast<const SQLRSSCColumnRef&>(*projection[k]).GetColumnId();
        if (inside(column)) position[static_cast<size_t>(column)] = static_cast<int32_t>(k);
    }
    const auto moved = [&](int32_t column) {
        const int32_t to = inside(column) ? position[static_cast<size_t>(column)] : -1;
        // A condition or parameter column that is no longer delivered would make the join read
        // some other column, so it ends in an internal error.
        if (to < 0) sql_internal_error(__FILE__, __LINE__, "Unexpected column %d after SQLRSJoin::PushProject", column);
        return to;
    };
    for (SQLRSSCColumnRef* reference : condition_references) reference->SetColumnId(moved(reference->GetColumnId()));
    for (int32_t& column : outer_reference_columns_) column = moved(column);
    descriptors_.reset();
    return this;
}

SQLRowSource* SQLRSJoin::CombineWithoutFilters(int32_t& combined) {
    // The database joins only unfiltered branches: their filters and nullify steps come out first and are applied
    // above the combined node, a filter of an outer join's NULL side as a nullify step over that side.
    const int32_t left_count = LeftCount();
    const int32_t right_count = RightCount();
    // The preserved side of a left or right outer join is the driving one, whose rows all reach
    // the result. Inner joins are treated like left ones here, and full joins like right ones.
    const bool preserved_left = join_type_ == kJoinInner || join_type_ == kJoinLeftOuter;
    std::unique_ptr<SQLRowSource>& preserved = preserved_left ? left_ : right_;
    std::unique_ptr<SQLRowSource>& other = preserved_left ? right_ : left_;
    SQLColumnIdList other_columns;
    for (int32_t i = preserved_left ? left_count : 0; i < (preserved_left ? left_count + right_count : left_count); ++i)
        other_columns.push_back(i);
    struct Step {
        SQLColumnIdList columns;
        SQLSearchCondPtr condition;
    };
    // Steps are recorded in the order in which they come off, the outermost of an input first.
    // They are put back from the last to the first, so the first one recorded ends up on top.
    std::vector<Step> steps;
    // What comes out of the right input is put in the joined numbering.
    const auto joined = [&](std::unique_ptr<SQLRowSource>& input, SQLSearchCondPtr& condition,
                            SQLColumnIdList* columns) {
        if (&input != &right_) return;
        if (condition) {
            pSQLRSSCColumnRefList references;
            condition->GetColumnRefs(0, 1, references);
            for (SQLRSSCColumnRef* r : references) r->SetColumnId(r->GetColumnId() + left_count);
        }
        if (columns != nullptr)
            for (int& c : *columns) c += left_count;
    };
    const auto pull_steps = [&](std::unique_ptr<SQLRowSource>& input, bool preserved_side) {
        bool first = true;
        for (;;) {
            SQLColumnIdList columns;
            SQLSearchCondPtr condition;
            sql_replace_input(input, input->PullNullify(columns, condition));
            // An answer with neither condition nor columns means that the input gave up no further
            // nullify step.
            if (!condition && columns.empty()) return;
            // The combined node tests the join condition on preserved values that are not
            // nullified yet. A copy of the condition is therefore recorded before the first such
            // step, which places it above those steps: there it is tested again on the nullified
            // values and acts on the other side's columns.
            if (preserved_side && first && condition_)
                steps.push_back({other_columns, condition_->Clone(SQLCloneContext{})});
            first = false;
            joined(input, condition, &columns);
            steps.push_back({std::move(columns), std::move(condition)});
        }
    };
    pull_steps(other, false);
    SQLSearchCondPtr other_filter;
    sql_replace_input(other, other->PullFilter(other_filter));
    joined(other, other_filter, nullptr);
    // As a plain filter above the join this would remove the preserved row as well. As a nullify
    // step it affects just the other side: in a left join, a left row whose partner fails the
    // right input's filter x > 5 stays, with NULLs on the right.
    if (other_filter && (join_type_ == kJoinLeftOuter || join_type_ == kJoinRightOuter))
        steps.push_back({other_columns, std::move(other_filter)});
    pull_steps(preserved, true);
    SQLSearchCondPtr preserved_filter;
    sql_replace_input(preserved, preserved->PullFilter(preserved_filter));
    joined(preserved, preserved_filter, nullptr);

    // CreateJoin gets the left input as a bare pointer. If it creates a node, the left input has
    // gone into it; otherwise the pointer is wrapped again below. The right input is released in
    // both cases, because `node` now stands for it.
    SQLRowSource* left_input = left_.release();
    int32_t created = 0;
    SQLRowSource* node = right_->CreateJoin(join_type_, left_input, condition_, created);
    (void)right_.release();
    combined = created != 0 ? 1 : 0;
    if (created == 0) {
        // The right input answered itself: the two stay joined here, and are not offered for combination again,
        // which would only be refused again.
        auto* kept = new SQLRSJoin(join_type_, std::unique_ptr<SQLRowSource>(left_input),
                                   std::unique_ptr<SQLRowSource>(node), std::move(condition_));
        kept->SkipCombining();
        node = kept;
    }
    SQLSearchCondPtr filter;
    // `other_filter` is null by now if it became a nullify step, so it is not applied a second
    // time.
    if (preserved_filter && other_filter)
        filter = std::make_unique<SQLRSSCAnd>(std::move(preserved_filter), std::move(other_filter));
    else
        filter = preserved_filter ? std::move(preserved_filter) : std::move(other_filter);
    std::unique_ptr<SQLRowSource> wrapped(node);
    if (filter) wrapped = std::make_unique<SQLRSFilter>(std::move(wrapped), std::move(filter));
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        wrapped =
            std::make_unique<SQLRSNullify>(std::move(wrapped), std::move(step->columns), std::move(step->condition));
    // What is still needed has been moved into `wrapped`. The join is gone on return even when
    // `combined` is 0, so a caller must go on with the returned pointer.
    delete this;
    return wrapped.release();
}

void SQLRSJoin::TraceRefusal(const char* reason) const {
    if (!tracing_optimizer()) return;
    SQLLogger::Instance() << reason << sql_endl;
}

SQLRowSource* SQLRSJoin::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables,
                                     SQLEnclosingCondList* enclosing, int32_t& combined) {
    if (!combining_) {
        combined = 0;
        return this;
    }
    SQLLogger& log = SQLLogger::Instance();
    const int32_t left_count = LeftCount();
    // The enclosing conditions are asked what they can yield when the right columns are NULL. If
    // their conjunction cannot be true then, the rows that the outer join adds would be removed
    // anyway, and an inner join does: right.x = 5 is unknown for a NULL x. With three left and two
    // right columns the range is 3 to 4, both included.
    if (join_type_ == kJoinLeftOuter && enclosing != nullptr && !enclosing->empty()) {
        const SQLColumnRanges right_columns{{left_count, left_count + RightCount() - 1}};
        SQLTruthSet truth = kTruthTrue | kTruthFalse | kTruthUnknown;
        bool first = true;
        for (const SQLRSSCSearchCond* condition : *enclosing) {
            const SQLTruthSet own = const_cast<SQLRSSCSearchCond*>(condition)->GetNullifiedBehaviour(0, right_columns);
            truth = first ? own : sql_truth_set_and(truth, own);
            first = false;
        }
        if (!sql_truth_set_contains(truth, kTruthTrue)) {
            join_type_ = kJoinInner;
            // Nullability and the choice of value addresses depend on the join type, so what was
            // derived from the old type is dropped.
            descriptors_.reset();
            extensions_.clear();
        }
    }

    const SQLDatabaseInstance* right_instance = nullptr;
    const SQLDatabaseInstance* left_instance = nullptr;
    int32_t right_tables = 0, left_tables = 0, right_combined = 0, left_combined = 0;
    // The enclosing conditions go on to the left input alone, where their column numbers still
    // hold. The right input counts from 0 and would misread them.
    sql_replace_input(right_, right_->CombineJoin(right_instance, right_tables, nullptr, right_combined));
    sql_replace_input(left_, left_->CombineJoin(left_instance, left_tables, enclosing, left_combined));
    // An instance is owned here only when its input reports a combination. A refusal frees both
    // through these owners; a success passes the left one to the caller and frees the right one,
    // which has been found to be the same.
    std::unique_ptr<const SQLDatabaseInstance> left_owned(left_combined != 0 ? left_instance : nullptr);
    std::unique_ptr<const SQLDatabaseInstance> right_owned(right_combined != 0 ? right_instance : nullptr);

    // Every refusal ends with the dumps of both inputs; the one of an input that was not combined has no reason.
    const auto refuse = [&](const char* reason) -> SQLRowSource* {
        if (reason != nullptr) TraceRefusal(reason);
        if (tracing_optimizer()) {
            log << "left tree: ";
            left_->PrintColumnDescriptors();
            log << "right tree: ";
            right_->PrintColumnDescriptors();
        }
        combined = 0;
        return this;
    };
    if (left_combined == 0 || right_combined == 0) return refuse(nullptr);
    // Either both inputs name an instance, and the same one, or neither does. Without an instance
    // the general constant limits the number of tables.
    const bool left_has = left_instance != nullptr, right_has = right_instance != nullptr;
    if (left_has != right_has || (left_has && !left_instance->IsSame(*right_instance)))
        return refuse("SQLRSJoin::CombineJoin failed; left DB not compatible with rightDB");
    const int32_t limit = left_has ? left_instance->GetNumber() : MAX_TABLES_JOINED;
    if (left_tables + right_tables > limit) {
        if (tracing_optimizer())
            log << "SQLRSJoin::CombineJoin failed; number of tables would exceed MAX_TABLES_JOINED (" << limit << ")"
                << sql_endl;
        return refuse(nullptr);
    }
    if (join_type_ == kJoinLeftOuter && right_tables > 1)
        return refuse("SQLRSJoin::CombineJoin failed; right branch of LOJ must contain exactly 1 table");
    if (join_type_ == kJoinRightOuter && left_tables > 1)
        return refuse("SQLRSJoin::CombineJoin failed; left branch of ROJ must contain exactly 1 table");
    // When nullify steps come out of the inputs, they are applied above the combined node. An
    // inner join's condition would then be tested before them, on values not yet nullified.
    if (join_type_ == kJoinInner && condition_ &&
        (left_->GetRSType() == kRSNullify || right_->GetRSType() == kRSNullify))
        return refuse("SQLRSJoin::CombineJoin failed; left or right branch is a nullify node");
    if (join_type_ == kJoinFullOuter && left_has && left_instance->GetAttribute3() == 0)
        return refuse("SQLRSJoin::CombineJoin failed; FULL join");
    if (join_type_ != kJoinInner && condition_ && left_has && left_instance->GetAttribute2() == 0 &&
        !is_simple_join_condition(*condition_, left_count)) {
        if (tracing_optimizer()) {
            log << "SQLRSJoin::CombineJoin failed; join condition not simple" << sql_endl << "join condition: ";
            condition_->Print();
        }
        return refuse(nullptr);
    }
    if (left_has && left_instance->GetAttribute1() == 0) {
        // This join no longer exists after the call, so only locals and the caller's references
        // are used below. The answer goes up even without a combination, since the tree has been
        // rebuilt.
        SQLRowSource* answer = CombineWithoutFilters(combined);
        if (combined != 0) {
            tables = left_tables + right_tables;
            instance = left_owned.release();
        }
        return answer;
    }

    SQLRowSource* left_input = left_.release();
    int32_t created = 0;
    SQLRowSource* answer = right_->CreateJoin(join_type_, left_input, condition_, created);
    // The new node has taken over both inputs, so the right one is released rather than deleted
    // before the join deletes itself.
    if (created != 0) {
        combined = 1;
        tables = left_tables + right_tables;
        instance = left_owned.release();
        (void)right_.release();
        delete this;
        return answer;
    }
    // After a refusal the left input is put back, and the right one is replaced by its own answer,
    // so the join is whole again and Optimize can still run it as a nested loop.
    left_.reset(left_input);
    sql_replace_input(right_, answer);
    combined = 0;
    return this;
}

SQLRowSource* SQLRSJoin::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSJoin", info, "in");
    // Without a record from the parent the inputs get none either, and no column numbers are
    // adjusted here.
    if (info == nullptr) {
        if (condition_) sql_collect_condition_usage(*condition_, nullptr);
        sql_simplify_child(left_, nullptr);
        sql_simplify_child(right_, nullptr);
        sql_trace_simplify(*this, "SQLRSJoin", info, "out");
        return this;
    }
    // The parameter columns feed the inner input whatever the parent reads; without them in the usage an input
    // could drop them.
    for (const int32_t column : outer_reference_columns_)
        info->Usage().Add(column, LanguageUsage{.languages = sql_full_language_set(), .langInd = 0});
    // The condition's columns are recorded before the split, so that each input learns of its
    // share of them.
    if (condition_) sql_collect_condition_usage(*condition_, info);
    const int32_t leftCount = left_->NumResultCols();
    std::unique_ptr<SQLRSSimplifyInfo> rightInfo = info->Split(leftCount);
    sql_trace_simplify(*this, "SQLRSJoin", info, "left");
    sql_trace_simplify(*this, "SQLRSJoin", rightInfo.get(), "right");
    // Both counts are taken before the inputs drop columns, because the mappings are indexed by
    // the old numbers.
    const int32_t rightCount = right_->NumResultCols();
    sql_simplify_child(left_, info);
    sql_simplify_child(right_, rightInfo.get());

    std::vector<int32_t>& mapping = info->Mapping();
    const std::vector<int32_t>& rightMapping = rightInfo->Mapping();
    // An empty mapping means that nothing moved. If just the right input has one, the left part is
    // first written out as unchanged, so that the entries for right columns start at index
    // leftCount.
    if (!rightMapping.empty() && mapping.empty()) {
        for (int32_t column = 0; column < leftCount; ++column) mapping.push_back(column);
    }
    if (!mapping.empty()) {
        descriptors_.reset();
        const int32_t keptLeft = left_->NumResultCols();
        // Suppose three left columns map to [0, -1, 1] and two right ones to [-1, 0]. Two left
        // columns are kept, so the joined mapping becomes [0, -1, 1, -1, 2], and old column 4 is
        // now column 2.
        for (int32_t k = 0; k < rightCount; ++k) {
            const int32_t moved = sql_mapped_column(rightMapping, k);
            mapping.push_back(moved < 0 ? -1 : moved + keptLeft);
        }
        for (int32_t& column : outer_reference_columns_) column = sql_mapped_column(mapping, column);
        if (condition_) sql_renumber_column_refs(*condition_, mapping);
    }
    // rightMapping refers into the record that is given away here, so it must not be read after
    // this call.
    info->Merge(leftCount, std::move(rightInfo));
    sql_trace_simplify(*this, "SQLRSJoin", info, "out");
    return this;
}

}  // namespace tarv
