#include "sql/exec/expressions/scalar_subquery.h"

#include <algorithm>
#include <cstring>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/row_source.h"
#include "sql/exec/rowsource/fetch.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

/// The stores that a subquery reads from outside itself: the columns of the blocks around it and every
/// parameter of its tree. A parameter that the subquery's own joins feed is listed too, which only costs a
/// repeated input its answer. A leaf that reads an outer block itself names the stores it reads, or hides its inputs;
/// a cloner hides them.
class SubqueryInputs final : public SQLVisitor {
public:
    bool Hidden() const { return hidden; }
    const std::vector<const SQLValueStore*>& Stores() const { return stores; }

    void Visit(SQLRSFetch& node) override {
        if (node.IsVariable(GetDepth()) != 0) {
            std::vector<const SQLValueStore*> read;
            if (!node.GetOuterInputs(read)) hidden = true;
            for (const SQLValueStore* store : read) Add(store);
        }
        pSQLParameterList parameters;
        node.GetParameters(parameters);
        for (SQLParameter* parameter : parameters) Add(&parameter->GetValueStore());
    }
    void Visit(SQLRSCloner&) override { hidden = true; }
    void Visit(SQLRSSCColumnRef& node) override {
        if (node.GetNestingLevel() + GetDepth() >= 0) return;
        if (node.GetBound() == nullptr) hidden = true;
        Add(node.GetBound());
    }
    void Visit(SQLRSSCParameterRef& node) override { Add(&node.GetParameter()->GetValueStore()); }
    using SQLVisitor::Visit;

private:
    void Add(const SQLValueStore* store) {
        if (store != nullptr && std::ranges::find(stores, store) == stores.end()) stores.push_back(store);
    }

    std::vector<const SQLValueStore*> stores;
    bool hidden = false;
};

template <class T>
void append_bytes(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

/// Appends the value's type, its NULL and its exact contents, so that two keys are alike only for values that no
/// expression can tell apart (trailing blanks included); false for a value that has no such form here.
bool append_value(std::string& key, const SQLValueStore& value) {
    append_bytes(key, value.GetType());
    if (value.GetType() == QUARL_ARRAY) {
        append_bytes(key, value.GetCount());
        for (int32_t i = 0; i < value.GetCount(); ++i)
            if (!append_value(key, value.GetElement(i))) return false;
        return true;
    }
    key.push_back(value.IsNull() ? 'N' : 'V');
    if (value.IsNull()) return true;
    switch (value.GetType()) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS: append_bytes(key, value.GetInteger()); return true;
        case QUARL_REAL: append_bytes(key, value.GetReal()); return true;
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: append_bytes(key, value.GetTimestamp()); return true;
        case QUARL_STRING:
        case QUARL_RAW:
        case QUARL_BLOB:
            append_bytes(key, value.GetLength());
            if (value.GetLength() > 0) key.append(value.GetData(), static_cast<size_t>(value.GetLength()));
            return true;
        default: return false;
    }
}

}  // namespace

SQLRSSCScalarSubquery::SQLRSSCScalarSubquery(std::unique_ptr<SQLRowSource> subquery) : subquery_(std::move(subquery)) {}

SQLRSSCScalarSubquery::~SQLRSSCScalarSubquery() = default;

void SQLRSSCScalarSubquery::SetSubquery(std::unique_ptr<SQLRowSource> subquery) {
    subquery_ = std::move(subquery);
}

void SQLRSSCScalarSubquery::SimplifySubquery() {
    subquery_.reset(subquery_.release()->Simplify(nullptr));
}

void SQLRSSCScalarSubquery::GetCost(double& major, double& minor) const {
    // The walk of the question visitor reads the tree and changes nothing in it.
    major = const_cast<SQLRSSCScalarSubquery*>(this)->IsVariable() != 0 ? 100.0 : 1.0;
    minor = 0;
}

void SQLRSSCScalarSubquery::Accept(SQLVisitor& visitor) {
    if (visitor.EnterSubquery() == 0) visitor.WalkSubquery(*subquery_);
    visitor.Visit(*this);
}

