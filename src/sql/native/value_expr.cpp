/*
 * Writes native expression trees as SQL text: Print walks a node's operands from left to right,
 * sends the pieces to the Printer and passes one print context down. That order matters, because a
 * parameter marker enters itself in the context as it is printed, so the context's list follows
 * the markers in the text. ContainsScalarSubquery descends through operands and arguments in the
 * same way without printing. Child nodes are dereferenced with no null test, so a tree must be
 * complete before either walk.
 */
#include "sql/native/value_expr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "sql/base/value_types.h"
#include "sql/native/queries.h"
#include "sql/wire/parameter.h"

namespace tarv {
namespace {

// Indexed by SQLNatBinaryOperator, so the order must match that enum: 0 is "+", 4 is "||".
constexpr const char* kBinaryOperators[] = {"+", "-", "*", "/", "||"};

}  // namespace

void sql_nat_print_list(const SQLRSNatValueExprList& items, const char* separator, Printer& printer,
                        SQLRSNatPrintContext& context) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) printer.Print(separator);
        items[i]->Print(printer, context);
    }
}

bool sql_nat_any_scalar_subquery(const SQLRSNatValueExprList& items) {
    return std::any_of(items.begin(), items.end(), [](const auto& item) { return item->ContainsScalarSubquery(); });
}

void SQLRSNatValueExpr::Print(Printer&, SQLRSNatPrintContext&) const {}

void SQLRSNatValueExprAlias::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    expression_->Print(printer, context);
    // A null name means that the item has no alias, and the expression stands alone.
    if (!name_) return;
    printer.Print(" AS ");
    printer.Print(name_->c_str());
}

bool SQLRSNatBinaryExpr::ContainsScalarSubquery() const {
    return left_->ContainsScalarSubquery() || right_->ContainsScalarSubquery();
}

void SQLRSNatBinaryExpr::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("(");
    left_->Print(printer, context);
    // The bounds test keeps an unknown code from reading past the table.
    if (code_ >= 0 && code_ < static_cast<int32_t>(std::size(kBinaryOperators))) printer.Print(kBinaryOperators[code_]);
    right_->Print(printer, context);
    printer.Print(")");
}

bool SQLRSNatPTFunc::ContainsScalarSubquery() const {
    return sql_nat_any_scalar_subquery(arguments_);
}

void SQLRSNatPTFunc::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print(name_.c_str());
    printer.Print("(");
    sql_nat_print_list(arguments_, ",", printer, context);
    printer.Print(")");
}

bool SQLRSNatPTFFFunc::ContainsScalarSubquery() const {
    return sql_nat_any_scalar_subquery(arguments_);
}

void SQLRSNatPTFFFunc::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    const std::string& text = pattern_;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i + 1;
        size_t number = 0;
        if (text[i] == '%') {
            for (; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])); ++end) {
                // Capped at one more than the argument count, so that a long run of digits cannot
                // overflow and still names no argument: with 3 arguments "%12" gives 1, then
                // min(12, 4) = 4.
                number = std::min<size_t>(number * 10 + static_cast<size_t>(text[end] - '0'), arguments_.size() + 1);
            }
        }
        if (number >= 1 && number <= arguments_.size()) {
            arguments_[number - 1]->Print(printer, context);
            i = end;
            continue;
        }
        // One character goes out and the scan moves on by one, so an unmatched "%12" leaves as
        // "%", "1", "2".
        const char character[2] = {text[i], '\0'};
        printer.Print(character);
        ++i;
    }
}

void SQLRSNatSFCCountStar::Print(Printer& printer, SQLRSNatPrintContext&) const {
    printer.Print("COUNT(*)");
}

void SQLRSNatScalarSubquery::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("(");
    query_->Print(printer, context);
    printer.Print(")");
}

void SQLRSNatIntConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    char text[16];
    // The longest value, -2147483648, needs 11 characters and the terminator.
    std::snprintf(text, sizeof text, "%d", value_);
    if (value_ < 0) printer.Print(" ");
    printer.Print(text);
}

void SQLRSNatRealConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", value_);
    // As for an integer: after a minus, "--" would start a comment that runs to the end of the statement.
    if (text[0] == '-') printer.Print(" ");
    printer.Print(text);
}

void SQLRSNatParameterRef::Print(Printer& printer, SQLRSNatPrintContext& context) const {
    printer.Print("?");
    // A node printed twice is entered twice, once per marker. The cast is needed because Print is
    // const.
    context.AddParameter(const_cast<SQLRSNatParameterRef*>(this));
}

int32_t SQLRSNatParameterRef::GetType() const {
    if (parameter_) {
        const int32_t stored = parameter_->GetValueStore().GetType();
        return stored != QUARL_UNDEFINED ? stored : parameter_->GetType();
    }
    if (literal_ < 0) return value_.GetType();
    return descriptor_.type;
}

}  // namespace tarv
