/*
 * Turns the print expressions of a report layout into 4GL source: r_append_line() calls, with the
 * declarations, aggregate updates and conditions they need. print_expression() handles the current
 * record of the expressions table and moves to the next. On the way it collects suppress
 * variables, domain formats and text conditions in the generator, and refers to them by number in
 * the code it writes. suppress_functions(), text_conditions() and domain_init() write the
 * functions behind those numbers, so they have to run after the last print expression. Numbers
 * already handed out occur in generated text, so the collected lists may grow but must not be
 * reordered.
 */
#include <algorithm>

#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "programs/ravlen/generator.h"
#include "util/strings.h"

namespace tarv::ravlen {
namespace {

// Counted per LineState; a further text field is reported as an error and left out.
constexpr int kMaxTextFields = 5;
// Domain type of text fields. These are not formatted into a value but become a TextSlot of the
// line.
constexpr int kTextType = 9;

// Adds one bit per attribute for use in cf$(): cfbo and cful together give 1 + 8 = 9. Zero means
// that no font code is needed.
int font_code(const DefinitionTable& table) {
    return (table.number("cfbo") == 1 ? 1 : 0) + (table.number("cfre") == 1 ? 4 : 0) +
           (table.number("cful") == 1 ? 8 : 0);
}

// The characters that strip_index() accepts before the bracket. An operator or a quote there shows
// that the text is more than an indexed name.
bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == ' ' || c == '$' || c == '.' || c == '_';
}

}  // namespace

// Returns two pieces of 4GL source to put before and after a value. Font 1 with colour 3 gives
// `fg$(2) & cf$(1)` and `cf$(0) & fg$(7)`, so the closing piece undoes the codes in reverse order.
// Where nothing is needed the piece is an empty 4GL literal, which can still be passed as an
// argument or joined with `&`.
std::pair<std::string, std::string> font_sequences(int font, int colour) {
    std::string opening = "\"\"", closing = "\"\"";
    if (font != 0) {
        opening = formatted("cf$(%d)", font);
        closing = "cf$(0)";
    }
    // Colours are stored one higher than fg$() takes them. Colour 8 would be fg$(7), the very one
    // the closing piece returns to, so like 0 it adds nothing.
    if (colour != 0 && colour != 8) {
        opening = formatted("fg$(%d) & %s", colour - 1, opening.c_str());
        closing = formatted("%s & fg$(%d)", closing.c_str(), 7);
    }
    return {opening, closing};
}

// Reduces an indexed field to its name, so that it can be looked up: "amount(3)" gives "amount".
// All other text comes back unchanged. A function call has the same shape and is reduced too; the
// caller's lookup decides whether the name is a field.
std::string strip_index(std::string_view expression) {
    const size_t open = expression.find('(');
    // An empty expression has no bracket and returns at the first test, before back() is
    // evaluated.
    if (open == std::string_view::npos || open == 0 || expression.back() != ')') return std::string(expression);
    if (!std::ranges::all_of(expression.substr(0, open), is_name_char)) return std::string(expression);
    int depth = 0;
    for (size_t at = open; at < expression.size(); ++at) {
        if (expression[at] == '(') ++depth;
        // The first bracket must close at the very end. In "a(1)+b(2)" the depth is back at 0
        // after four of the nine characters, so this is a sum and not an index.
        if (expression[at] == ')' && --depth == 0 && at + 1 != expression.size()) return std::string(expression);
    }
    // Catches brackets left open, as in "a((1)".
    if (depth != 0) return std::string(expression);
    return std::string(without_trailing_blanks(expression.substr(0, open)));
}

// Gives each domain name one number, starting at 1, which becomes the suffix of its run-time
// variables such as r_difo_1. Asking again returns the same number, and the type stays that of the
// first request.
int Generator::domain_format(const std::string& name, uint32_t flags, int type) {
    const auto found = std::ranges::find(domain_formats_, name, &DomainFormat::name);
    if (found != domain_formats_.end()) {
        // Flags accumulate: a domain first registered without rounding still gets its rounding
        // variables when a later expression needs them. They are therefore complete only when
        // domain_init() runs.
        found->flags |= flags;
        return found->number;
    }
    const int number = static_cast<int>(domain_formats_.size()) + 1;
    domain_formats_.push_back({name, flags, number, type});
    return number;
}

