/*
 * Evaluates CASE and COALESCE by picking one part and copying its value, converted to a common
 * type where there is one, into result_. The shared base walks operand, clauses and ELSE for
 * costs, column references, subqueries and value stores, while the derived classes decide how a
 * part is picked. GetValueStore must come before Evaluate, since it records the store address of
 * each value part and shapes an array result. The common type is worked out from the results and
 * the ELSE on demand and cached in described_, which serves both the descriptor and the final
 * copy.
 */
#include "sql/exec/expressions/case.h"

#include <algorithm>
#include <bit>

#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {
namespace {

// Adds the cost of a part scaled by `weight`. A null part has no major cost and `absent_minor` as
// its minor cost: callers pass 1 for a missing result or ELSE, and 0 for parts they have already
// found present.
void add_cost(const SQLRSSCValueExpr* part, double weight, double& major, double& minor, double absent_minor) {
    double part_major = 0, part_minor = absent_minor;
    if (part) {
        part->GetCost(part_major, part_minor);
    }
    major += weight * part_major;
    minor += weight * part_minor;
}

bool can_be_true(int truth_values) {
    return (truth_values & kTruthTrue) != 0;
}

}  // namespace

SQLRSSCCase::SQLRSSCCase(SQLValueExprPtr operand, WhenClauses clauses, SQLValueExprPtr otherwise)
    : operand_(std::move(operand)), clauses_(std::move(clauses)), else_(std::move(otherwise)) {}

SQLRSSCCase::~SQLRSSCCase() {
    // The explicit resets fix the order of destruction. Left to the language, members go in
    // reverse order of declaration, so the ELSE would go before the clauses and the operand last.
    operand_.reset();
    for (WhenClause& clause : clauses_) {
        clause.when.reset();
        clause.condition.reset();
        clause.result.reset();
    }
    else_.reset();
}

void SQLRSSCCase::GetCost(double& major, double& minor) const {
    major = 0;
    minor = 1;
    if (operand_) {
        add_cost(operand_.get(), 1, major, minor, 0);
    }
    // Each clause is taken to match equally often, with one more share for no match at all. With
    // two clauses the share is 1/3, so the first test is weighted 1, as it always runs once the
    // clauses are reached, and the second 2/3, as it runs only when the first did not match.
    const double share = 1.0 / static_cast<double>(clauses_.size() + 1);
    double weight = 1;
    for (const WhenClause& clause : clauses_) {
        if (clause.when) {
            add_cost(clause.when.get(), weight, major, minor, 0);
        } else if (clause.condition) {
            // add_cost takes a value expression, while a condition is held as a SQLRSSCSearchCond,
            // so the weighting is repeated here.
            double part_major = 0, part_minor = 0;
            clause.condition->GetCost(part_major, part_minor);
            major += weight * part_major;
            minor += weight * part_minor;
        }
        add_cost(clause.result.get(), weight * share, major, minor, 1);
        weight -= share;
    }
    add_cost(else_.get(), weight * share, major, minor, 1);
}

void SQLRSSCCase::Accept(SQLVisitor& visitor) {
    if (visitor.WantsCaseOperands()) {
        if (operand_) {
            operand_->Accept(visitor);
        }
        for (WhenClause& clause : clauses_) {
            if (clause.when) {
                clause.when->Accept(visitor);
            } else if (clause.condition) {
                clause.condition->Accept(visitor);
            }
            if (clause.result) {
                clause.result->Accept(visitor);
            }
        }
        if (else_) {
            else_->Accept(visitor);
        }
    }
    // The node is visited after its parts and under the static type SQLRSSCCase, so the simple,
    // searched and COALESCE forms arrive at the same Visit overload.
    visitor.Visit(*this);
}

void SQLRSSCCase::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    if (operand_) {
        operand_->GetColumnRefs(level, mode, list);
    }
    for (WhenClause& clause : clauses_) {
        if (clause.when) {
            clause.when->GetColumnRefs(level, mode, list);
        } else if (clause.condition) {
            clause.condition->GetColumnRefs(level, mode, list);
        }
        if (clause.result) {
            clause.result->GetColumnRefs(level, mode, list);
        }
    }
    if (else_) {
        else_->GetColumnRefs(level, mode, list);
    }
}

