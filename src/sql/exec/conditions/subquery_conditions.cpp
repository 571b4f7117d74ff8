/*
 * Evaluates the two conditions that test a value or a row's presence against a nested query.
 * Before a run, `GetValueStore` prepares the subquery and takes what evaluation needs; `Evaluate`
 * then executes it, fetches no further than the answer requires and breaks it off, on success as
 * well as on failure. The methods that walk or rewrite the tree pass the subquery a nesting level
 * one higher than their own, so that column references inside it are matched to the right query. A
 * simplification may answer with a new root, so the owned pointer is replaced each time.
 */
#include "sql/exec/conditions/subquery_conditions.h"

#include "sql/base/logger.h"
#include "sql/base/truth.h"
#include "sql/exec/conditions/condition_trace.h"
#include "sql/exec/row_source.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/question_visitors.h"

namespace tarv {

namespace {

// Runs `work` on a subquery that has been executed, and breaks it off when `work` fails.
template <class Work>
auto while_executing(SQLRowSource& subquery, Work&& work) {
    // `Exec` is called before this guard, so the guard covers fetching and comparing. When `work`
    // succeeds the subquery is still open, and the caller has to break it off itself.
    try {
        return work();
    } catch (...) {
        subquery.Break();
        throw;
    }
}

void print_subquery_condition(const char* name, const SQLRSSCValueExpr* value, SQLRowSource& subquery) {
    trace_open(name);
    // EXISTS has no value to compare and passes null here.
    if (value != nullptr) {
        value->Print();
        if (trace_on()) SQLLogger::Instance().NewLine();
    }
    subquery.PrintColumnDescriptors();
    if (trace_on()) SQLLogger::Instance().NewLine();
    trace_close();
}

// The caller's tree is replaced by what the simplification answers.
std::unique_ptr<SQLRowSource> simplified(std::unique_ptr<SQLRowSource> tree) {
    // Ownership is given up before the call because the tree may answer with a different root; a
    // pointer that still held the old one would delete it a second time.
    return std::unique_ptr<SQLRowSource>(tree.release()->SimplifyTree());
}

// Simplification at level 0, with every column of the subquery wanted.
std::unique_ptr<SQLRowSource> simplified_at_level_0(std::unique_ptr<SQLRowSource> tree) {
    return std::unique_ptr<SQLRowSource>(tree.release()->Simplify(nullptr));
}

}  // namespace

// --- IN (subquery)

SQLRSSCInSubquery::SQLRSSCInSubquery(SQLValueExprPtr value, std::unique_ptr<SQLRowSource> subquery)
    : value_(std::move(value)), subquery_(std::move(subquery)) {}

// Defined here, where `SQLRowSource` is a complete type; the header declares it only by name, and
// the owning pointer needs the full type to delete it.
SQLRSSCInSubquery::~SQLRSSCInSubquery() = default;

void SQLRSSCInSubquery::SimplifySubquery() {
    subquery_ = simplified_at_level_0(std::move(subquery_));
}

SQLSearchCondPtr SQLRSSCInSubquery::Clone(SQLCloneContext context) const {
    // The value is cloned in a statement of its own so that it comes before the subquery; as two
    // arguments of one call, their order would be unspecified.
    SQLValueExprPtr value = value_->Clone(context);
    return std::make_unique<SQLRSSCInSubquery>(std::move(value), subquery_->DoClone(context));
}

void SQLRSSCInSubquery::GetValueStore(SQLPrepareContext& context) {
    value_store_ = value_->GetValueStore(context);
    // The subquery must be prepared before its column address is asked for, as that address holds
    // only while the tree is prepared.
    subquery_->Prepare(context);
    row_store_ = subquery_->GetValueStoreAddr(0);
}

SQLTruthValue SQLRSSCInSubquery::Evaluate() {
    value_->Evaluate();
    subquery_->Exec();
    const SQLTruthValue answer = while_executing(*subquery_, [&] {
        // Emptiness is tested before NULL, because NULL IN an empty set is FALSE and not UNKNOWN.
        if (subquery_->Fetch() == 0) return kTruthFalse;
        if (value_store_->IsNullValue()) return kTruthUnknown;
        SQLTruthValue result = kTruthFalse;
        do {
            // UNKNOWN does not end the loop, since a later row may still match. For the value 5
            // and the rows 3, NULL, 5 the result goes FALSE, UNKNOWN, TRUE; with the rows 3 and
            // NULL alone it stays UNKNOWN.
            result = sql_truth_or(result, SQLValueStore::Compare(*value_store_, *row_store_, kCompEqual));
        } while (result != kTruthTrue && subquery_->Fetch() != 0);
        return result;
    });
    subquery_->Break();
    return answer;
}

void SQLRSSCInSubquery::Reset() {
    // The subquery needs nothing here, as each evaluation executes it afresh and closes it again.
    value_->Reset();
}

void SQLRSSCInSubquery::GetCost(double& major, double& minor) {
    SQLIsVariableVisitor visitor;
    Accept(visitor);
    value_->GetCost(major, minor);
    // The subquery's share is added to the value's cost. A value costing 2 and 10 gives 102 and
    // 1010 when the visitor finds something variable, otherwise 3 and 1010.
    major += visitor.GetResult() != 0 ? 100.0 : 1.0;
    minor += 1000.0;
}

void SQLRSSCInSubquery::Accept(SQLVisitor& visitor) {
    value_->Accept(visitor);
    visitor.WalkSubquery(*subquery_);
    visitor.Visit(*this);
}

void SQLRSSCInSubquery::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    value_->GetColumnRefs(level, mode, list);
    subquery_->GetColumnRefs(level + 1, mode, list);
}