// Prepares a value for printing by its domain. A real value with domain number 2 becomes
// `round(x,r_diga_2,r_rndo_2)`, and a string goes through r_sf_formatter() with the variables of
// its number. Other types come back unchanged and register nothing. `aggregated` skips the
// rounding, which aggregate() has already put into its expression.
std::string Generator::value_expr(const std::string& expression, bool aggregated, const qpd_domain& domain) {
    const std::string name = domain.qualified_name();
    if (is_real_type(domain.type) && !aggregated) {
        const int n = domain_format(name, kNeedsRounding, domain.type);
        return formatted("round(%s,r_diga_%d,r_rndo_%d)", expression.c_str(), n, n);
    }
    if (domain.type == QDM_STRING || domain.type == QDM_MBSTRING) {
        const int n = domain_format(name, 0, domain.type);
        return formatted("strip$(r_sf_formatter(%s, \"%s\", r_sf_init_%d, r_sf_format_%d, r_sf_offset_%d))",
                         expression.c_str(), name.c_str(), n, n, n);
    }
    return expression;
}

std::string Generator::wrap(const std::string& text, const qpd_domain& domain) {
    return value_expr(text, false, domain);
}

// The result has two shapes. For text and enumerations it is an argument of its own; for other
// types it is a piece starting with `&` that joins a comma and the language onto the format before
// it. print_expression() relies on that `&` to tell the two apart.
std::string Generator::lang_arg(const std::string& extra, int type, const std::string& format) const {
    if (type == kTextType) return extra.empty() ? "lattr.textlang$" : extra;
    if (type == QDM_ENUM) return extra.empty() ? "lattr.language$" : extra;
    if (!extra.empty()) return "& \",\" & " + extra;
    // Without an explicit language, dates and times follow that of the layout, unless their format
    // already contains a bracket.
    if ((type == QDM_DATE || type == QDM_TIME) && format.find('(') == std::string::npos) {
        return "& \",\" & lattr.language$";
    }
    return {};
}

// Opens a context that the caller has to close with `#context_off`. The expression lands inside a
// string literal, hence string_literal_body().
std::string Generator::context_line(const LayoutContext& layout, int sequence, const std::string& expression) const {
    return formatted("#context_on \"%s %d, PrintExp '%s'\"", layout.title.c_str(), sequence,
                     string_literal_body(expression).c_str());
}

// Registers and declares the variable that holds the value to be compared for change, and returns
// its name. Types 4 and 5 become double, 6 and 14 a string of the given length, and the rest of 1
// to 14 long, except that 10 and 13 get no declaration. The type is the one after aggregation, so
// a count is kept as long.
std::string Generator::suppress_var(int type, int kind, int length, const std::string& reset_field) {
    // Level 999 stands unless the reset field has a sort level; suppress_functions() compares it
    // with the level of the break.
    SuppressEntry entry{static_cast<int>(suppress_.size()) + 1, kind == kLayoutDetail, 999};
    if (InputField* const field = find_field(reset_field)) {
        flags_ |= kSuppressBySort;
        if (field->sort_level > 0) entry.level = field->sort_level;
    }
    suppress_.push_back(entry);
    const std::string name = formatted("suppr__%d", entry.number);
    if (type == 4 || type == 5) {
        decl("double\t%s", name.c_str());
    } else if (type == 6) {
        decl("string\t%s(%d)", name.c_str(), length);
    } else if (type == 14) {
        decl("string\t%s(%d) mb", name.c_str(), length);
    } else if (type != 10 && type != 13 && type >= 1 && type <= 14) {
        decl("long\t%s", name.c_str());
    }
    return name;
}