// Folds the descriptors of the results and the ELSE into one. The when values, conditions and case
// operand take no part, since their values never become the result. The first part seen sets type,
// length and depth; later ones narrow the type and widen the length, but leave the depth alone.
void SQLRSSCCase::ComputeColumnDescriptor() const {
    Described described;
    int32_t types = 0;
    bool seen = false;
    auto take = [&](const SQLRSSCValueExpr& part) {
        ColumnDescriptor d = part.GetColumnDescriptor();
        if (!seen) {
            types = d.type;
            described.length_kind = d.length_kind;
            described.length = d.length;
            described.depth = d.depth;
            seen = true;
        } else {
            // Types are bits, so the intersection keeps what both sides allow. Two pairs that
            // share no bit are still reconciled by widening: INTEGER with REAL gives REAL, and
            // STRING with ML_STRING gives ML_STRING. Once the set is empty it stays empty, because
            // neither widening can apply to it.
            int32_t combined = types & d.type;
            auto holds = [](int32_t set, int32_t type) { return (set & type) != 0; };
            if ((holds(types, QUARL_INTEGER) && d.type == QUARL_REAL) ||
                (holds(types, QUARL_REAL) && d.type == QUARL_INTEGER)) {
                combined |= QUARL_REAL;
            }
            if ((holds(types, QUARL_STRING) && d.type == QUARL_ML_STRING) ||
                (holds(types, QUARL_ML_STRING) && d.type == QUARL_STRING)) {
                combined |= QUARL_ML_STRING;
            }
            types = combined;
            // This must compare against the old length, so it comes before the length is updated.
            // Lengths 5 and 8 give kind 3 and length 8; equal lengths keep the larger of the two
            // kinds.
            described.length_kind =
                d.length != described.length ? 3 : std::max<int32_t>(described.length_kind, d.length_kind);
            // The comparison is unsigned, so a negative length counts as larger than any
            // non-negative one and wins.
            described.length = static_cast<int32_t>(
                std::max(static_cast<uint32_t>(described.length), static_cast<uint32_t>(d.length)));
        }
        described.multibyte = described.multibyte || d.multibyte;
        described.nullable = sql_nullability_or(described.nullable, d.nullable);
    };
    for (const WhenClause& clause : clauses_) {
        if (clause.result) {
            take(*clause.result);
        } else {
            described.nullable = kCertainlyNull;
        }
    }
    if (else_) {
        take(*else_);
    } else {
        described.nullable = kCertainlyNull;
    }
    // Exactly one remaining bit is the common type. No bit, as after INTEGER and STRING, or
    // several bits give 0, and the result then keeps the type of whichever part is chosen.
    described.type = std::popcount(static_cast<uint32_t>(types)) == 1 ? types : 0;
    described_ = described;
}

ColumnDescriptor SQLRSSCCase::GetColumnDescriptor() const {
    // Type 0 means either not computed yet or no common type. In the second case the parts are
    // described again on each call; otherwise the first answer stays cached.
    if (described_.type == 0) {
        ComputeColumnDescriptor();
    }
    return sql_expression_descriptor(described_.type, described_.length, described_.depth, described_.multibyte,
                                     described_.nullable, described_.length_kind);
}

