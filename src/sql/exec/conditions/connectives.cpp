#include <algorithm>

#include "sql/base/truth.h"
#include "sql/exec/conditions/condition_cost.h"
#include "sql/exec/conditions/condition_trace.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/visitor.h"

namespace tarv {

namespace {

pSQLRSSCSearchCondList clone_all(const pSQLRSSCSearchCondList& operands, SQLCloneContext context) {
    pSQLRSSCSearchCondList copies;
    copies.reserve(operands.size());
    for (const auto& operand : operands) copies.push_back(operand->Clone(context));
    return copies;
}

// Each operand's cost is taken once; equal costs may end in any order.
void sort_by_cost(pSQLRSSCSearchCondList& operands) {
    struct Keyed {
        double major;
        double minor;
        std::unique_ptr<SQLRSSCSearchCond> condition;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(operands.size());
    for (auto& operand : operands) {
        Keyed entry{0, 0, std::move(operand)};
        entry.condition->GetCost(entry.major, entry.minor);
        keyed.push_back(std::move(entry));
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.major != b.major ? a.major < b.major : a.minor < b.minor;
    });
    for (size_t i = 0; i < keyed.size(); ++i) operands[i] = std::move(keyed[i].condition);
}

void simplify_all(pSQLRSSCSearchCondList& operands) {
    for (auto& operand : operands) {
        SQLRSSCSearchCond* raw = operand.get();
        operand = raw->SimplifySubqueries(std::move(operand));
    }
    sort_by_cost(operands);
}

void print_connective(const char* name, const pSQLRSSCSearchCondList& operands) {
    trace_open(name);
    for (const auto& operand : operands) operand->Print();
    trace_close();
}

template <class F>
void for_each_operand(const pSQLRSSCSearchCondList& operands, F&& f) {
    for (const auto& operand : operands) f(*operand);
}

}  // namespace

void SQLRSSCSearchCond::AddToConjunctList(std::unique_ptr<SQLRSSCSearchCond> condition, pSQLRSSCSearchCondList& list) {
    if (condition->MoveConjunctsTo(list)) return;  // the conjunction ends here
    list.push_back(std::move(condition));
}

// --- AND

SQLRSSCAnd::SQLRSSCAnd(std::unique_ptr<SQLRSSCSearchCond> left, std::unique_ptr<SQLRSSCSearchCond> right) {
    AddToConjunctList(std::move(left), operands_);
    AddToConjunctList(std::move(right), operands_);
}

SQLRSSCAnd::SQLRSSCAnd(pSQLRSSCSearchCondList operands) : operands_(std::move(operands)) {}

bool SQLRSSCAnd::MoveConjunctsTo(pSQLRSSCSearchCondList& list) {
    for (auto& operand : operands_) list.push_back(std::move(operand));
    operands_.clear();
    return true;
}

std::unique_ptr<SQLRSSCSearchCond> SQLRSSCAnd::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCAnd>(clone_all(operands_, context));
}

void SQLRSSCAnd::GetValueStore(SQLPrepareContext& context) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.GetValueStore(context); });
}

SQLTruthValue SQLRSSCAnd::Evaluate() {
    SQLTruthValue result = kTruthTrue;
    for (const auto& operand : operands_) {
        result = sql_truth_and(result, operand->Evaluate());
        if (result == kTruthFalse) break;  // the remaining operands are not evaluated
    }
    return result;
}

void SQLRSSCAnd::Reset() {
    for_each_operand(operands_, [](SQLRSSCSearchCond& c) { c.Reset(); });
}

void SQLRSSCAnd::GetCost(double& major, double& minor) {
    condition_list_cost(operands_, major, minor);
}

void SQLRSSCAnd::Accept(SQLVisitor& visitor) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.Accept(visitor); });
    visitor.Visit(*this);
}

void SQLRSSCAnd::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.GetColumnRefs(level, mode, list); });
}

SQLTruthSet SQLRSSCAnd::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    int set = operands_.front()->GetNullifiedBehaviour(level, ranges);
    for (size_t i = 1; i < operands_.size(); ++i)
        set = sql_truth_set_and(set, operands_[i]->GetNullifiedBehaviour(level, ranges));
    return set;
}

std::unique_ptr<SQLRSSCSearchCond> SQLRSSCAnd::SimplifySubqueries(std::unique_ptr<SQLRSSCSearchCond> self) {
    simplify_all(operands_);
    return self;
}

void SQLRSSCAnd::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.CRefs2ParameterRefs(level, columns, parameters); });
}