// Generates the code for the current record: find the domain, apply the aggregate, open the
// condition, build the formatted value, then append it to the line and close the condition. The
// order matters, because aggregation and suppression each replace `expression` by a variable that
// the later steps print.
void Generator::print_expression(LineState& line_state, const LayoutContext& layout) {
    DefinitionTable& table = tables_.expressions;
    std::string expression(without_trailing_blanks(table.text("pexp")));
    std::string condition(without_trailing_blanks(table.text("pcon")));
    std::string aggregate_condition(without_trailing_blanks(table.text("agge")));
    const std::string reset_field(without_trailing_blanks(table.text("sfld")));
    // "1" is the mark for "no condition", both here and in aggregate(), and lets them leave out
    // the `if`.
    if (condition.empty()) condition = "1";
    if (aggregate_condition.empty()) aggregate_condition = "1";

    const qpd_domain* domain = nullptr;
    std::string domain_name;
    // An input field of the report comes first, looked up without its index, then a column of the
    // dictionary. If neither yields a domain, the one named in the record itself is used.
    if (const InputField* const field = find_field(strip_index(expression))) {
        domain = field->domain;
    } else if (expression.size() > 7 && is_field_name(expression)) {
        if (const qpd_column* const column = qpd_get_field(expression)) domain = column->domain;
    }
    if (!domain) {
        domain_name = std::string(without_trailing_blanks(table.text("pacd") + table.text("cdom")));
        const qpd_domain_file* const file = qpd_get_domain(domain_name.substr(0, 2));
        // A name of two characters or fewer holds no more than the package, so there is nothing to
        // look up in its domain file.
        domain = file && domain_name.size() > 2 ? file->find(std::string_view(domain_name).substr(2)) : nullptr;
    }
    const int x = table.number("xpos");
    if (!domain) {
        // Nothing is printed for this expression, but the record is still stepped over below, so
        // the remaining expressions get their turn.
        error("Domain '%s' not found in DD (qdm_errno = %d)", domain_name.c_str(), qdm_errno);
        error("Printexpression '%s' has unknown Domain '%s'", expression.c_str(), domain_name.c_str());
    } else {
        int type = domain->type;
        const int aggregate_kind = table.number("aggf");
        const bool aggregated = aggregate_kind != 0;
        const qpd_domain& printed_domain = *domain;
        if (aggregated) {
            // Replaces `expression` by the aggregate's variable, for example `count..3`. The type
            // follows the result and no longer the domain: 3 for a count and 5 for the others, so
            // a count of strings is printed as a whole number.
            const int result = aggregate(aggregate_kind, expression, aggregate_condition, domain);
            type = result == 1 ? 3 : 5;
        }
        const int print_length = table.number("plen");
        const int alignment = table.number("adju");
        const std::string format(without_trailing_blanks(table.text("difo")));
        // Uses the type after aggregation, so counting an enumeration does not bring in a
        // language.
        const std::string language = lang_arg(std::string(without_trailing_blanks(table.text("dcex"))), type, format);
        // True while an `if` is open in the generated code; the end of the function then closes it
        // and restores the indent.
        bool block = false;
        std::string value;
        // A text field gets no `if` here. Its condition is stored with the text conditions
        // instead.
        if (type != kTextType) {
            if (table.number("supp") == 1) {
                const std::string variable = suppress_var(type, layout.kind, domain->clen, reset_field);
                // Enumerations and sets are compared by their number, so the variable takes etol()
                // and the printed expression converts it back with ltoe().
                if (type == QDM_ENUM || type == QDM_BSET) {
                    line("%s = etol(%s)", variable.c_str(), expression.c_str());
                    expression = formatted("ltoe(%s)", variable.c_str());
                } else {
                    line("%s = %s", variable.c_str(), expression.c_str());
                    expression = variable;
                }
                if (condition == "1") {
                    line("if (changed(%s)) then", variable.c_str());
                } else {
                    // The context encloses just the `if`, the line that carries the condition from
                    // the definition, and names the layout, sequence and expression it belongs to.
                    line_text(context_line(layout, layout.sequence, expression));
                    line("if (changed(%s) and (%s)) then", variable.c_str(),
                         substitute_value(condition, expression).c_str());
                    line_text("#context_off");
                }
                block = true;
                ++indent_;
            } else if (condition != "1") {
                line_text(context_line(layout, layout.sequence, expression));
                line("if (%s) then", substitute_value(condition, expression).c_str());
                line_text("#context_off");
                block = true;
                ++indent_;
            }
        }
        const std::string prefix = alignment == 2 ? "r.prefix.left" : "r.prefix.right";
        const bool linked = type != kTextType && table.number("link") == 1;
        // A string printed by its length and alignment alone does not go through the string formatter, and so
        // registers no format of its domain.
        const bool plain_string = !linked && format.empty() && (type == QDM_STRING || type == QDM_MBSTRING);
        const std::string printed = plain_string ? expression : value_expr(expression, aggregated, printed_domain);
        // A conditional expression combined with a joined language gets its format assembled in
        // r.format$ on a line of its own, so that the call itself contains no `&`.
        const bool asks_language = expression.find('?') != std::string::npos && language.find('&') != std::string::npos;
        // Each of the two conversions takes an argument, so a format containing both needs the
        // value twice.
        const bool utc = format.find("%u") != std::string::npos && format.find("%U") != std::string::npos;
        bool is_text_field = false;
        // A linked expression does not fix its format in the program: it uses r_difo_n, which
        // r_rdi_domain_init() fills when the report runs. Registering the domain here is what gets
        // that variable declared.
        if (linked) {
            const int n = domain_format(domain->qualified_name(), 0, type);
            if (type == QDM_ENUM) {
                // The value below reads r.toprint, so this statement has to come before the
                // r_append_line() that prints it.
                line("r.bidi.left.aligned(enum.descr$(\"%s\",%s,%s),%d)", domain->qualified_name().c_str(),
                     printed.c_str(), language.c_str(), print_length);
                value = formatted("r_sprintf$(r_difo_%d,strip$(shiftl$(r.toprint)))", n);
            } else if (asks_language) {
                line("\tr.format$ = r_difo_%d%s", n, language.c_str());
                value = formatted("r_sprintf$(r.format$,%s)", printed.c_str());
            } else if (type == QDM_TIME) {
                // The text of r_difo_n is not known while generating, so it cannot be searched for
                // %u and %U; a time is passed twice in any case.
                value =
                    formatted("r_sprintf$(r_difo_%d%s,%s,%s)", n, language.c_str(), printed.c_str(), printed.c_str());
            } else {
                value = formatted("r_sprintf$(r_difo_%d%s,%s)", n, language.c_str(), printed.c_str());
            }
        } else if (type != kTextType && !format.empty()) {
            // A format that starts with a percent sign is used as it is; any other is taken as a
            // picture and placed between @ signs.
            if (format.front() == '%') {
                std::string effective = format;
                // Splices the prefix variable in after the percent sign, where it replaces a
                // minus: "%-10d" becomes `%"&r.prefix.left&"10d` and "%10d" becomes
                // `%"&r.prefix.right&"10d`. The quotes end and reopen the 4GL literal that the
                // text is placed in.
                if ((type >= 1 && type <= 6) || type == 12) {
                    effective = format.size() > 1 && format[1] == '-' ? "%\"&r.prefix.left&\"" + format.substr(2)
                                                                      : "%\"&r.prefix.right&\"" + format.substr(1);
                }
                if (asks_language) {
                    line("\tr.format$ = \"%s\"%s", effective.c_str(), language.c_str());
                    if (utc) line_text("\t| UTC fields need parameter twice.");
                    value = utc ? formatted("r_sprintf$(r.format$,%s,%s)", printed.c_str(), printed.c_str())
                                : formatted("r_sprintf$(r.format$,%s)", printed.c_str());
                } else {
                    if (utc) line_text("\t| UTC fields need parameter twice.");
                    value = utc ? formatted("r_sprintf$(\"%s\"%s,%s,%s)", effective.c_str(), language.c_str(),
                                            printed.c_str(), printed.c_str())
                                : formatted("r_sprintf$(\"%s\"%s,%s)", effective.c_str(), language.c_str(),
                                            printed.c_str());
                }
            } else {
                // Picture ZZ9 aligned to the right gives
                // `r_sprintf$("%"&r.prefix.right&"@ZZ9@",x)`.
                value = formatted("r_sprintf$(\"%%\"&%s&\"@%s@\",%s)", prefix.c_str(), format.c_str(), printed.c_str());
            }
        } else {
            // Without a format the conversion follows from type, print length and alignment.
            // Length 8 makes a whole number `8d`; length 12 with two decimals in the domain makes
            // a real number `12.2f`.
            switch (type) {
                case 1:
                case 2:
                case 3:
                case 12:
                    value =
                        formatted("r_sprintf$(\"%%\"&%s&\"%dd\",%s)", prefix.c_str(), print_length, expression.c_str());
                    break;
                case 4:
                case 5:
                    value = formatted("r_sprintf$(\"%%\"&%s&\"%d.%df\",%s)", prefix.c_str(), print_length, domain->diga,
                                      printed.c_str());
                    break;
                case 6:
                case 14: {
                    // A print length of 0 means the full length of the domain.
                    const int length = print_length != 0 ? print_length : domain->clen;
                    std::string string_format;
                    // Alignment 3 pads on the left and 4 centres; the others start at the left.
                    // The precision cuts a longer string: length 10 gives `10.10s` behind the
                    // prefix. Type 14 gets no prefix, and at the left it is cut but not padded.
                    if (alignment == 3) {
                        string_format = type == 6 ? formatted("%%\"&r.prefix.right&\"%d.%ds", length, length)
                                                  : formatted("%%%d.%ds", length, length);
                    } else if (alignment == 4) {
                        string_format = formatted("%%-%d.%ds", length, length);
                    } else {
                        string_format = type == 6 ? formatted("%%\"&r.prefix.left&\"%d.%ds", length, length)
                                                  : formatted("%%.%ds", length);
                    }
                    // Centring pads to the full width first, since shiftc$ moves the text within
                    // the blanks it finds. The other alignments trim the value before formatting
                    // it.
                    value = alignment == 4
                                ? formatted("shiftc$(sprintf$(\"%s\",%s))", string_format.c_str(), expression.c_str())
                                : formatted("sprintf$(\"%s\",trim$(%s))", string_format.c_str(), expression.c_str());
                    break;
                }
                case 7:
                    value = formatted("r_num_to_date$(%s,%d)", expression.c_str(), print_length == 10 ? 3 : 1);
                    break;
                case 8: value = expression; break;
                case kTextType: is_text_field = true; break;
                case 11:
                    // Right alignment pads the description to the print length; otherwise it is
                    // merely cut to it.
                    value = alignment == 3
                                ? formatted("r_sprintf$(\"%%%d.%ds\",enum.descr$(\"%s\",%s,%s))", print_length,
                                            print_length, domain->qualified_name().c_str(), expression.c_str(),
                                            language.c_str())
                                : formatted("r_sprintf$(\"%%.%ds\",enum.descr$(\"%s\",%s,%s))", print_length,
                                            domain->qualified_name().c_str(), expression.c_str(), language.c_str());
                    break;
                default:
                    error("Printexpression '%s' has Domain '%s' of type %d, which can't be printed", expression.c_str(),
                          domain->qualified_name().c_str(), type);
                    // An empty value skips the r_append_line() below, while an open condition is
                    // still closed.
                    value.clear();
            }
        }
        if (is_text_field) {
            flags_ |= kTextFields | kSavesPrint | kSkips;
            if (line_state.text_fields.size() >= kMaxTextFields) {
                error("Max %d textfields allowed on one line.", kMaxTextFields);
            } else {
                TextSlot slot;
                slot.row = table.number("ypos");
                slot.column = x;
                slot.font = font_code(table);
                // Stored one lower than in the table, as fg$() takes it; a table value of 0
                // becomes -1.
                slot.colour = table.number("colr") - 1;
                slot.print_font = table.number("pf");
                slot.print_length = print_length;
                slot.rows = layout.rows;
                slot.need = layout.need;
                slot.min_lines = table.number("tmin");
                slot.max_lines = table.number("tmax");
                slot.expression = expression;
                slot.language = language;
                // The condition is added before the size is taken, so the slot holds its number
                // counted from 1, the case number that text_conditions() writes. An unconditional
                // field stores "1" and takes a number as well.
                text_conditions_.push_back(substitute_value(condition, expression));
                slot.condition = static_cast<int>(text_conditions_.size());
                line_state.text_fields.push_back(std::move(slot));
            }
        } else if (!value.empty()) {
            ++line_state.items;
            const int bar_code = table.number("bc");
            // Applied to the finished text, so the bar code contains the formatted value and the
            // font codes stay outside it.
            if (bar_code != 0) value = formatted("bc$(%d,lattr.barcode.lines,%s)", bar_code, value.c_str());
            auto [opening, closing] = font_sequences(font_code(table), table.number("colr"));
            // The print font goes outermost. Afterwards the layout's own font is restored, or
            // spool.fontnumber if the layout has none: print font 4 in a layout with font 2 opens
            // with `pf$(4)` and closes with `pf$(2)`.
            if (const int print_font = table.number("pf"); print_font != 0) {
                opening = formatted("pf$(%d) & %s", print_font, opening.c_str());
                closing = layout.font != 0 ? formatted("%s & pf$(%d)", closing.c_str(), layout.font)
                                           : formatted("%s & pf$(spool.fontnumber)", closing.c_str());
            }
            line("r_append_line(%d, %s, %s, %s, REP_FIELD) | rep_printexp", x, opening.c_str(), value.c_str(),
                 closing.c_str());
        }
        // When the condition fails or the value has not changed, an empty text is appended at the
        // same position, so the line receives an item either way.
        if (block) {
            --indent_;
            line_text("else");
            ++indent_;
            line("r_append_line(%d, \"\", \"\", \"\", REP_FIELD) | empty suppress", x);
            --indent_;
            line_text("endif");
        }
    }
    // Comes last, because everything above reads the fields of the current record.
    expression_pending_ = table.read(DB_NEXT) && table.in_range();
}

