/*
 * Prints search conditions as SQL text and answers whether their members or values contain a
 * scalar subquery. AND and OR pass both tasks on to their members; a comparison hands its two
 * value lists to the row comparison writer, which spells a comparison of several columns out as
 * single-value tests joined by AND and OR.
 */
#include "sql/native/search_conds.h"

#include <algorithm>

#include "sql/native/queries.h"

namespace tarv {
namespace {

bool any_member_scalar_subquery(const SQLRSNatSearchCondList& members) {
    return std::any_of(members.begin(), members.end(),
                       [](const auto& member) { return member->ContainsScalarSubquery(); });
}

void print_members(const SQLRSNatSearchCondList& members, const char* joiner, Printer& printer,
                   SQLRSNatPrintContext& context) {
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) printer.Print(joiner);
        members[i]->Print(printer, context);
    }
}

}  // namespace

void SQLRSNatSearchCond::Print(Printer&, SQLRSNatPrintContext&) const {}

bool SQLRSNatAnd::ContainsScalarSubquery() const {
    return any_member_scalar_subquery(members_);
}

void SQLRSNatAnd::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    print_members(members_, " AND ", printer, context);
}

bool SQLRSNatOr::ContainsScalarSubquery() const {
    return any_member_scalar_subquery(members_);
}

void SQLRSNatOr::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    // AND binds tighter than OR in SQL, and an AND around this condition writes no parentheses of
    // its own, so the OR has to bring them.
    printer.Print("(");
    print_members(members_, " OR ", printer, context);
    printer.Print(")");
}

bool SQLRSNatComparison::ContainsScalarSubquery() const {
    return sql_nat_any_scalar_subquery(left_) || sql_nat_any_scalar_subquery(right_);
}

void SQLRSNatComparison::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    sql_nat_write_row_comparison(printer, context, left_, code_, right_);
}

void SQLRSNatIsNull::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    value_->Print(printer, context);
    printer.Print(" is null");
}

void SQLRSNatExistsSubquery::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("EXISTS(");
    query_->Print(printer, context);
    printer.Print(")");
}

void sql_nat_write_row_comparison(Printer& printer, SQLRSNatPrintContext& context, const SQLRSNatValueExprList& left,
                                  int32_t code, const SQLRSNatValueExprList& right) {
    if (code < kNatEqual || code > kNatGreaterOrEqual) return;
    const size_t pairs = std::min(left.size(), right.size());
    if (code == kNatEqual || code == kNatNotEqual) {
        // The pairs of an inequality are ORed, which an AND around the comparison would split: they keep their own
        // parentheses. Those of an equality bind as tightly as the AND they stand in.
        const bool grouped = code == kNatNotEqual && pairs > 1;
        if (grouped) printer.Print("(");
        for (size_t i = 0; i < pairs; ++i) {
            // Two rows differ as soon as one pair differs, hence OR for <>, while equality needs
            // all pairs to match.
            if (i > 0) printer.Print(code == kNatEqual ? " AND " : " OR ");
            left[i]->Print(printer, context);
            printer.Print(code == kNatEqual ? "=" : "<>");
            right[i]->Print(printer, context);
        }
        if (grouped) printer.Print(")");
        return;
    }
    // Both tables are indexed by the operator code less 2. Before the last pair the test is strict
    // even for <= and >=, because equality there hands the decision to the next pair.
    static constexpr const char* kStrict[] = {"<", ">", "<", ">"};
    static constexpr const char* kLast[] = {"<", ">", "<=", ">="};
    for (size_t i = 0; i < pairs; ++i) {
        // For two pairs and code 4 the loop writes (a<c OR a=c AND (b<=d and the closing loop adds
        // one parenthesis for each one opened, giving (a<c OR a=c AND (b<=d)). The last pair is
        // found by the right list's length, so both lists need the same length.
        const bool last = i + 1 >= right.size();
        printer.Print("(");
        left[i]->Print(printer, context);
        printer.Print((last ? kLast : kStrict)[code - kNatLess]);
        right[i]->Print(printer, context);
        if (last) continue;
        printer.Print(" OR ");
        left[i]->Print(printer, context);
        printer.Print("=");
        right[i]->Print(printer, context);
        printer.Print(" AND ");
    }
    for (size_t i = 0; i < pairs; ++i) printer.Print(")");
}

}  // namespace tarv
