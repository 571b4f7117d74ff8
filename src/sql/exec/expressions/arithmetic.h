#pragma once

// The binary arithmetic operators. Which computation runs is chosen by the operands' types at each evaluation.
// INTEGER and INTERVAL DAYS arithmetic wraps in 32 bits, TIMESTAMP and INTERVAL SECONDS arithmetic in 64 bits;
// a double that an interval result cannot hold raises "22008", a zero divisor "22012". Type pairs that the plan
// never builds stop the engine with an internal error.

#include "sql/exec/expressions/binary_operator.h"

namespace tarv {

class SQLRSSCAdd final : public SQLRSSCBinaryNode<SQLRSSCAdd> {
public:
    SQLRSSCAdd(SQLValueExprPtr left, SQLValueExprPtr right);

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsAdd(*this); }
    bool EqualsAdd(const SQLRSSCAdd& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Add("; }
};

class SQLRSSCSubtract final : public SQLRSSCBinaryNode<SQLRSSCSubtract> {
public:
    SQLRSSCSubtract(SQLValueExprPtr left, SQLValueExprPtr right);

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsSubtract(*this); }
    bool EqualsSubtract(const SQLRSSCSubtract& other) const override { return OperandsEqual(other); }

private:
    const char* TraceWord() const override { return "Subtract("; }
};

class SQLRSSCMultiply final : public SQLRSSCBinaryNode<SQLRSSCMultiply> {
public:
    SQLRSSCMultiply(SQLValueExprPtr left, SQLValueExprPtr right);

    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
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