// Writes the statements that update the aggregate and replaces `expression` by what is to be
// printed. The return value is 1 for a count and 2 for the rest, from which the caller derives the
// type. Variables carry the number of the aggregate, so two totals of one field do not share a
// variable.
int Generator::aggregate(int kind, std::string& expression, const std::string& condition, const qpd_domain* domain) {
    flags_ |= kAggregates;
    // Kind 3 adds no reset, so its sum runs on across the breaks, where kinds 1, 2, 4, 5 and 6
    // return to their start value.
    if (kind != 3) resets_pending_ = true;
    const int n = aggregates_;
    const bool conditional = condition != "1";
    const std::string tab = conditional ? "\t" : "";
    // Has to use the expression before the switch below replaces it by the aggregate's variable.
    if (conditional) aggr("if ( %s ) then", substitute_value(condition, expression).c_str());
    const auto wrapped = [&](const std::string& text) { return domain ? wrap(text, *domain) : text; };
    // The brackets keep an expression such as `a - b` together. With a real domain the whole
    // addition is rounded, so the stored sum is rounded at every record: `round(total..2  +
    // (x),r_diga_1,r_rndo_1)`.
    const auto sum = [&](const char* variable) {
        return wrapped(formatted("%s..%d  + (%s)", variable, n, expression.c_str()));
    };
    int result = 2;
    switch (kind) {
        // Counts the records that meet the condition; the value of the expression plays no part.
        case 1:
            decl("long\tcount..%d", n);
            aggr("%scount..%d  = count..%d + 1", tab.c_str(), n, n);
            pending_resets_ += formatted("count..%d = 0  ", n);
            expression = formatted("count..%d", n);
            result = 1;
            break;
        case 2:
            decl("double\ttotal..%d", n);
            aggr("%stotal..%d  = %s", tab.c_str(), n, sum("total").c_str());
            pending_resets_ += formatted("total..%d = 0  ", n);
            expression = wrapped(formatted("total..%d", n));
            break;
        case 3:
            decl("double\tsubtot..%d", n);
            aggr("%ssubtot..%d  = %s", tab.c_str(), n, sum("subtot").c_str());
            expression = wrapped(formatted("subtot..%d", n));
            break;
        case 4:
        case 5: {
            // Each starts at the opposite extreme, so that ordinary values replace it: a minimum
            // goes from maxdouble to 5 and then to 3. The comparison is strict, so an equal value
            // changes nothing.
            const char* const variable = kind == 4 ? "minf" : "maxf";
            const char* const start = kind == 4 ? "maxdouble" : "-maxdouble";
            decl("double\t%s..%d", variable, n);
            // Every minimum and maximum starts on the first record: the shared flag is set once, at the end of
            // r.aggr.control(), so that it cannot keep a later aggregate from its start value.
            aggr("if ( not minmax.init ) then %s..%d = %s endif", variable, n, start);
            has_minmax_ = true;
            aggr("%sif ( (%s) %c %s..%d ) then", tab.c_str(), expression.c_str(), kind == 4 ? '<' : '>', variable, n);
            aggr("\t%s..%d = %s", variable, n, expression.c_str());
            aggr("endif");
            pending_resets_ += formatted("%s..%d = %s  ", variable, n, start);
            expression = wrapped(formatted("%s..%d", variable, n));
            break;
        }
        case 6:
            decl("double\ttotal..%d", n);
            decl("long\tcount..%d", n);
            // The average is not stored but worked out where it is printed, from a total and a
            // count with the same number. A count of 0 gives 0 and not a division by zero. Both
            // variables are reset together, or the average would mix two groups.
            decl("#define\tavg..%d\t((count..%d > 0) ? (total..%d/count..%d) : 0)", n, n, n, n);
            aggr("%stotal..%d  = %s", tab.c_str(), n, sum("total").c_str());
            aggr("%scount..%d  = count..%d + 1", tab.c_str(), n, n);
            pending_resets_ += formatted("count..%d = 0  ", n);
            pending_resets_ += formatted("total..%d = 0  ", n);
            expression = wrapped(formatted("avg..%d", n));
            break;
        default: result = 2;
    }
    if (conditional) aggr("endif");
    // Raised at the end, so that all names written above share the number read at the start.
    ++aggregates_;
    return result;
}