int32_t SQLRSSCCase::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    auto else_answer = [&] { return else_ ? else_->GetNullifiedBehaviour(level, ranges) : kCertainlyNull; };
    // A NULL operand equals no when value, so only the ELSE can supply the result.
    if (operand_ && operand_->GetNullifiedBehaviour(level, ranges) == kCertainlyNull) {
        return else_answer();
    }
    // Only clauses that could still match count. One whose when value is certainly NULL, or whose
    // condition cannot become TRUE, is left out, and if none remains the ELSE alone decides.
    bool reachable = false, all_null = true, all_never_null = true;
    for (const WhenClause& clause : clauses_) {
        if (clause.when && clause.when->GetNullifiedBehaviour(level, ranges) == kCertainlyNull) {
            continue;
        }
        if (clause.condition && !can_be_true(clause.condition->GetNullifiedBehaviour(level, ranges))) {
            continue;
        }
        reachable = true;
        int32_t answer = clause.result ? clause.result->GetNullifiedBehaviour(level, ranges) : kCertainlyNull;
        all_null = all_null && answer == kCertainlyNull;
        all_never_null = all_never_null && clause.result && answer == kNeverNull;
    }
    if (!reachable) {
        return else_answer();
    }
    // Some clause may match, but perhaps none will, so the ELSE must agree before the answer is
    // definite. `CASE WHEN c THEN 1 END` has a result that is never NULL, yet it answers
    // kMaybeNull, because without an ELSE an unmatched row yields NULL.
    if (all_null) {
        return !else_ || else_answer() == kCertainlyNull ? kCertainlyNull : kMaybeNull;
    }
    if (all_never_null) {
        return else_ && else_answer() == kNeverNull ? kNeverNull : kMaybeNull;
    }
    return kMaybeNull;
}

void SQLRSSCCase::SimplifySubqueries() {
    if (operand_) {
        operand_->SimplifySubqueries();
    }
    for (WhenClause& clause : clauses_) {
        if (clause.when) {
            clause.when->SimplifySubqueries();
        } else if (clause.condition) {
            // The condition is passed ownership of itself and returns what should take its place.
            // The raw pointer is fetched first because clause.condition is given away in the same
            // call.
            SQLRSSCSearchCond* condition = clause.condition.get();
            clause.condition = condition->SimplifySubqueries(std::move(clause.condition));
        }
        if (clause.result) {
            clause.result->SimplifySubqueries();
        }
    }
    if (else_) {
        else_->SimplifySubqueries();
    }
}

SQLValueStore* SQLRSSCCase::GetValueStore(SQLPrepareContext& context) {
    if (operand_) {
        operand_value_ = operand_->GetValueStore(context);
    }
    for (WhenClause& clause : clauses_) {
        if (clause.when) {
            clause.when_value = clause.when->GetValueStore(context);
        } else if (clause.condition) {
            clause.condition->GetValueStore(context);
        }
        if (clause.result) {
            clause.result_value = clause.result->GetValueStore(context);
        }
    }
    if (else_) {
        else_value_ = else_->GetValueStore(context);
    }
    // The depth read below comes from the descriptor, so it has to be computed by now. An array
    // result is shaped here, once, because SetResultNull only clears elements that already exist;
    // a store that already has the right count is left as it is.
    if (described_.type == 0) {
        ComputeColumnDescriptor();
    }
    if (described_.depth > 1 && (result_.GetType() != QUARL_ARRAY || result_.GetCount() != described_.depth)) {
        result_.SetArray(described_.depth);
    }
    return &result_;
}

void SQLRSSCCase::Reset() {
    if (operand_) {
        operand_->Reset();
    }
    for (WhenClause& clause : clauses_) {
        if (clause.when) {
            clause.when->Reset();
        } else if (clause.condition) {
            clause.condition->Reset();
        }
        if (clause.result) {
            clause.result->Reset();
        }
    }
    if (else_) {
        else_->Reset();
    }
}

SQLValueExprPtr SQLRSSCCase::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                 const pSQLParameterList& parameters) {
    replace_column_refs(operand_, level, columns, parameters);
    for (WhenClause& clause : clauses_) {
        replace_column_refs(clause.when, level, columns, parameters);
        // A condition stays in place and rewrites its own references, while the value parts are
        // handed over by their owning pointers and can be exchanged.
        if (clause.condition) {
            clause.condition->CRefs2ParameterRefs(level, columns, parameters);
        }
        replace_column_refs(clause.result, level, columns, parameters);
    }
    replace_column_refs(else_, level, columns, parameters);
    return nullptr;
}

