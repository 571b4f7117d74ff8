// The search conditions of the native statement model that the statement factory makes beside the comparisons and
// connectives of search_conds.h: BETWEEN, IN over a list or a subquery, NOT and LIKE.
#pragma once

#include "sql/native/search_conds.h"
#include "sql/native/value_expr.h"

namespace tarv {

/// The values against the low row with ">=", " and ", the values against the high row with "<=", each as a row
/// comparison.
class SQLRSNatBetween : public SQLRSNatSearchCond {
public:
    SQLRSNatBetween() = default;
    SQLRSNatBetween(SQLRSNatValueExprList values, SQLRSNatValueExprList low, SQLRSNatValueExprList high)
        : values_(std::move(values)), low_(std::move(low)), high_(std::move(high)) {}

    SQLRSNatValueExprList& GetValues() { return values_; }
    SQLRSNatValueExprList& GetLow() { return low_; }
    SQLRSNatValueExprList& GetHigh() { return high_; }

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprList values_;
    SQLRSNatValueExprList low_;
    SQLRSNatValueExprList high_;
};

/// value " IN (" the elements separated by "," ")".
class SQLRSNatInSet : public SQLRSNatSearchCond {
public:
    SQLRSNatInSet() = default;
    SQLRSNatInSet(SQLRSNatValueExprPtr value, SQLRSNatValueExprList elements)
        : value_(std::move(value)), elements_(std::move(elements)) {}

    void SetValue(SQLRSNatValueExprPtr value) { value_ = std::move(value); }
    const SQLRSNatValueExprPtr& GetValue() const { return value_; }
    SQLRSNatValueExprList& GetElements() { return elements_; }

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprPtr value_;
    SQLRSNatValueExprList elements_;
};

/// "not(" the condition ")".
class SQLRSNatNot : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatNot(SQLRSNatSearchCondPtr condition) : condition_(std::move(condition)) {}

    bool ContainsScalarSubquery() const override { return condition_->ContainsScalarSubquery(); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatSearchCondPtr condition_;
};

/// value " like " pattern, and " escape " escape when there is one.
class SQLRSNatLike : public SQLRSNatSearchCond {
public:
    /// `escape` may be null.
    SQLRSNatLike(SQLRSNatValueExprPtr value, SQLRSNatValueExprPtr pattern, SQLRSNatValueExprPtr escape)
        : value_(std::move(value)), pattern_(std::move(pattern)), escape_(std::move(escape)) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprPtr value_;
    SQLRSNatValueExprPtr pattern_;
    SQLRSNatValueExprPtr escape_;
};

/// value " IN (" the query ")". Its subquery yields a set, not a value: it answers ContainsScalarSubquery with false.
class SQLRSNatInSubquery : public SQLRSNatSearchCond {
public:
    SQLRSNatInSubquery(SQLRSNatValueExprPtr value, SQLRSNatQueryPtr query)
        : value_(std::move(value)), query_(std::move(query)) {}

    const SQLRSNatQueryPtr& GetQuery() const { return query_; }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprPtr value_;
    SQLRSNatQueryPtr query_;
};

}  // namespace tarv
