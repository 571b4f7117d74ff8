// Company-number sets and the expressions that say, symbolically, which companies a table reference may read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tarv {

class SQLParameter;
class SQLVTSCColumnRef;
class SQLVTCompnrSet;
class SQLVTCompnrSetColumnRef;

/// An expression over company-number sets, shared through counted references; an expression dies with its last
/// reference. Evaluation and printing never fail.
class SQLVTCompnrSetExpr {
public:
    virtual ~SQLVTCompnrSetExpr() = default;

    /// Whether the expression holds a company-number join column.
    virtual bool IsCompnrJoin() const = 0;
    /// The join parameter of the expression's join column, or null.
    virtual SQLParameter* GetJoinParameter() const = 0;
    /// The supplying column of the expression's company-number join, or null.
    virtual SQLVTSCColumnRef* GetJoinColumn() const = 0;
    virtual bool IsColumnRef() const { return false; }
    virtual SQLVTCompnrSetColumnRef* AsColumnRef() { return nullptr; }
    /// The current value, built in `result`, which is answered.
    virtual SQLVTCompnrSet& Evaluate(SQLVTCompnrSet& result) const = 0;
    /// Writes the expression through the SQL trace logger while it is on.
    virtual void Print() const = 0;
};

using SQLVTCompnrSetExprRef = std::shared_ptr<SQLVTCompnrSetExpr>;

/// A set of company numbers 0 to 999, with bit 1000 as the unrestricted mark, an attached join parameter and an
/// iteration cursor. A value: copies take the bits and the parameter, and start before the first member.
class SQLVTCompnrSet : public SQLVTCompnrSetExpr {
public:
    static constexpr int32_t kCompanies = 1000;
    static constexpr int32_t kUnrestrictedBit = 1000;

    SQLVTCompnrSet() = default;
    /// The single company `compnr`, which lies in 0 to 999.
    explicit SQLVTCompnrSet(int32_t compnr);
    /// The company that a value read at execution names: that single company for 0 to 999, the empty set for any
    /// other value, which names no company (1000 to 1023 included, which would reach the unrestricted mark).
    static SQLVTCompnrSet OfValue(int32_t value);
    SQLVTCompnrSet(const SQLVTCompnrSet& other) : bits(other.bits), parameter(other.parameter) {}
    SQLVTCompnrSet& operator=(const SQLVTCompnrSet& other);

    void Add(int32_t compnr) { bits[static_cast<size_t>(compnr) / 32] |= 1u << (compnr % 32); }
    bool Contains(int32_t bit) const { return (bits[static_cast<size_t>(bit) / 32] >> (bit % 32) & 1u) != 0; }
    /// All 1024 bits, which is the unrestricted value; the attached parameter stays.
    void SetAll();
    /// Every company, without the unrestricted mark; the attached parameter stays.
    void SetAllRestricted();
    /// Every company, without the unrestricted mark, with `join_parameter` attached.
    void SetAllRestricted(SQLParameter* join_parameter);
    void Clear();
    bool IsRestricted() const { return !Contains(kUnrestrictedBit); }
    bool HasParameter() const { return parameter != nullptr; }
    SQLParameter* GetParameter() const { return parameter; }

    /// Sets the cursor before the first member and moves to it; false for an empty set.
    bool FirstCompnr();
    /// Moves the cursor to the next member in ascending order; false at the end, where it stays.
    bool NextCompnr();
    /// The member last reached; -1 before the first.
    int32_t GetCompnr() const { return cursor; }
    /// Puts the cursor before the first member.
    void ResetCursor() { cursor = -1; }

    bool operator==(const SQLVTCompnrSet& other) const { return bits == other.bits && parameter == other.parameter; }

    static SQLVTCompnrSet Intersection(const SQLVTCompnrSet& a, const SQLVTCompnrSet& b);
    static SQLVTCompnrSet Union(const SQLVTCompnrSet& a, const SQLVTCompnrSet& b);

    bool IsCompnrJoin() const override { return false; }
    SQLParameter* GetJoinParameter() const override { return nullptr; }
    SQLVTSCColumnRef* GetJoinColumn() const override { return nullptr; }
    SQLVTCompnrSet& Evaluate(SQLVTCompnrSet& result) const override;
    /// "{", the members in runs ("1-3,5"), "}", "*" with the unrestricted mark, "?" and the parameter's id.
    void Print() const override;

private:
    std::array<uint32_t, 32> bits{};
    SQLParameter* parameter = nullptr;
    int32_t cursor = -1;
};