// `value` is the store that `part` writes to, so the part must be evaluated before the store is
// read. With results 1 and 2.5 the common type is REAL, and choosing the 1 stores it as REAL, so
// the result's type does not depend on the clause chosen.
void SQLRSSCCase::CopyChosen(SQLRSSCValueExpr& part, const SQLValueStore& value) {
    part.Evaluate();
    ColumnDescriptor described = GetColumnDescriptor();
    if (described.type == 0) {
        result_.Assign(value);
    } else {
        result_.CopyAndCast(value, described.type);
    }
}

void SQLRSSCCase::SetResultNull() {
    ColumnDescriptor described = GetColumnDescriptor();
    if (described.depth == 1) {
        result_.SetNull();
        return;
    }
    // An array result keeps its shape and has each element set NULL. The second bound keeps the
    // loop inside the elements the store really has.
    for (int32_t i = 0; i < described.depth && i < result_.GetCount(); ++i) {
        result_.GetElement(i).SetNull();
    }
}

void SQLRSSCCase::ChooseElse() {
    if (else_) {
        CopyChosen(*else_, *else_value_);
    } else {
        SetResultNull();
    }
}

void SQLRSSCCase::ChooseClause(WhenClause& clause) {
    if (clause.result) {
        CopyChosen(*clause.result, *clause.result_value);
    } else {
        SetResultNull();
    }
}

// `word` brings the opening parenthesis that the last trace call closes, as in "SimpleCase(".
void SQLRSSCCase::PrintCase(std::string_view word) const {
    sql_trace(word);
    sql_trace_indent();
    sql_trace_new_line();
    sql_trace("CASE ");
    if (operand_) {
        operand_->Print();
    }
    sql_trace_new_line();
    for (const WhenClause& clause : clauses_) {
        sql_trace("WHEN ");
        if (clause.when) {
            clause.when->Print();
        } else if (clause.condition) {
            clause.condition->Print();
        }
        sql_trace(" THEN ");
        if (clause.result) {
            clause.result->Print();
        } else {
            sql_trace("NULL");
        }
        sql_trace_new_line();
    }
    sql_trace("ELSE ");
    if (else_) {
        else_->Print();
    } else {
        sql_trace("NULL");
    }
    sql_trace_new_line();
    sql_trace_unindent();
    sql_trace(")");
}