void SQLRSSCAnd::Print() const {
    print_connective("And(", operands_);
}

int SQLRSSCAnd::IsEquiJoin(int n) const {
    for (const auto& operand : operands_) {
        const int answer = operand->IsEquiJoin(n);
        if (answer != 1) return answer;
    }
    return 1;
}

// --- OR

SQLRSSCOr::SQLRSSCOr(std::unique_ptr<SQLRSSCSearchCond> left, std::unique_ptr<SQLRSSCSearchCond> right) {
    operands_.push_back(std::move(left));
    operands_.push_back(std::move(right));
}

SQLRSSCOr::SQLRSSCOr(pSQLRSSCSearchCondList operands) : operands_(std::move(operands)) {}

std::unique_ptr<SQLRSSCSearchCond> SQLRSSCOr::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCOr>(clone_all(operands_, context));
}

void SQLRSSCOr::GetValueStore(SQLPrepareContext& context) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.GetValueStore(context); });
}

SQLTruthValue SQLRSSCOr::Evaluate() {
    SQLTruthValue result = kTruthFalse;
    for (const auto& operand : operands_) {
        result = sql_truth_or(result, operand->Evaluate());
        if (result == kTruthTrue) break;
    }
    return result;
}

void SQLRSSCOr::Reset() {
    for_each_operand(operands_, [](SQLRSSCSearchCond& c) { c.Reset(); });
}

void SQLRSSCOr::GetCost(double& major, double& minor) {
    condition_list_cost(operands_, major, minor);
}

void SQLRSSCOr::Accept(SQLVisitor& visitor) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.Accept(visitor); });
    visitor.Visit(*this);
}

void SQLRSSCOr::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.GetColumnRefs(level, mode, list); });
}

SQLTruthSet SQLRSSCOr::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    int set = operands_.front()->GetNullifiedBehaviour(level, ranges);
    for (size_t i = 1; i < operands_.size(); ++i)
        set = sql_truth_set_or(set, operands_[i]->GetNullifiedBehaviour(level, ranges));
    return set;
}

std::unique_ptr<SQLRSSCSearchCond> SQLRSSCOr::SimplifySubqueries(std::unique_ptr<SQLRSSCSearchCond> self) {
    simplify_all(operands_);
    return self;
}

void SQLRSSCOr::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) {
    for_each_operand(operands_, [&](SQLRSSCSearchCond& c) { c.CRefs2ParameterRefs(level, columns, parameters); });
}

void SQLRSSCOr::Print() const {
    print_connective("Or(", operands_);
}

// --- NOT

SQLRSSCNot::SQLRSSCNot(std::unique_ptr<SQLRSSCSearchCond> operand) : operand_(std::move(operand)) {}

std::unique_ptr<SQLRSSCSearchCond> SQLRSSCNot::Clone(SQLCloneContext context) const {
    return std::make_unique<SQLRSSCNot>(operand_->Clone(context));
}

void SQLRSSCNot::GetValueStore(SQLPrepareContext& context) {
    operand_->GetValueStore(context);
}

SQLTruthValue SQLRSSCNot::Evaluate() {
    return sql_truth_not(operand_->Evaluate());
}

void SQLRSSCNot::Reset() {
    operand_->Reset();
}

void SQLRSSCNot::GetCost(double& major, double& minor) {
    operand_->GetCost(major, minor);
    minor += 1;
}

void SQLRSSCNot::Accept(SQLVisitor& visitor) {
    operand_->Accept(visitor);
    visitor.Visit(*this);
}

void SQLRSSCNot::GetColumnRefs(int level, int mode, pSQLRSSCColumnRefList& list) {
    operand_->GetColumnRefs(level, mode, list);
}

SQLTruthSet SQLRSSCNot::GetNullifiedBehaviour(int level, const SQLColumnRanges& ranges) {
    return sql_truth_set_not(operand_->GetNullifiedBehaviour(level, ranges));
}

std::unique_ptr<SQLRSSCSearchCond> SQLRSSCNot::SimplifySubqueries(std::unique_ptr<SQLRSSCSearchCond> self) {
    SQLRSSCSearchCond* raw = operand_.get();
    operand_ = raw->SimplifySubqueries(std::move(operand_));
    return self;
}

void SQLRSSCNot::CRefs2ParameterRefs(int level, const SQLColumnIdList& columns, const pSQLParameterList& parameters) {
    operand_->CRefs2ParameterRefs(level, columns, parameters);
}

void SQLRSSCNot::Print() const {
    trace_open("Not(");
    operand_->Print();
    trace_close();
}

}  // namespace tarv
