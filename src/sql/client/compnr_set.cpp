/*
 * Holds sets of company numbers as bitmaps, and expression nodes that compute such sets. Evaluate
 * writes a node's value into a set the caller supplies; a combination evaluates both operands and
 * merges them with Combine. A set can also carry a join parameter, which travels with it through
 * assignment, union and intersection. Each set has its own cursor for walking its members, started
 * by FirstCompnr and moved on by NextCompnr.
 */
#include "sql/client/compnr_set.h"

#include <bit>

#include "sql/base/logger.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

int32_t next_variable_id = 0;

bool tracing() {
    return SQLLogger::Instance().GetFlags() != 0;
}

}  // namespace

SQLVTCompnrSet::SQLVTCompnrSet(int32_t compnr) {
    Add(compnr);
}

SQLVTCompnrSet SQLVTCompnrSet::OfValue(int32_t value) {
    SQLVTCompnrSet result;
    if (value >= 0 && value < kCompanies) result.Add(value);
    return result;
}

// The cursor is not copied: the assigned set starts before its first member, even if the source
// was in the middle of a walk.
SQLVTCompnrSet& SQLVTCompnrSet::operator=(const SQLVTCompnrSet& other) {
    bits = other.bits;
    parameter = other.parameter;
    cursor = -1;
    return *this;
}

void SQLVTCompnrSet::SetAll() {
    bits.fill(~0u);
}

// Leaves the parameter and cursor as they were, so a reused set needs Clear first.
void SQLVTCompnrSet::SetAllRestricted() {
    bits.fill(~0u);
    bits[kUnrestrictedBit / 32] &= ~(1u << (kUnrestrictedBit % 32));
}

void SQLVTCompnrSet::SetAllRestricted(SQLParameter* join_parameter) {
    SetAllRestricted();
    parameter = join_parameter;
}

void SQLVTCompnrSet::Clear() {
    bits.fill(0);
    parameter = nullptr;
    cursor = -1;
}

bool SQLVTCompnrSet::FirstCompnr() {
    cursor = -1;
    return NextCompnr();
}

bool SQLVTCompnrSet::NextCompnr() {
    if (cursor >= kCompanies) return false;
    int32_t from = cursor + 1;
    while (from < kCompanies) {
        // The shift drops members below `from`. With `from` 35 and next member 40, word 1 is
        // shifted by 3, its lowest set bit is 5, and 35 + 5 gives 40. An empty remainder moves on
        // to 64.
        uint32_t word = bits[static_cast<size_t>(from) / 32] >> (from % 32);
        if (word == 0) {
            from = (from / 32 + 1) * 32;
            continue;
        }
        from += std::countr_zero(word);
        break;
    }
    // Clamping covers bits at or beyond kCompanies; once there, the cursor makes further calls
    // return false until it is reset.
    cursor = from < kCompanies ? from : kCompanies;
    return cursor < kCompanies;
}

SQLVTCompnrSet SQLVTCompnrSet::Intersection(const SQLVTCompnrSet& a, const SQLVTCompnrSet& b) {
    SQLVTCompnrSet result;
    for (size_t word = 0; word < result.bits.size(); ++word) result.bits[word] = a.bits[word] & b.bits[word];
    // Only one parameter survives: that of `a` if it has one, else that of `b`.
    result.parameter = a.parameter != nullptr ? a.parameter : b.parameter;
    return result;
}

SQLVTCompnrSet SQLVTCompnrSet::Union(const SQLVTCompnrSet& a, const SQLVTCompnrSet& b) {
    SQLVTCompnrSet result;
    for (size_t word = 0; word < result.bits.size(); ++word) result.bits[word] = a.bits[word] | b.bits[word];
    result.parameter = a.parameter != nullptr ? a.parameter : b.parameter;
    return result;
}

SQLVTCompnrSet& SQLVTCompnrSet::Evaluate(SQLVTCompnrSet& result) const {
    result = *this;
    return result;
}

