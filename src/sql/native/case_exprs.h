// The conditional and function value expressions of the native statement model that the statement factory makes:
// CASE in both forms, COALESCE, TRIM and the set functions of a grouped query.
#pragma once

#include <cstdint>

#include "sql/native/search_conds.h"
#include "sql/native/value_expr.h"

namespace tarv {

/// "CASE " operand, " WHEN " w " THEN " r for each pair, " else " e, " END". A missing result prints " NULL".
class SQLRSNatSimpleCase : public SQLRSNatValueExpr {
public:
    /// Entries of `results` may be null; so may `otherwise`.
    SQLRSNatSimpleCase(SQLRSNatValueExprPtr operand, SQLRSNatValueExprList whens, SQLRSNatValueExprList results,
                       SQLRSNatValueExprPtr otherwise)
        : operand_(std::move(operand)),
          whens_(std::move(whens)),
          results_(std::move(results)),
          else_(std::move(otherwise)) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprPtr operand_;
    SQLRSNatValueExprList whens_;
    SQLRSNatValueExprList results_;
    SQLRSNatValueExprPtr else_;
};

/// "CASE ", " WHEN " condition " THEN " r for each pair, " else " e, " END".
class SQLRSNatSearchedCase : public SQLRSNatValueExpr {
public:
    SQLRSNatSearchedCase(SQLRSNatSearchCondList whens, SQLRSNatValueExprList results, SQLRSNatValueExprPtr otherwise)
        : whens_(std::move(whens)), results_(std::move(results)), else_(std::move(otherwise)) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatSearchCondList whens_;
    SQLRSNatValueExprList results_;
    SQLRSNatValueExprPtr else_;
};

/// "COALESCE(" the operands separated by "," ")".
class SQLRSNatCoalesce : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatCoalesce(SQLRSNatValueExprList operands) : operands_(std::move(operands)) {}

    bool ContainsScalarSubquery() const override { return sql_nat_any_scalar_subquery(operands_); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    SQLRSNatValueExprList operands_;
};

enum SQLNatTrimKind : int32_t { kNatTrimLeading = 0, kNatTrimTrailing = 1, kNatTrimBoth = 2 };

/// "TRIM(" the kind's word, the trim character or "' '", " FROM " operand ")".
class SQLRSNatTrim : public SQLRSNatValueExpr {
public:
    /// `character` may be null.
    SQLRSNatTrim(int32_t kind, SQLRSNatValueExprPtr character, SQLRSNatValueExprPtr operand)
        : kind_(kind), character_(std::move(character)), operand_(std::move(operand)) {}

    bool ContainsScalarSubquery() const override;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int32_t kind_;
    SQLRSNatValueExprPtr character_;
    SQLRSNatValueExprPtr operand_;
};

enum SQLNatSetFunction : int32_t { kNatMin = 0, kNatMax = 1, kNatSum = 2, kNatAvg = 3, kNatCount = 4 };

/// The function's name (nothing for an unknown kind), then "(" operand ")".
class SQLRSNatSetFuncSpec : public SQLRSNatValueExpr {
public:
    SQLRSNatSetFuncSpec(int32_t kind, SQLRSNatValueExprPtr operand) : kind_(kind), operand_(std::move(operand)) {}

    int32_t GetKind() const { return kind_; }
    bool ContainsScalarSubquery() const override { return operand_->ContainsScalarSubquery(); }
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int32_t kind_;
    SQLRSNatValueExprPtr operand_;
};

}  // namespace tarv
