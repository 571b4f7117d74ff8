#include "sql/exec/rowsource/join.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/names.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/visitor.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

namespace {

void set_null(SQLValueStore& value) {
    if (value.GetType() != QUARL_ARRAY) {
        value.SetNull();
        return;
    }
    for (int32_t i = 0; i < value.GetCount(); ++i) value.GetElement(i).SetNull();
}

}  // namespace

SQLRSJoin::SQLRSJoin(int32_t join_type, std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right,
                     SQLSearchCondPtr condition)
    : join_type_(join_type),
      left_(std::move(left)),
      right_(std::move(right)),
      condition_(std::move(condition)),
      status_descriptor_("status", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNotNullable, 1) {}

SQLRSJoin::~SQLRSJoin() = default;

void SQLRSJoin::AddOuterReference(int32_t column, std::unique_ptr<SQLParameter> parameter) {
    SQLParameter& added = *parameter;
    owned_parameters_.push_back(std::move(parameter));
    AddOuterReference(column, added);
}

void SQLRSJoin::AddOuterReference(int32_t column, SQLParameter& parameter) {
    outer_reference_columns_.push_back(column);
    parameters_.push_back(&parameter);
}

void SQLRSJoin::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    left_->GetColumnRefs(level, mode, list);
    right_->GetColumnRefs(level, mode, list);
    if (condition_) condition_->GetColumnRefs(level, mode, list);
}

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

SQLRowSource* SQLRSJoin::PullFilter(SQLSearchCondPtr&) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSJoin::PullFilter");
}

SQLRowSource* SQLRSJoin::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected message SQLRSJoin::PullNullify");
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
    left_->Prepare(context);
    right_->Prepare(context);
    const int32_t left_count = LeftCount();
    const int32_t right_count = RightCount();

    if (join_type_ == kJoinFullOuter) {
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
    std::vector<SQLValueStore*> row;
    row.reserve(static_cast<size_t>(left_count + right_count));
    for (int32_t i = 0; i < left_count; ++i) row.push_back(left_->GetValueStoreAddr(i));
    for (int32_t i = 0; i < right_count; ++i)
        row.push_back(join_type_ == kJoinFullOuter ? &extensions_[static_cast<size_t>(left_count + i)]
                                                   : right_->GetValueStoreAddr(i));
    SQLPrepareContext::Stack& stack = context.GetStack();
    stack.PushBuffer(std::move(row));
    stack.PushRowSource(this);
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
    switch (join_type_) {
        case kJoinLeftOuter:
        case kJoinFullOuter: left_->SetMaxRows(rows); break;
        case kJoinRightOuter: right_->SetMaxRows(rows); break;
        default: break;  // an inner join's children may be read past the limit
    }
}

void SQLRSJoin::DoExec() {
    if (join_type_ != kJoinFullOuter) {
        Driving().Exec();
        fetch_state_ = kNeedDrivingRow;
        return;
    }
    left_->Exec();
    right_->Exec();
    row_buffer_->Reset();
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
    return !condition_ || condition_->Evaluate() == kTruthTrue;
}

void SQLRSJoin::NullifyExtensions(size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) set_null(extensions_[i]);
}

int32_t SQLRSJoin::NestedLoopFetch() {
    SQLRowSource& inner = Inner();
    for (;;) {
        if (fetch_state_ == kNoMoreRows) return 0;
        if (fetch_state_ == kNeedDrivingRow) {
            if (Driving().Fetch() == 0) {
                fetch_state_ = kNoMoreRows;
                return 0;
            }
            for (size_t i = 0; i < parameters_.size(); ++i)
                SQLParameter::CheckAssignable(*parameters_[i], *parameter_sources_[i]);
            inner.Exec();
            fetch_state_ = kNoRowYet;
        }
        while (inner.Fetch() != 0) {
            if (!ConditionHolds()) continue;
            if (IsOuter())
                for (size_t i = 0; i < extensions_.size(); ++i) extensions_[i].Assign(*extension_sources_[i]);
            fetch_state_ = kProducedRow;
            return 1;
        }
        inner.Break();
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
            row_buffer_->Rewind();
        }
        if (fetch_state_ == kNoMoreRows) {
            // The right rows that matched no left row, with the left side NULL.
            while (const SQLValueStore* row = row_buffer_->NextRow()) {
                if (row[right_count].GetInteger() != 0) continue;
                for (size_t i = 0; i < right_count; ++i) extensions_[left_count + i].Assign(row[i]);
                NullifyExtensions(0, left_count);
                return 1;
            }
            return 0;
        }
        // Marked for update, so that a status change survives the row's eviction to the temporary file.
        while (SQLValueStore* row = row_buffer_->NextRowForUpdate()) {
            for (size_t i = 0; i < right_count; ++i) extensions_[left_count + i].Assign(row[i]);
            if (!ConditionHolds()) continue;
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
    if (join_type_ != kJoinFullOuter && (fetch_state_ == kNoRowYet || fetch_state_ == kProducedRow)) Inner().Break();
    if (row_buffer_) row_buffer_->Reset();
    if (condition_) condition_->Reset();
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
    visitor.PushRowSource(*this);
    if (condition_) condition_->Accept(visitor);
    visitor.Visit(*this);
}

}  // namespace tarv