void SQLRSSCScalarSubquery::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    subquery_->GetColumnRefs(level + 1, mode, list);
}

ColumnDescriptor SQLRSSCScalarSubquery::GetColumnDescriptor() const {
    ColumnDescriptor descriptor = *subquery_->GetColumnDescriptor(0);
    descriptor.nullable = kColumnNullable;
    return descriptor;
}

int32_t SQLRSSCScalarSubquery::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    return subquery_->RejectsAllOnNullifiedCols(level + 1, ranges) != 0 ? kCertainlyNull : kMaybeNull;
}

void SQLRSSCScalarSubquery::SimplifySubqueries() {
    subquery_.reset(subquery_.release()->SimplifyTree());
}

SQLValueStore* SQLRSSCScalarSubquery::GetValueStore(SQLPrepareContext& context) {
    subquery_->Prepare(context);
    cacheable_ = IsVariable() != 0 ? 0 : 1;
    answers_.clear();
    keyed_ = cacheable_ == 0 && FindInputs();
    return &result_;
}

bool SQLRSSCScalarSubquery::FindInputs() {
    SubqueryInputs inputs;
    subquery_->Accept(inputs);
    inputs_ = inputs.Stores();
    return !inputs.Hidden();
}

void SQLRSSCScalarSubquery::Evaluate() {
    if (cacheable_ != 0 && state_ == kEvaluated) return;
    if (cacheable_ != 0 && state_ == kTooManyRows) throw SQLExCardinalityViolation();
    bool known = false;
    // While the calls are traced, each evaluation runs the subquery, as the trace tells.
    if (keyed_ && !SQLLogger::Instance().Traces(kSQLTraceCalls)) {
        key_.clear();
        known = std::ranges::all_of(inputs_, [&](const SQLValueStore* input) { return append_value(key_, *input); });
        if (known) {
            const auto found = answers_.find(key_);
            if (found != answers_.end()) {
                result_.Assign(found->second);
                return;
            }
        }
    }
    subquery_->Exec();
    try {
        Run();
    } catch (...) {
        subquery_->Break();
        throw;
    }
    state_ = kEvaluated;
    subquery_->Break();
    if (known && answers_.size() < kMostAnswers) answers_.emplace(key_, result_);
}

void SQLRSSCScalarSubquery::Run() {
    if (subquery_->Fetch() != 0) {
        result_.Assign(*subquery_->GetValueStoreAddr(0));
        if (subquery_->Fetch() != 0) {
            state_ = kTooManyRows;  // the result keeps the first row's value
            throw SQLExCardinalityViolation();
        }
        return;
    }
    const ColumnDescriptor descriptor = GetColumnDescriptor();
    if (descriptor.depth == 1) {
        result_.SetNull();
        return;
    }
    result_.SetArray(descriptor.depth);
    for (int32_t i = 0; i < descriptor.depth; ++i) result_.GetElement(i).SetNull();
}

void SQLRSSCScalarSubquery::Reset() {
    state_ = kNotEvaluated;
    answers_.clear();
}

bool SQLRSSCScalarSubquery::Equals(const SQLRSSCValueExpr& other) const {
    return other.EqualsScalarSubquery(*this);
}

bool SQLRSSCScalarSubquery::EqualsScalarSubquery(const SQLRSSCScalarSubquery& other) const {
    return this == &other;
}

SQLValueExprPtr SQLRSSCScalarSubquery::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                           const pSQLParameterList& parameters) {
    subquery_->CRefs2ParameterRefs(level + 1, columns, parameters);
    return nullptr;
}

void SQLRSSCScalarSubquery::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() != 0) {
        log.WriteString("ScalarSubquery(");
        log.Indent();
        log.NewLine();
    }
    subquery_->PrintColumnDescriptors();
    if (log.GetFlags() != 0) {
        log.Unindent();
        log.NewLine();
        log.WriteString(")");
    }
}

SQLValueExprPtr SQLRSSCScalarSubquery::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCScalarSubquery>(subquery_->DoClone(context));
}

}  // namespace tarv