void SQLVTCompnrSet::Print() const {
    if (!tracing()) return;
    SQLLogger& log = SQLLogger::Instance();
    log << "{";
    bool first_run = true;
    for (int32_t member = 0; member < kCompanies; ++member) {
        if (!Contains(member)) continue;
        int32_t last = member;
        while (last + 1 < kCompanies && Contains(last + 1)) ++last;
        if (!first_run) log << ",";
        first_run = false;
        log << static_cast<uint32_t>(member);
        if (last > member) log << "-" << static_cast<uint32_t>(last);
        // Skips the run just printed, so members 1, 2, 3 and 7 appear as {1-3,7}.
        member = last;
    }
    log << "}";
    if (!IsRestricted()) log << "*";
    if (parameter != nullptr) log << "?" << parameter->GetId();
}

// Keeps the address of the target, which must outlive the variable; Evaluate sees the target's
// contents at the time of the call.
SQLVTCompnrSetVariable::SQLVTCompnrSetVariable(SQLVTCompnrSet& target) : target(&target), id(next_variable_id++) {}

SQLVTCompnrSet& SQLVTCompnrSetVariable::Evaluate(SQLVTCompnrSet& result) const {
    result = *target;
    return result;
}

void SQLVTCompnrSetVariable::Print() const {
    if (!tracing()) return;
    SQLLogger::Instance() << static_cast<uint32_t>(id) << ":";
    target->Print();
}

// Without a value yet, any company remains possible, so the result is the full restricted set; a
// null gives the default set.
SQLVTCompnrSet& SQLVTCompnrSetParameter::Evaluate(SQLVTCompnrSet& result) const {
    if (!parameter->IsValueSet()) {
        result.Clear();
        result.SetAllRestricted();
    } else {
        result = parameter->IsNull() ? SQLVTCompnrSet() : SQLVTCompnrSet::OfValue(parameter->GetInteger());
    }
    return result;
}

void SQLVTCompnrSetParameter::Print() const {
    parameter->Print();
}

SQLVTCompnrSetCombination::SQLVTCompnrSetCombination(SQLVTCompnrSetExprRef left, SQLVTCompnrSetExprRef right)
    : left(std::move(left)), right(std::move(right)) {}

SQLVTCompnrSetCombination::~SQLVTCompnrSetCombination() {
    right.reset();
    left.reset();
}

void SQLVTCompnrSetCombination::Print() const {
    bool on = tracing();
    SQLLogger& log = SQLLogger::Instance();
    if (on) log << "(";
    left->Print();
    if (on) log << OperatorWord();
    right->Print();
    if (on) log << ")";
}

// `result` is written only after both operands are evaluated, so it may be the very set that a
// variable below reads.
SQLVTCompnrSet& SQLVTCompnrSetCombination::Evaluate(SQLVTCompnrSet& result) const {
    SQLVTCompnrSet right_value;
    right->Evaluate(right_value);
    SQLVTCompnrSet left_value;
    left->Evaluate(left_value);
    result = Combine(left_value, right_value);
    return result;
}

SQLParameter* SQLVTCompnrSetIntersection::GetJoinParameter() const {
    SQLParameter* from_left = left->IsCompnrJoin() ? left->GetJoinParameter() : nullptr;
    if (!right->IsCompnrJoin()) return nullptr;
    return from_left != nullptr ? from_left : right->GetJoinParameter();
}

// If both operands supply a column, the answer is null, as neither is preferred.
SQLVTSCColumnRef* SQLVTCompnrSetIntersection::GetJoinColumn() const {
    SQLVTSCColumnRef* from_left = left->IsCompnrJoin() ? left->GetJoinColumn() : nullptr;
    if (!right->IsCompnrJoin()) return from_left;
    return from_left != nullptr ? nullptr : right->GetJoinColumn();
}

}  // namespace tarv