// Writes the functions that start and reset the change checks of the suppress variables. Both
// reset functions are written even when no entry belongs to them, so their declarations have a
// body.
void Generator::suppress_functions() {
    code("\nfunction extern r_suppress_init()\n{\n");
    for (const SuppressEntry& entry : suppress_) line("on.change.check(suppr__%d)", entry.number);
    code("}\n");
    for (const bool detail : {false, true}) {
        const char* const name = detail ? "r.reset.detail" : "r.reset.other";
        raw_decl(formatted("\tfunction extern %s(long level)\n", name));
        code(formatted("\nfunction extern %s(long level)\n{\n", name));
        for (const SuppressEntry& entry : suppress_) {
            if (entry.detail != detail) continue;
            // An entry with level 2 is reset by a break on level 1 or 2 but not by one on level 3;
            // the default of 999 takes part in every break up to that level.
            line("if ( level <= %d ) then", entry.level);
            // Setting the minimum and then checking again makes that the value to compare with, so
            // the first value after the break counts as changed and is printed even if it equals
            // the last one before it.
            line("\tset.min(suppr__%d)", entry.number);
            line("\ton.change.check(suppr__%d)", entry.number);
            line_text("endif");
        }
        code("}\n");
    }
}

// Writes the function that evaluates the condition of a text field by its number. Numbers without
// a case return 0.
void Generator::text_conditions() {
    raw_decl("\tfunction extern long r_text_lattr_print(long seq_nr)\n");
    code("\nfunction extern long r_text_lattr_print(long seq_nr)\n{\n");
    if (!text_conditions_.empty()) {
        code("\ton case seq_nr\n");
        for (size_t index = 0; index < text_conditions_.size(); ++index) {
            // The index plus one matches the number stored in the slot by print_expression().
            line("case %d:", static_cast<int>(index) + 1);
            line("\treturn(%s)", text_conditions_[index].c_str());
        }
        code("\tendcase\n");
    }
    code("\treturn(0)\n}\n");
}

