/*
 * Declares a common base that answers the expression interface for a fixed value, and one final
 * class per literal type that fills the value in. Equality takes two steps: Equals calls the typed
 * method of the other operand, whose override in the matching class then compares the two stored
 * values. Visitors likewise receive the concrete class through its own Accept.
 */
#pragma once

// The literals of a statement. A constant holds its value from construction on: binding binds nothing and
// evaluating computes nothing.

#include <cstdint>
#include <string_view>

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

// Holds the value and the behaviour that does not depend on its type. A derived class must set the
// value in its constructor and supply a trace word, and should override the two Described hooks
// when its type has a length.
class SQLRSSCConstant : public SQLRSSCValueExpr {
public:
    const SQLValueStore& GetValue() const { return value_; }

    void GetCost(double& major, double& minor) const override;
    // A literal refers to no column, so the list stays as it was.
    void GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) override {}
    ColumnDescriptor GetColumnDescriptor() const override;
    int32_t GetNullifiedBehaviour(int32_t, const SQLColumnRanges&) const override { return kNeverNull; }
    void SimplifySubqueries() override {}
    // Hands out the address of the member itself, so the constant must outlive whatever is bound
    // to it, and a write through the pointer would change the literal.
    SQLValueStore* GetValueStore(SQLPrepareContext&) override { return &value_; }
    void Evaluate() override {}
    void Reset() override {}
    SQLValueExprPtr CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) override {
        // Null tells the caller that there is nothing to replace.
        return nullptr;
    }
    /// The class's name and "(", the value's dump, ")".
    void Print() const override;

protected:
    // Leaves the value untyped until the derived constructor sets it; protected, because a bare
    // constant has no meaning.
    SQLRSSCConstant() = default;

    // Includes the opening parenthesis, which Print closes after the value.
    virtual const char* TraceWord() const = 0;
    /// The descriptor's length and multibyte flag.
    virtual int32_t DescribedLength() const { return 0; }
    virtual bool DescribedMultibyte() const { return false; }

    SQLValueStore value_;
};

// Described by its byte length and by whether it holds four-byte characters.
class SQLRSSCStringConst final : public SQLRSSCConstant {
public:
    explicit SQLRSSCStringConst(std::string_view bytes);

    void Accept(SQLVisitor& visitor) override;
    bool Equals(const SQLRSSCValueExpr& other) const override;
    bool EqualsStringConst(const SQLRSSCStringConst& other) const override;
    bool IsStringConst() const override { return true; }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "StringConst("; }
    int32_t DescribedLength() const override;
    /// When the text holds the lead byte of a four-byte character.
    bool DescribedMultibyte() const override;
};

// Described by its byte length, while the multibyte flag keeps the base's false.
class SQLRSSCRawConst final : public SQLRSSCConstant {
public:
    explicit SQLRSSCRawConst(std::string_view bytes);

    void Accept(SQLVisitor& visitor) override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsRawConst(*this); }
    bool EqualsRawConst(const SQLRSSCRawConst& other) const override;
    bool IsRawConst() const override { return true; }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "RawConst("; }
    int32_t DescribedLength() const override;
};

// Keeps the base's described length of 0, as the type alone fixes its size.
class SQLRSSCIntegerConst final : public SQLRSSCConstant {
public:
    explicit SQLRSSCIntegerConst(int32_t value);

    void Accept(SQLVisitor& visitor) override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsIntegerConst(*this); }
    bool EqualsIntegerConst(const SQLRSSCIntegerConst& other) const override;
    bool IsIntegerConst() const override { return true; }
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "IntegerConst("; }
};

class SQLRSSCRealConst final : public SQLRSSCConstant {
public:
    explicit SQLRSSCRealConst(double value);

    void Accept(SQLVisitor& visitor) override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsRealConst(*this); }
    /// By floating-point comparison: a NaN equals nothing.
    bool EqualsRealConst(const SQLRSSCRealConst& other) const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "RealConst("; }
};

/// A day number; 1 is 1 January 0001.
class SQLRSSCDateConst final : public SQLRSSCConstant {
public:
    explicit SQLRSSCDateConst(int32_t day);

    void Accept(SQLVisitor& visitor) override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsDateConst(*this); }
    bool EqualsDateConst(const SQLRSSCDateConst& other) const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "DateConst("; }
};

// Holds a 64-bit value, or NULL when built without an argument.
class SQLRSSCTimestampConst final : public SQLRSSCConstant {
public:
    explicit SQLRSSCTimestampConst(int64_t value);
    /// A NULL timestamp.
    SQLRSSCTimestampConst();

    void Accept(SQLVisitor& visitor) override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsTimestampConst(*this); }
    bool EqualsTimestampConst(const SQLRSSCTimestampConst& other) const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    const char* TraceWord() const override { return "TimestampConst("; }
};

}  // namespace tarv
