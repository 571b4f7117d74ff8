#pragma once

// The binary arithmetic operators. Which computation runs is chosen by the operands' types at each evaluation.
// INTEGER and INTERVAL DAYS arithmetic wraps in 32 bits, TIMESTAMP and INTERVAL SECONDS arithmetic in 64 bits;
// a double that an interval result cannot hold raises "22008", a zero divisor "22012". Type pairs that the plan
// never builds stop the engine with an internal error.

#include <cstdint>
#include <span>

#include "sql/exec/expressions/binary_operator.h"

namespace tarv {

/// As the right operand of a rule: any type. As its result: the right operand's type.
inline constexpr int32_t kSQLAnyOperand = -1;
inline constexpr int32_t kSQLRightOperandType = -1;

/// One row of an operator's table: a pair of operand types and the type of the result. The first row that matches
/// both operands holds.
struct SQLArithmeticRule {
    int32_t left;
    int32_t right;
    int32_t result;
};

/// What +, - and * differ in. The result's type says how the value is had: a REAL one from both operands as
/// doubles; a 32-bit one from both operands' 32 bits, or from the doubles cut toward zero when either is REAL; a
/// 64-bit one likewise from 64 bits, a 32-bit operand widened.
struct SQLArithmetic {
    /// The class that the message of an undescribed left type names.
    const char* name;
    /// The result type that describes the column, by the operands' declared types.
    std::span<const SQLArithmeticRule> described;
    /// The result type of an evaluation, by the operands' values.
    std::span<const SQLArithmeticRule> evaluated;
    int32_t (*narrow)(int32_t, int32_t);  // checked: "22003" outside 32 bits
    int64_t (*wide)(int64_t, int64_t);    // checked: "22003" outside 64 bits
    double (*real)(double, double);
};

/// The type of the column, or an internal error for a left type without a row.
int32_t sql_arithmetic_type(const SQLArithmetic& arithmetic, int32_t left, int32_t right);
/// `result` := `left` op `right`. A pair without a row is an internal error that names the right operand's type
/// when some row takes the left one, and the left operand's type otherwise.
void sql_arithmetic_evaluate(const SQLArithmetic& arithmetic, const SQLValueStore& left, const SQLValueStore& right,
                             SQLValueStore& result);

/// An operator whose description and evaluation follow `Derived::kArithmetic`.
template <class Derived>
class SQLRSSCArithmeticNode : public SQLRSSCBinaryNode<Derived> {
public:
    ColumnDescriptor GetColumnDescriptor() const override {
        ColumnDescriptor left = this->left_->GetColumnDescriptor();
        ColumnDescriptor right = this->right_->GetColumnDescriptor();
        return this->DescribeNumber(sql_arithmetic_type(Derived::kArithmetic, left.type, right.type), left, right);
    }
    void Evaluate() override {
        if (!this->EvaluateOperands()) {
            return;
        }
        sql_arithmetic_evaluate(Derived::kArithmetic, *this->left_value_, *this->right_value_, this->result_);
    }

protected:
    SQLRSSCArithmeticNode(SQLValueExprPtr left, SQLValueExprPtr right)
        : SQLRSSCBinaryNode<Derived>(std::move(left), std::move(right), 1.0) {}
};

class SQLRSSCAdd final : public SQLRSSCArithmeticNode<SQLRSSCAdd> {
public:
    static const SQLArithmetic kArithmetic;

    SQLRSSCAdd(SQLValueExprPtr left, SQLValueExprPtr right)
        : SQLRSSCArithmeticNode(std::move(left), std::move(right)) {}

    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsAdd(*this); }
    bool EqualsAdd(const SQLRSSCAdd& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Add("; }
};

class SQLRSSCSubtract final : public SQLRSSCArithmeticNode<SQLRSSCSubtract> {
public:
    static const SQLArithmetic kArithmetic;

    SQLRSSCSubtract(SQLValueExprPtr left, SQLValueExprPtr right)
        : SQLRSSCArithmeticNode(std::move(left), std::move(right)) {}

    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsSubtract(*this); }
    bool EqualsSubtract(const SQLRSSCSubtract& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Subtract("; }
};

class SQLRSSCMultiply final : public SQLRSSCArithmeticNode<SQLRSSCMultiply> {
public:
    static const SQLArithmetic kArithmetic;

    SQLRSSCMultiply(SQLValueExprPtr left, SQLValueExprPtr right)
        : SQLRSSCArithmeticNode(std::move(left), std::move(right)) {}

    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsMultiply(*this); }
    bool EqualsMultiply(const SQLRSSCMultiply& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Multiply("; }
};

/// INTEGER and REAL operands give a REAL quotient.
class SQLRSSCDivide final : public SQLRSSCBinaryNode<SQLRSSCDivide> {
public:
    SQLRSSCDivide(SQLValueExprPtr left, SQLValueExprPtr right);

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsDivide(*this); }
    bool EqualsDivide(const SQLRSSCDivide& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Divide("; }
};

/// The remainder of 32-bit division truncating toward zero; its sign follows the left operand.
class SQLRSSCModulo final : public SQLRSSCBinaryNode<SQLRSSCModulo> {
public:
    SQLRSSCModulo(SQLValueExprPtr left, SQLValueExprPtr right);

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsModulo(*this); }
    bool EqualsModulo(const SQLRSSCModulo& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Modulo("; }
};

}  // namespace tarv
