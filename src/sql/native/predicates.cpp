/*
 * Writes BETWEEN, IN, NOT and LIKE conditions as SQL text, handing one printer and context down to
 * the operands so that the text appears in call order. For BETWEEN, IN over a list and LIKE, a
 * scalar subquery in one operand is enough for the condition to report one.
 */
#include "sql/native/predicates.h"

#include "sql/native/queries.h"

namespace tarv {

bool SQLRSNatBetween::ContainsScalarSubquery() const {
    return sql_nat_any_scalar_subquery(values_) || sql_nat_any_scalar_subquery(low_) ||
           sql_nat_any_scalar_subquery(high_);
}

// The values are printed twice, once for either bound, and both bounds are inclusive: 3 to 7
// accepts 3 and 7.
void SQLRSNatBetween::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    sql_nat_write_row_comparison(printer, context, values_, kNatGreaterOrEqual, low_);
    printer.Print(" and ");
    sql_nat_write_row_comparison(printer, context, values_, kNatLessOrEqual, high_);
}

bool SQLRSNatInSet::ContainsScalarSubquery() const {
    return value_->ContainsScalarSubquery() || sql_nat_any_scalar_subquery(elements_);
}

void SQLRSNatInSet::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    value_->Print(printer, context);
    printer.Print(" IN (");
    sql_nat_print_list(elements_, ",", printer, context);
    printer.Print(")");
}

void SQLRSNatNot::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    // Without the parentheses, NOT would apply only to the first comparison of a BETWEEN, which
    // prints as two joined by "and".
    printer.Print("not(");
    condition_->Print(printer, context);
    printer.Print(")");
}

bool SQLRSNatLike::ContainsScalarSubquery() const {
    // The escape may be null, so it is tested before it is asked.
    return value_->ContainsScalarSubquery() || pattern_->ContainsScalarSubquery() ||
           (escape_ && escape_->ContainsScalarSubquery());
}

void SQLRSNatLike::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    value_->Print(printer, context);
    printer.Print(" like ");
    pattern_->Print(printer, context);
    if (!escape_) return;
    printer.Print(" escape ");
    escape_->Print(printer, context);
}

void SQLRSNatInSubquery::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    value_->Print(printer, context);
    printer.Print(" IN (");
    query_->Print(printer, context);
    printer.Print(")");
}

}  // namespace tarv
