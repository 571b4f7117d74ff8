// The search conditions of the native statement model: WHERE, HAVING and ON. A row comparison is printed in an
// expanded form that every target database takes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/native/printing.h"
#include "sql/native/value_expr.h"

namespace tarv {

class SQLRSNatSearchCond {
public:
    virtual ~SQLRSNatSearchCond() = default;
    virtual bool ContainsScalarSubquery() const { return false; }
    virtual void Print(Printer& printer, SQLRSNatPrintContext& context) const;
};

using SQLRSNatSearchCondPtr = std::shared_ptr<SQLRSNatSearchCond>;
using SQLRSNatSearchCondList = std::vector<SQLRSNatSearchCondPtr>;

/// The members joined by " AND ", without parentheses.
class SQLRSNatAnd : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatAnd(SQLRSNatSearchCondList members) : members_(std::move(members)) {}
    const SQLRSNatSearchCondList& GetMembers() const { return members_; }
    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatSearchCondList members_;
};

/// "(" the members joined by " OR " ")".
class SQLRSNatOr : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatOr(SQLRSNatSearchCondList members) : members_(std::move(members)) {}
    const SQLRSNatSearchCondList& GetMembers() const { return members_; }
    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatSearchCondList members_;
};

enum SQLNatComparisonOperator : int32_t {
    kNatEqual = 0,
    kNatNotEqual = 1,
    kNatLess = 2,
    kNatGreater = 3,
    kNatLessOrEqual = 4,
    kNatGreaterOrEqual = 5,
};

/// Two lists of values of one length compared; a plain comparison has one value on each side. Starts with the
/// operator "=" and two empty lists, which the builder fills.
class SQLRSNatComparison : public SQLRSNatSearchCond {
public:
    SQLRSNatComparison() = default;
    SQLRSNatComparison(int32_t code, SQLRSNatValueExprList left, SQLRSNatValueExprList right)
        : code_(code), left_(std::move(left)), right_(std::move(right)) {}

    void SetOperator(int32_t code) { code_ = code; }
    int32_t GetOperator() const { return code_; }
    SQLRSNatValueExprList& GetLeft() { return left_; }
    SQLRSNatValueExprList& GetRight() { return right_; }

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int32_t code_ = kNatEqual;
    SQLRSNatValueExprList left_;
    SQLRSNatValueExprList right_;
};

/// The value, then " is null".
class SQLRSNatIsNull : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatIsNull(SQLRSNatValueExprPtr value) : value_(std::move(value)) {}
    bool ContainsScalarSubquery() const override { return value_->ContainsScalarSubquery(); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprPtr value_;
};

/// "EXISTS(" the query ")". It holds a subquery but answers ContainsScalarSubquery with false: the subquery yields no
/// value.
class SQLRSNatExistsSubquery : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatExistsSubquery(SQLRSNatQueryPtr query) : query_(std::move(query)) {}
    const SQLRSNatQueryPtr& GetQuery() const { return query_; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatQueryPtr query_;
};

/// Equal and not equal pair the values up with " AND " or " OR ", the pairs of not equal in parentheses:
/// (a<>c OR b<>d); the orderings compare lexicographically: (a<c OR a=c AND (b<d)). An operator outside 0 .. 5 prints
/// nothing.
void sql_nat_write_row_comparison(Printer& printer, SQLRSNatPrintContext& context, const SQLRSNatValueExprList& left,
                                  int32_t code, const SQLRSNatValueExprList& right);

}  // namespace tarv