/// A table's own company-number set, by reference: its value is the set's current one.
class SQLVTCompnrSetVariable : public SQLVTCompnrSetExpr {
public:
    /// Takes the next number of a process-wide counter, which only labels it in traces.
    explicit SQLVTCompnrSetVariable(SQLVTCompnrSet& target);

    int32_t GetId() const { return id; }

    bool IsCompnrJoin() const override { return false; }
    SQLParameter* GetJoinParameter() const override { return nullptr; }
    SQLVTSCColumnRef* GetJoinColumn() const override { return nullptr; }
    SQLVTCompnrSet& Evaluate(SQLVTCompnrSet& result) const override;
    /// The id, ":" and the target set.
    void Print() const override;

private:
    SQLVTCompnrSet* target;
    int32_t id;
};

/// A statement parameter that names one company at execution.
class SQLVTCompnrSetParameter : public SQLVTCompnrSetExpr {
public:
    explicit SQLVTCompnrSetParameter(SQLParameter& parameter) : parameter(&parameter) {}

    SQLParameter& GetParameter() const { return *parameter; }

    bool IsCompnrJoin() const override { return false; }
    SQLParameter* GetJoinParameter() const override { return nullptr; }
    SQLVTSCColumnRef* GetJoinColumn() const override { return nullptr; }
    /// The company of the parameter's value once it is known, else every company, restricted.
    SQLVTCompnrSet& Evaluate(SQLVTCompnrSet& result) const override;
    void Print() const override;

private:
    SQLParameter* parameter;
};

/// The union or the intersection of two expressions.
class SQLVTCompnrSetCombination : public SQLVTCompnrSetExpr {
public:
    SQLVTCompnrSetCombination(SQLVTCompnrSetExprRef left, SQLVTCompnrSetExprRef right);
    ~SQLVTCompnrSetCombination() override;

    const SQLVTCompnrSetExprRef& GetLeft() const { return left; }
    const SQLVTCompnrSetExprRef& GetRight() const { return right; }

    /// The left operand's answer, or else the right one's.
    bool IsCompnrJoin() const override { return left->IsCompnrJoin() || right->IsCompnrJoin(); }
    /// "(", left, the operator word, right, ")".
    void Print() const override;
    /// The right operand is evaluated first, then the left one; the two values are combined.
    SQLVTCompnrSet& Evaluate(SQLVTCompnrSet& result) const override;

protected:
    virtual const char* OperatorWord() const = 0;
    virtual SQLVTCompnrSet Combine(const SQLVTCompnrSet& left_value, const SQLVTCompnrSet& right_value) const = 0;

    SQLVTCompnrSetExprRef left;
    SQLVTCompnrSetExprRef right;
};

class SQLVTCompnrSetUnion : public SQLVTCompnrSetCombination {
public:
    using SQLVTCompnrSetCombination::SQLVTCompnrSetCombination;

    SQLParameter* GetJoinParameter() const override { return nullptr; }
    SQLVTSCColumnRef* GetJoinColumn() const override { return nullptr; }

protected:
    const char* OperatorWord() const override { return " OR "; }
    SQLVTCompnrSet Combine(const SQLVTCompnrSet& left_value, const SQLVTCompnrSet& right_value) const override {
        return SQLVTCompnrSet::Union(left_value, right_value);
    }
};

class SQLVTCompnrSetIntersection : public SQLVTCompnrSetCombination {
public:
    using SQLVTCompnrSetCombination::SQLVTCompnrSetCombination;

    /// The join parameter when the right operand is a join: the left one's when it is a join with a parameter,
    /// else the right one's.
    SQLParameter* GetJoinParameter() const override;
    /// The one join column of the two operands; null when both have one, which is a conflict.
    SQLVTSCColumnRef* GetJoinColumn() const override;

protected:
    const char* OperatorWord() const override { return " AND "; }
    SQLVTCompnrSet Combine(const SQLVTCompnrSet& left_value, const SQLVTCompnrSet& right_value) const override {
        return SQLVTCompnrSet::Intersection(left_value, right_value);
    }
};

}  // namespace tarv
