/*
 * Builds, describes, compares and copies literal values. Constructors write the typed value into
 * the store, and the later methods read it back from there, so the store is the single source for
 * type, length and content. The shared descriptor and trace code calls small virtual hooks for
 * what differs between the classes.
 */
#include "sql/exec/expressions/constants.h"

#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"
#include "util/multibyte.h"

namespace tarv {

void SQLRSSCConstant::GetCost(double& major, double& minor) const {
    major = 0;
    minor = 1;
}

// The type comes from the store, so a constructor must have set it; length and multibyte flag come
// from the hooks, which give 0 and false unless overridden.
ColumnDescriptor SQLRSSCConstant::GetColumnDescriptor() const {
    return sql_expression_descriptor(value_.GetType(), DescribedLength(), 1, DescribedMultibyte(), kNeverNull, 1);
}

void SQLRSSCConstant::Print() const {
    sql_trace(TraceWord());
    value_.Print();
    sql_trace(")");
}

SQLRSSCStringConst::SQLRSSCStringConst(std::string_view bytes) {
    value_.SetString(bytes);
}

void SQLRSSCStringConst::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

bool SQLRSSCStringConst::Equals(const SQLRSSCValueExpr& other) const {
    // Identity answers first and spares the byte comparison.
    return &other == this || other.EqualsStringConst(*this);
}

bool SQLRSSCStringConst::EqualsStringConst(const SQLRSSCStringConst& other) const {
    return sql_value_bytes(value_) == sql_value_bytes(other.value_);
}

SQLValueExprPtr SQLRSSCStringConst::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCStringConst>(sql_value_bytes(value_));
}

int32_t SQLRSSCStringConst::DescribedLength() const {
    // Counts bytes, not characters: a four-byte character adds 4 to the described length.
    return static_cast<int32_t>(sql_value_bytes(value_).size());
}

bool SQLRSSCStringConst::DescribedMultibyte() const {
    return sql_value_bytes(value_).find(kMultibyteLead) != std::string_view::npos;
}

SQLRSSCRawConst::SQLRSSCRawConst(std::string_view bytes) {
    value_.SetRaw(bytes);
}

void SQLRSSCRawConst::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

bool SQLRSSCRawConst::EqualsRawConst(const SQLRSSCRawConst& other) const {
    // Compare answers with a truth value, and only a definite true makes the constants equal.
    return SQLValueStore::Compare(value_, other.value_, kCompEqual) == kTruthTrue;
}

SQLValueExprPtr SQLRSSCRawConst::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCRawConst>(sql_value_bytes(value_));
}

int32_t SQLRSSCRawConst::DescribedLength() const {
    return static_cast<int32_t>(sql_value_bytes(value_).size());
}

SQLRSSCIntegerConst::SQLRSSCIntegerConst(int32_t value) {
    value_.SetInteger(value);
}

void SQLRSSCIntegerConst::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

bool SQLRSSCIntegerConst::EqualsIntegerConst(const SQLRSSCIntegerConst& other) const {
    return value_.GetInteger() == other.value_.GetInteger();
}

SQLValueExprPtr SQLRSSCIntegerConst::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCIntegerConst>(value_.GetInteger());
}

SQLRSSCRealConst::SQLRSSCRealConst(double value) {
    value_.SetReal(value);
}

void SQLRSSCRealConst::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

bool SQLRSSCRealConst::EqualsRealConst(const SQLRSSCRealConst& other) const {
    // Comparing as doubles makes 0.0 and -0.0 equal although their bits differ.
    return sql_value_as_double(value_) == sql_value_as_double(other.value_);
}

SQLValueExprPtr SQLRSSCRealConst::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCRealConst>(value_.GetReal());
}

SQLRSSCDateConst::SQLRSSCDateConst(int32_t day) {
    value_.SetDate(day);
}

void SQLRSSCDateConst::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

bool SQLRSSCDateConst::EqualsDateConst(const SQLRSSCDateConst& other) const {
    // The day number is read through the integer accessor. An integer constant with the same
    // number cannot get here, since Equals reaches this override only on another date constant.
    return value_.GetInteger() == other.value_.GetInteger();
}

SQLValueExprPtr SQLRSSCDateConst::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCDateConst>(value_.GetInteger());
}

SQLRSSCTimestampConst::SQLRSSCTimestampConst(int64_t value) {
    value_.SetTimestamp(value);
}

SQLRSSCTimestampConst::SQLRSSCTimestampConst() {
    // The value is set first to give the store its type, which GetColumnDescriptor reads; SetNull
    // names no type.
    value_.SetTimestamp(0);
    value_.SetNull();
}

void SQLRSSCTimestampConst::Accept(SQLVisitor& visitor) {
    visitor.Visit(*this);
}

bool SQLRSSCTimestampConst::EqualsTimestampConst(const SQLRSSCTimestampConst& other) const {
    return value_.GetTimestamp() == other.value_.GetTimestamp();
}

SQLValueExprPtr SQLRSSCTimestampConst::Clone(SQLCloneContext) const {
    return std::make_unique<SQLRSSCTimestampConst>(value_.GetTimestamp());
}

}  // namespace tarv
