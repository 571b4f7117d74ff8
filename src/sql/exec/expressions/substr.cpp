/*
 * Cuts a byte range out of a string or raw value. GetValueStore collects the operands' stores,
 * which Evaluate then reads, so it has to run first. Evaluate works out the operands in order,
 * turns start and length into a half-open range of 1-based positions, clips that range to the
 * value and stores the piece under the operand's own type. The length operand may be absent, and
 * the methods that walk the operands allow for that.
 */
#include "sql/exec/expressions/substr.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/evaluation.h"
#include "sql/exec/visitor.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

SQLRSSCSubstr::SQLRSSCSubstr(SQLValueExprPtr expression, SQLValueExprPtr start, SQLValueExprPtr length)
    : expression_(std::move(expression)), start_(std::move(start)), length_(std::move(length)) {}

void SQLRSSCSubstr::GetCost(double& major, double& minor) const {
    major = 0;
    minor = 10.0;
    // The locals start at zero because an operand may leave them untouched, as SQLRSSCPTFunc does.
    // An absent length adds nothing to the fixed 10.
    for (const SQLValueExprRef* operand : {&expression_, &start_, &length_}) {
        if (*operand) {
            double operand_major = 0, operand_minor = 0;
            (*operand)->GetCost(operand_major, operand_minor);
            major += operand_major;
            minor += operand_minor;
        }
    }
}

void SQLRSSCSubstr::Accept(SQLVisitor& visitor) {
    expression_->Accept(visitor);
    start_->Accept(visitor);
    if (length_) {
        length_->Accept(visitor);
    }
    visitor.Visit(*this);
}

void SQLRSSCSubstr::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    expression_->GetColumnRefs(level, mode, list);
    start_->GetColumnRefs(level, mode, list);
    if (length_) {
        length_->GetColumnRefs(level, mode, list);
    }
}

// The piece can't be longer than the value it is cut from, so the expression's length serves as
// the upper limit. Any operand that may be NULL makes the result nullable.
ColumnDescriptor SQLRSSCSubstr::GetColumnDescriptor() const {
    ColumnDescriptor expression = expression_->GetColumnDescriptor();
    int32_t nullable = sql_nullability_or(expression.nullable, start_->GetColumnDescriptor().nullable);
    if (length_) {
        nullable = sql_nullability_or(nullable, length_->GetColumnDescriptor().nullable);
    }
    return sql_expression_descriptor(expression.type, expression.length, 1, expression.multibyte, nullable, 3);
}

// One operand that is certainly NULL settles the answer, so the remaining ones are not asked.
int32_t SQLRSSCSubstr::GetNullifiedBehaviour(int32_t level, const SQLColumnRanges& ranges) const {
    int32_t answer = expression_->GetNullifiedBehaviour(level, ranges);
    if (answer == kCertainlyNull) {
        return answer;
    }
    answer = sql_nullability_or(answer, start_->GetNullifiedBehaviour(level, ranges));
    if (answer == kCertainlyNull || !length_) {
        return answer;
    }
    return sql_nullability_or(answer, length_->GetNullifiedBehaviour(level, ranges));
}

void SQLRSSCSubstr::SimplifySubqueries() {
    expression_->SimplifySubqueries();
    start_->SimplifySubqueries();
    if (length_) {
        length_->SimplifySubqueries();
    }
}

// The pointers hold for the present operands only. After CRefs2ParameterRefs has replaced one,
// they must be fetched again before Evaluate.
SQLValueStore* SQLRSSCSubstr::GetValueStore(SQLPrepareContext& context) {
    expression_value_ = expression_->GetValueStore(context);
    start_value_ = start_->GetValueStore(context);
    if (length_) {
        length_value_ = length_->GetValueStore(context);
    }
    return &result_;
}

void SQLRSSCSubstr::Evaluate() {
    // The first NULL ends the evaluation and later operands are not worked out. A NULL expression
    // therefore gives NULL even beside a negative length, which would otherwise raise an error.
    // The pairs hold the address of each operand, so an absent length can be told by its empty
    // pointer before its null store is touched.
    for (auto [operand, value] : {std::pair{&expression_, expression_value_}, std::pair{&start_, start_value_},
                                  std::pair{&length_, length_value_}}) {
        if (!*operand) {
            continue;
        }
        (*operand)->Evaluate();
        if (sql_value_is_null(*value)) {
            result_.SetNull();
            return;
        }
    }
    std::string_view bytes = sql_value_bytes(*expression_value_);
    const bool is_string = expression_value_->GetType() == QUARL_STRING;
    const int64_t size = static_cast<int64_t>(bytes.size());
    int64_t start = start_value_->GetInteger();
    // end is the position just after the last byte wanted. Without a length it is size + 1, so the
    // piece runs to the last byte.
    int64_t end = size + 1;
    if (length_) {
        int64_t length = length_value_->GetInteger();
        if (length < 0) {
            throw SQLExDESubstringError();
        }
        // Start 2 and length 3 give end 5, which covers the positions 2, 3 and 4.
        end = start + length;
    }
    std::string_view part;
    // The range has to touch the value before it is clipped. With 5 bytes, start 4 and length 10
    // give end 14, clipped to 6, so substr(3, 2) returns the last two bytes. Start 7 fails the
    // test and leaves part empty; without the test, substr would be asked for offset 6 and throw
    // std::out_of_range.
    if (start <= size && end >= 1) {
        start = std::max<int64_t>(start, 1);
        end = std::min<int64_t>(end, size + 1);
        part = bytes.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::max<int64_t>(end - start, 0)));
    }
    // An empty piece is still stored as a string or raw value here, not through SetNull.
    if (is_string) {
        result_.SetString(part);
    } else {
        result_.SetRaw(part);
    }
}

void SQLRSSCSubstr::Reset() {
    expression_->Reset();
    start_->Reset();
    if (length_) {
        length_->Reset();
    }
}

bool SQLRSSCSubstr::EqualsSubstr(const SQLRSSCSubstr& other) const {
    if (!expression_->Equals(*other.expression_) || !start_->Equals(*other.start_)) {
        return false;
    }
    // A missing length equals only another missing length. The check also keeps the comparison
    // below from following a null pointer.
    if (!length_ || !other.length_) {
        return !length_ && !other.length_;
    }
    return length_->Equals(*other.length_);
}

SQLValueExprPtr SQLRSSCSubstr::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                                   const pSQLParameterList& parameters) {
    replace_column_refs(expression_, level, columns, parameters);
    replace_column_refs(start_, level, columns, parameters);
    replace_column_refs(length_, level, columns, parameters);
    return nullptr;
}

void SQLRSSCSubstr::Print() const {
    sql_trace("Substr(");
    sql_trace_new_line();
    sql_trace_indent();
    sql_trace("expr: ");
    expression_->Print();
    sql_trace_new_line();
    sql_trace("start: ");
    start_->Print();
    sql_trace_new_line();
    sql_trace("length: ");
    if (length_) {
        length_->Print();
    } else {
        sql_trace("length unspecified");
    }
    sql_trace_new_line();
    sql_trace_unindent();
    sql_trace(")");
}

// The operands are held by shared references, but the copy gets clones of its own, so evaluating
// one tree leaves the other's stores alone. An absent length stays absent.
SQLValueExprPtr SQLRSSCSubstr::Clone(SQLCloneContext context) const {
    SQLValueExprPtr expression = expression_->Clone(context);
    SQLValueExprPtr start = start_->Clone(context);
    return std::make_unique<SQLRSSCSubstr>(std::move(expression), std::move(start),
                                           length_ ? length_->Clone(context) : nullptr);
}

}  // namespace tarv
