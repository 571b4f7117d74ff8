/*
 * Writes CASE, COALESCE, TRIM and set function nodes as SQL text and tells whether some of them
 * hold a scalar subquery. Both CASE forms share the helpers for the pairs and the ending. The
 * subquery test pairs the lists just as the printing does, so it answers for exactly the text that
 * is printed; a change to one has to be made to the other.
 */
#include "sql/native/case_exprs.h"

#include <algorithm>
#include <array>

namespace tarv {
namespace {

/// Walks the pairs until either list ends: " WHEN " when " THEN " result, " NULL" for a missing result.
template <typename When>
void print_pairs(const std::vector<When>& whens, const SQLRSNatValueExprList& results, Printer& printer,
                 SQLRSNatPrintContext& context) {
    // The shorter list sets the limit and keeps both indexes in range: three conditions with two
    // results print two pairs.
    const size_t pairs = std::min(whens.size(), results.size());
    for (size_t i = 0; i < pairs; ++i) {
        printer.Print(" WHEN ");
        whens[i]->Print(printer, context);
        printer.Print(" THEN ");
        if (results[i]) {
            results[i]->Print(printer, context);
        } else {
            printer.Print(" NULL");
        }
    }
}

// A missing result is printed as NULL and so cannot hold a subquery; it is skipped before the
// pointer is used.
template <typename When>
bool pairs_contain_subquery(const std::vector<When>& whens, const SQLRSNatValueExprList& results) {
    const size_t pairs = std::min(whens.size(), results.size());
    for (size_t i = 0; i < pairs; ++i) {
        if (whens[i]->ContainsScalarSubquery()) return true;
        if (results[i] && results[i]->ContainsScalarSubquery()) return true;
    }
    return false;
}

// Without an else branch nothing is written for it, as SQL itself gives NULL when no pair matches.
void print_end(const SQLRSNatValueExprPtr& otherwise, Printer& printer, SQLRSNatPrintContext& context) {
    if (otherwise) {
        printer.Print(" else ");
        otherwise->Print(printer, context);
    }
    printer.Print(" END");
}

}  // namespace

bool SQLRSNatSimpleCase::ContainsScalarSubquery() const {
    return operand_->ContainsScalarSubquery() || pairs_contain_subquery(whens_, results_) ||
           (else_ && else_->ContainsScalarSubquery());
}

void SQLRSNatSimpleCase::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("CASE ");
    operand_->Print(printer, context);
    print_pairs(whens_, results_, printer, context);
    print_end(else_, printer, context);
}

bool SQLRSNatSearchedCase::ContainsScalarSubquery() const {
    return pairs_contain_subquery(whens_, results_) || (else_ && else_->ContainsScalarSubquery());
}

// No operand stands between CASE and the first WHEN, so each entry of `whens_` has to print as a
// complete condition.
void SQLRSNatSearchedCase::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("CASE ");
    print_pairs(whens_, results_, printer, context);
    print_end(else_, printer, context);
}

void SQLRSNatCoalesce::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("COALESCE(");
    sql_nat_print_list(operands_, ",", printer, context);
    printer.Print(")");
}

bool SQLRSNatTrim::ContainsScalarSubquery() const {
    return operand_->ContainsScalarSubquery() || (character_ && character_->ContainsScalarSubquery());
}

void SQLRSNatTrim::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    static constexpr std::array<const char*, 3> kWords{"LEADING ", "TRAILING ", "BOTH "};
    printer.Print("TRIM(");
    // The index follows the order of the words: 1 with no character prints TRIM(TRAILING ' ' FROM
    // x). A kind outside 0 to 2 prints no word, which standard SQL reads as BOTH.
    if (kind_ >= 0 && kind_ < static_cast<int32_t>(kWords.size())) printer.Print(kWords[static_cast<size_t>(kind_)]);
    if (character_) {
        character_->Print(printer, context);
    } else {
        printer.Print("' '");
    }
    printer.Print(" FROM ");
    operand_->Print(printer, context);
    printer.Print(")");
}

void SQLRSNatSetFuncSpec::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    static constexpr std::array<const char*, 5> kNames{"MIN", "MAX", "SUM", "AVG", "COUNT"};
    // The position in the table is the meaning of `kind_`, so reordering the names changes the
    // function: 2 prints SUM(x), 4 prints COUNT(x). The range test keeps other kinds from reading
    // beyond the array.
    if (kind_ >= 0 && kind_ < static_cast<int32_t>(kNames.size())) printer.Print(kNames[static_cast<size_t>(kind_)]);
    printer.Print("(");
    operand_->Print(printer, context);
    printer.Print(")");
}

}  // namespace tarv
