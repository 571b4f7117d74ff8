/*
 * Runs a subquery tree and delivers its first column as one value, avoiding repeated runs where it
 * can. GetValueStore prepares the tree and picks the mode: an independent subquery is remembered
 * through state_, a correlated one through answers_, keyed by its input values. Evaluate consults
 * that memory first, and otherwise executes the tree, lets Run fetch the rows and closes it with
 * Break. Reset empties both memories and has to come between executions of the statement.
 */
#include "sql/exec/expressions/scalar_subquery.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/row_source.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

SQLRSSCScalarSubquery::SQLRSSCScalarSubquery(std::unique_ptr<SQLRowSource> subquery) : subquery_(std::move(subquery)) {}

SQLRSSCScalarSubquery::~SQLRSSCScalarSubquery() = default;

void SQLRSSCScalarSubquery::SetSubquery(std::unique_ptr<SQLRowSource> subquery) {
    subquery_ = std::move(subquery);
}

// release gives up ownership before the pass, which may return the same root or another one. Since
// subquery_ is empty by then, reset deletes nothing and simply takes over the returned root.
void SQLRSSCScalarSubquery::SimplifySubquery() {
    subquery_.reset(subquery_.release()->Simplify(nullptr));
}

void SQLRSSCScalarSubquery::GetCost(double& major, double& minor) const {
    // The walk of the question visitor reads the tree and changes nothing in it.
    major = const_cast<SQLRSSCScalarSubquery*>(this)->IsVariable() != 0 ? 100.0 : 1.0;
    minor = 0;
}

// A visitor whose EnterSubquery returns nonzero skips the inner tree but still visits this node.
void SQLRSSCScalarSubquery::Accept(SQLVisitor& visitor) {
    if (visitor.EnterSubquery() == 0) visitor.WalkSubquery(*subquery_);
    visitor.Visit(*this);
}

// The subquery lies one query level deeper than this expression, so the level goes up by one on
// the way in. GetNullifiedBehaviour and CRefs2ParameterRefs do the same; the levels must agree for
// outer columns to be recognised.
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

// Answers from an earlier preparation are dropped. The inputs are looked for only when the
// subquery is variable, as an independent one needs no key.
SQLValueStore* SQLRSSCScalarSubquery::GetValueStore(SQLPrepareContext& context) {
    subquery_->Prepare(context);
    cacheable_ = IsVariable() != 0 ? 0 : 1;
    answers_.clear();
    keyed_ = cacheable_ == 0 && inputs_.Find(*subquery_);
    return &result_;
}

// An independent subquery that already failed with a second row raises the same error again
// without running.
void SQLRSSCScalarSubquery::Evaluate() {
    if (cacheable_ != 0 && state_ == kEvaluated) return;
    if (cacheable_ != 0 && state_ == kTooManyRows) throw SQLExCardinalityViolation();
    bool known = false;
    // known stays false when tracing is on or Key cannot supply a key; the subquery then runs and
    // its answer is not stored.
    if (keyed_ && !SQLSubqueryInputs::RunsAreTraced()) {
        known = inputs_.Key(key_);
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
    // This is reached only when Run succeeds. After any failure but the second row, state_ is
    // unchanged, so the next Evaluate runs the tree again.
    state_ = kEvaluated;
    subquery_->Break();
    // Once the map holds kMostAnswers entries, new answers are no longer added, but those already
    // there still serve.
    if (known && answers_.size() < kMostAnswers) answers_.emplace(key_, result_);
}

void SQLRSSCScalarSubquery::Run() {
    // The value is copied out before the second Fetch, because the address belongs to the row
    // source and its content goes with the current row.
    if (subquery_->Fetch() != 0) {
        result_.Assign(*subquery_->GetValueStoreAddr(0));
        if (subquery_->Fetch() != 0) {
            state_ = kTooManyRows;  // the result keeps the first row's value
            throw SQLExCardinalityViolation();
        }
        return;
    }
    // No row was found. An array column of depth 3 gives an array of three NULL elements rather
    // than a single NULL.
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

// Identity decides: two separate subqueries are never equal, even with the same content.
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

// Only the tree is copied. The copy starts without state or answers and needs its own
// GetValueStore call before Evaluate.
SQLValueExprPtr SQLRSSCScalarSubquery::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCScalarSubquery>(subquery_->DoClone(context));
}

}  // namespace tarv