// A value that is certainly NULL still gives FALSE when the subquery turns out empty.
SQLTruthSet SQLRSSCInSubquery::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    // A subquery that rejects all its rows is empty, which settles FALSE whatever the value is, so
    // this narrower answer is tried first.
    if (subquery_->RejectsAllOnNullifiedCols(level + 1, ranges) != 0) return kTruthFalse;
    if (value_->GetNullifiedBehaviour(level, ranges) == kCertainlyNull) return kTruthFalse | kTruthUnknown;
    return kTruthSetAll;
}

SQLSearchCondPtr SQLRSSCInSubquery::SimplifySubqueries(SQLSearchCondPtr self) {
    value_->SimplifySubqueries();
    subquery_ = simplified(std::move(subquery_));
    return self;
}

void SQLRSSCInSubquery::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns,
                                            const pSQLParameterList& parameters) {
    replace_column_refs(value_, level, columns, parameters);
    subquery_->CRefs2ParameterRefs(level + 1, columns, parameters);
}

void SQLRSSCInSubquery::Print() const {
    print_subquery_condition("InSubquery(", value_.get(), *subquery_);
}

// --- EXISTS

SQLRSSCExists::SQLRSSCExists(std::unique_ptr<SQLRowSource> subquery) : subquery_(std::move(subquery)) {}

SQLRSSCExists::~SQLRSSCExists() = default;

void SQLRSSCExists::SimplifySubquery() {
    subquery_ = simplified_at_level_0(std::move(subquery_));
}

SQLSearchCondPtr SQLRSSCExists::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCExists>(subquery_->DoClone(context));
}

void SQLRSSCExists::GetValueStore(SQLPrepareContext& context) {
    subquery_->Prepare(context);
    SQLIsVariableVisitor visitor;
    Accept(visitor);
    // Settled once per preparation and read by `Evaluate`; until then it is 0 and the subquery
    // runs at every evaluation.
    constant_ = visitor.GetResult() == 0 ? 1 : 0;
}

SQLTruthValue SQLRSSCExists::Evaluate() {
    if (constant_ != 0 && cached_ != 0) return answer_;
    subquery_->Exec();
    // One fetch is enough, as the number and content of the rows do not matter. If it throws,
    // `cached_` stays 0 and the next evaluation runs the subquery again.
    const SQLTruthValue answer =
        while_executing(*subquery_, [&] { return subquery_->Fetch() != 0 ? kTruthTrue : kTruthFalse; });
    answer_ = answer;
    if (constant_ != 0) cached_ = 1;
    subquery_->Break();
    return answer;
}

void SQLRSSCExists::Reset() {
    // Without this a constant EXISTS would carry its answer into the next run, where the tables
    // may hold other rows. `constant_` stays, being a property of the tree.
    cached_ = 0;
}

void SQLRSSCExists::GetCost(double& major, double& minor) {
    SQLIsVariableVisitor visitor;
    Accept(visitor);
    // Unlike IN, this overwrites what the caller passed in, as there is no value whose cost comes
    // first.
    major = visitor.GetResult() != 0 ? 100.0 : 1.0;
    minor = 1.0;
}

void SQLRSSCExists::Accept(SQLVisitor& visitor) {
    visitor.WalkSubquery(*subquery_);
    visitor.Visit(*this);
}

void SQLRSSCExists::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    subquery_->GetColumnRefs(level + 1, mode, list);
}

SQLTruthSet SQLRSSCExists::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    if (subquery_->RejectsAllOnNullifiedCols(level + 1, ranges) != 0) return kTruthFalse;
    // UNKNOWN is left out because `Evaluate` yields TRUE or FALSE.
    return kTruthFalse | kTruthTrue;
}

SQLSearchCondPtr SQLRSSCExists::SimplifySubqueries(SQLSearchCondPtr self) {
    subquery_ = simplified(std::move(subquery_));
    return self;
}

void SQLRSSCExists::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns,
                                        const pSQLParameterList& parameters) {
    subquery_->CRefs2ParameterRefs(level + 1, columns, parameters);
}

void SQLRSSCExists::Print() const {
    print_subquery_condition("Exists(", nullptr, *subquery_);
}

}  // namespace tarv