// Writes the string formatter, the version check and r_rdi_domain_init(), which fills the format
// variables of the registered domains. A domain registered after this would be used in the program
// without being declared.
void Generator::domain_init() {
    code(
        "\nfunction extern string r_sf_formatter(const string pr.expr, const string domain_name, ref long "
        "r_sf_init,ref string r_sf_format(), ref long r_sf_offset())\n{\n");
    // r_sf_init is a reference and keeps the outcome: the format is requested while it is 0 and
    // applied when it is above 1. In the other cases, and when r_repdll_tiv is below 1014, the
    // string is returned unchanged.
    code(
        "\tif r_repdll_tiv>=1014 then\n\t\tif r_sf_init=0 then\n\t\t\texec_dll_function(\"vuradidiveze\", "
        "\"r_sf_gen_format\", r_sf_init, domain_name, r_sf_format, r_sf_offset)\n\t\tendif\n\t\tif r_sf_init>1 then "
        "\n\t\t\treturn(sprintf$(r_sf_format, ");
    // Writes eight of the nine pieces, each followed by a comma; the text below adds the ninth and
    // closes the brackets. The count has to match the size of r_sf_offset_n.
    for (int offset = 1; offset <= 8; ++offset) line("\t\t\tpr.expr(r_sf_offset(%d)),", offset);
    code("\t\t\tpr.expr(r_sf_offset(9) ) ) )\n\t\tendif\n\tendif\n\treturn(pr.expr)\n}\n");

    // The accepted range has a gap: 1074 and 1077 pass, 1075 and 1076 do not.
    code(
        "\nfunction extern long r_repdll_tiv_check()\n{\n"
        "\tif (r_repdll_tiv >= 1055 and r_repdll_tiv < 1075) or (r_repdll_tiv>=1077) then \n"
        "\t\treturn(true)\n\telse\n\t\treturn(false)\n\tendif\n\treturn(false)\n}\n");

    code(
        "\nfunction extern r_rdi_domain_init()\n{\n\tstatic\tlong\tr_dummy\n\n\tr_dummy = 0\n"
        "\tr_repdll_tiv = get.object.tiv(\"vuradidiveze\")\n\n");
    line("r_ravlen_tiv = %d", 1660);
    code(
        "\tif r_repdll_tiv_check() = true then\n"
        "\t\texec_dll_function(\"vuradidiveze\", \"r_set_ravlen_tiv\", r_dummy, r_ravlen_tiv)\n\tendif\n");
    // The hooks before and after the formats are written when an XML report part was given, and
    // they are compiled when R_XML_VERSION_2 is defined.
    const bool xml = !settings_.xml_part.empty();
    if (xml) code("#ifdef\tR_XML_VERSION_2\n\tr_rdi_domain_init_before()\n#endif\n");
    for (const DomainFormat& format : domain_formats_) {
        const int n = format.number;
        const char* const name = format.name.c_str();
        decl("string\tr_difo_%d(40)\t| Domain %s", n, name);
        // Rounded domains also receive their digits and rounding mode from r_domain_format(). For
        // the others r_dummy fills those two places, so no variables are declared that nothing
        // reads.
        if (format.flags & kNeedsRounding) {
            decl("long\tr_diga_%d\t| Domain %s", n, name);
            decl("long\tr_rndo_%d\t| Domain %s", n, name);
            line("r_difo_%d = r_domain_format(\"%s\",r_diga_%d,r_rndo_%d)", n, name, n, n);
        } else {
            line("r_difo_%d = r_domain_format(\"%s\",r_dummy,r_dummy)", n, name);
        }
        // The names and numbers have to agree with the r_sf_formatter() call that value_expr()
        // writes. They are zero at first, which makes the formatter request its format on first
        // use.
        if (format.type == QDM_STRING || format.type == QDM_MBSTRING) {
            decl("long\tr_sf_init_%d", n);
            decl("string\tr_sf_format_%d(90)", n);
            decl("long\tr_sf_offset_%d(9)", n);
        }
    }
    if (xml) code("#ifdef\tR_XML_VERSION_2\n\tr_rdi_domain_init_after()\n#endif\n");
    code("}\n");
}

}  // namespace tarv::ravlen