// The copies leave when_value and result_value null, so a clone needs its own GetValueStore call
// before it can be evaluated.
SQLRSSCCase::WhenClauses SQLRSSCCase::CloneClauses(SQLCloneContext context) const {
    WhenClauses copies;
    copies.reserve(clauses_.size());
    for (const WhenClause& clause : clauses_) {
        WhenClause copy;
        if (clause.result) {
            copy.result = clause.result->Clone(context);
        }
        if (clause.when) {
            copy.when = clause.when->Clone(context);
        } else if (clause.condition) {
            copy.condition = clause.condition->Clone(context);
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

SQLRSSCSimpleCase::SQLRSSCSimpleCase(SQLValueExprPtr operand, WhenClauses clauses, SQLValueExprPtr otherwise)
    : SQLRSSCCase(std::move(operand), std::move(clauses), std::move(otherwise)) {}

void SQLRSSCSimpleCase::Evaluate() {
    // The operand is evaluated once and the when values one by one until a match. For `CASE 2 WHEN
    // 1 THEN a WHEN 2 THEN b WHEN 3 THEN c END` the values 1 and 2 are evaluated, then b, but
    // never 3, a or c. The operand and each clause's when value must be present, as neither is
    // tested for null here.
    operand_->Evaluate();
    if (!sql_value_is_null(*operand_value_)) {
        for (WhenClause& clause : clauses_) {
            clause.when->Evaluate();
            if (SQLValueStore::Compare(*operand_value_, *clause.when_value, kCompEqual) == kTruthTrue) {
                ChooseClause(clause);
                return;
            }
        }
    }
    ChooseElse();
}

void SQLRSSCSimpleCase::Print() const {
    PrintCase("SimpleCase(");
}

SQLValueExprPtr SQLRSSCSimpleCase::Clone(SQLCloneContext context) const {
    // Separate statements fix the copying order as operand, clauses, ELSE; the order in which
    // function arguments are evaluated is unspecified.
    SQLValueExprPtr operand = operand_->Clone(context);
    WhenClauses clauses = CloneClauses(context);
    return std::make_unique<SQLRSSCSimpleCase>(std::move(operand), std::move(clauses),
                                               else_ ? else_->Clone(context) : nullptr);
}

SQLRSSCSearchedCase::SQLRSSCSearchedCase(WhenClauses clauses, SQLValueExprPtr otherwise)
    : SQLRSSCCase(nullptr, std::move(clauses), std::move(otherwise)) {}

void SQLRSSCSearchedCase::Evaluate() {
    // Conditions after the first TRUE one are not evaluated, and neither are the results of the
    // other clauses. Each clause must have a condition.
    for (WhenClause& clause : clauses_) {
        if (clause.condition->Evaluate() == kTruthTrue) {
            ChooseClause(clause);
            return;
        }
    }
    ChooseElse();
}

void SQLRSSCSearchedCase::Print() const {
    PrintCase("SearchedCase(");
}

SQLValueExprPtr SQLRSSCSearchedCase::Clone(SQLCloneContext context) const {
    WhenClauses clauses = CloneClauses(context);
    return std::make_unique<SQLRSSCSearchedCase>(std::move(clauses), else_ ? else_->Clone(context) : nullptr);
}

namespace {

// Wraps each argument as a clause with only a result, in the given order, which lets COALESCE
// reuse the base class walks.
SQLRSSCCase::WhenClauses clauses_of(std::vector<SQLValueExprPtr> arguments) {
    SQLRSSCCase::WhenClauses clauses(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        clauses[i].result = std::move(arguments[i]);
    }
    return clauses;
}

}  // namespace

SQLRSSCCoalesce::SQLRSSCCoalesce(std::vector<SQLValueExprPtr> arguments)
    : SQLRSSCCoalesce(clauses_of(std::move(arguments))) {}

SQLRSSCCoalesce::SQLRSSCCoalesce(WhenClauses clauses) : SQLRSSCCase(nullptr, std::move(clauses), nullptr) {}

// The base answer would not do: COALESCE has no ELSE, so the base could never report kNeverNull.
// Here one argument that is never NULL is enough, wherever it stands, since evaluation gets no
// further than that argument.
int32_t SQLRSSCCoalesce::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    bool all_null = true;
    for (const WhenClause& clause : clauses_) {
        int32_t answer = clause.result->GetNullifiedBehaviour(level, ranges);
        if (answer == kNeverNull) {
            return kNeverNull;
        }
        all_null = all_null && answer == kCertainlyNull;
    }
    return all_null ? kCertainlyNull : kMaybeNull;
}

void SQLRSSCCoalesce::Evaluate() {
    for (WhenClause& clause : clauses_) {
        clause.result->Evaluate();
        if (!sql_value_is_null(*clause.result_value)) {
            // The argument was already evaluated for the NULL test. CopyChosen would evaluate it a
            // second time, so its conversion is repeated here without that step.
            ColumnDescriptor described = GetColumnDescriptor();
            if (described.type == 0) {
                result_.Assign(*clause.result_value);
            } else {
                result_.CopyAndCast(*clause.result_value, described.type);
            }
            return;
        }
    }
    SetResultNull();
}

void SQLRSSCCoalesce::Print() const {
    sql_trace("Coalesce(");
    sql_trace_indent();
    sql_trace_new_line();
    for (const WhenClause& clause : clauses_) {
        clause.result->Print();
        sql_trace_new_line();
    }
    sql_trace_unindent();
    sql_trace(")");
}

SQLValueExprPtr SQLRSSCCoalesce::Clone(SQLCloneContext context) const {
    // The constructor taking clauses is private and out of reach for std::make_unique, hence the
    // plain new, owned at once by the returned pointer.
    return SQLValueExprPtr(new SQLRSSCCoalesce(CloneClauses(context)));
}

}  // namespace tarv
