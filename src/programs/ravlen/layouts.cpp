#include <algorithm>

#include "programs/ravlen/generator.h"
#include "util/strings.h"

namespace tarv::ravlen {
namespace {

constexpr int kEndOfItems = 255;
constexpr int kNoFont = 139;

std::string layout_name(int kind, const std::string& field) {
    switch (kind) {
        case kLayoutBeforeReport: return "before.report";
        case kLayoutHeader: return "header";
        case kLayoutBeforeField: return "before." + field;
        case kLayoutDetail: return "detail";
        case kLayoutAfterField: return "after." + field;
        case kLayoutFooter: return "footer";
        case kLayoutAfterReport: return "after.report";
        default: return formatted("layout%d", kind);
    }
}

uint32_t layout_flag(int kind) {
    switch (kind) {
        case kLayoutBeforeReport: return kBeforeReport;
        case kLayoutHeader: return kHeader;
        case kLayoutDetail: return kDetail;
        case kLayoutFooter: return kFooter;
        case kLayoutAfterReport: return kAfterReport;
        default: return 0;
    }
}

/// A text item of a layout text record.
struct TextItem {
    int row = 0;
    int column = 0;
    int font = 0;  // -1 for none
    std::string text;
};

}  // namespace

std::string layout_title(int kind, const std::string& field) {
    switch (kind) {
        case kLayoutBeforeReport: return "Before.report";
        case kLayoutHeader: return "Header";
        case kLayoutBeforeField: return "Before.field " + field;
        case kLayoutDetail: return "Detail";
        case kLayoutAfterField: return "After.field " + field;
        case kLayoutFooter: return "Footer";
        case kLayoutAfterReport: return "After.report";
        default: return formatted("Unknown layout (%d)", kind);
    }
}

void Generator::layouts() {
    DefinitionTable& table = tables_.layouts;
    tables_.set_report_key(table);
    table.set("layt", 1);
    table.set("fldn", "");
    table.set("rseq", 1);
    table.begin_range({"clan", "cpac", "vers", "rele", "cust", "cmod", "crep"});
    bool found = table.read(DB_GE) && table.in_range();
    while (found) found = layout(table.number("layt"), table.trimmed("fldn"));
    code("\n");
}

bool Generator::layout(int kind, const std::string& field) {
    DefinitionTable& table = tables_.layouts;
    flags_ |= layout_flag(kind);
    if (kind == kLayoutFooter) footer_rows_ += table.number("rows");
    const std::string name = layout_name(kind, field);
    const bool xml = !settings_.xml_part.empty();
    std::vector<int> sequences;
    bool found = true;
    while (found) {
        LayoutContext context{kind,
                              field,
                              table.number("rseq"),
                              table.number("rows"),
                              table.number("need"),
                              table.number("font"),
                              layout_title(kind, field)};
        sequences.push_back(context.sequence);
        read_specials(context);
        expression_pending_ = tables_.read_sequence(tables_.expressions, kind, table.text("fldn"), context.sequence, 0);

        line("\nfunction extern r.%d.s.%s()\n{", context.sequence, name.c_str());
        if (xml) line("lattr.layout.id$\t= \"%s.%d\"", name.c_str(), context.sequence);
        const std::string stated(without_trailing_blanks(table.text("outc")));
        const std::string condition = stated.empty() ? std::string("1") : stated;
        const std::string label = formatted("%s.%d", name.c_str(), context.sequence);
        LayoutSections* const sections = [&]() -> LayoutSections* {
            const auto entry = std::ranges::find(layout_sections_, label, &LayoutSections::label);
            return entry == layout_sections_.end() ? nullptr : &*entry;
        }();
        const int multicolumn = std::max(table.number("mcol") - 1, 0);
        bool block = false;
        if (sections) {
            flags_ |= kSavesPrint;
            line_text("r.push(lattr.print)");
            line("\n%s:", label.c_str());
            if (kind != kLayoutDetail) line_text("lattr.multicol.repeat = true");
            line("lattr.multicol\t= %d", multicolumn);
            line("lattr.print\t= %s", condition.c_str());
            if (sections->before) {
                line_text("if ( lattr.print ) then");
                line("\tr.s.%s.bef.lay()", label.c_str());
                line_text("endif");
                sections->before_used = true;
            }
            line_text("if ( lattr.print ) then");
            ++indent_;
            block = true;
        } else {
            if (kind != kLayoutDetail) line_text("lattr.multicol.repeat = true");
            line("lattr.multicol\t= %d", multicolumn);
            if (condition != "1") {
                line("#context_on \"Output Condition for %s %d\"", context.title.c_str(), context.sequence);
                line("if (%s) then", condition.c_str());
                line_text("#context_off");
                ++indent_;
                block = true;
            }
        }
        if (kind == kLayoutBeforeField || kind == kLayoutAfterField) line_text("r.head.control()");
        const bool header_or_footer = kind == kLayoutHeader || kind == kLayoutFooter;
        if (table.number("page") == 1 && !header_or_footer) {
            line("r.page.value\t= %d", -1);
            line_text("r.page.cmd()");
        }
        if (!header_or_footer) {
            line("r.need.value\t= %d", context.need + context.rows);
            line_text("r.need.cmd()");
        }
        width_ = std::max(width_, table.number("cols"));
        line_text("if ( lattr.multicol ) then");
        line("\tr_init_multicol(%d,\"%s\",%d,%d)", kind, table.text("fldn").c_str(), context.need + context.rows,
             table.number("cols"));
        line_text("else");
        line_text("\tflush_multicol()");
        line_text("endif");
        if (block && kind == kLayoutAfterField) line_text("lattr.header = false");

        textdump(context);

        line_text("r_multicol_check_for_flush()");
        line_text("lattr.multicol = 0");
        const auto field_end = [&] {
            if (kind == kLayoutBeforeField) {
                line_text("r.received   = false\n");
                line_text("r.foot.control()");
            } else if (kind == kLayoutAfterField) {
                line_text("lattr.header = false");
                line_text("r.foot.control()");
            }
        };
        if (!block) {
            field_end();
        } else {
            if (sections && sections->after) {
                line_text("r.layout.again = 0");
                line("r.s.%s.aft.lay()", label.c_str());
                sections->after_used = true;
                line_text("if ( r.layout.again ) then");
                if (header_or_footer) line_text("\tr.foot.control()");
                line("\tgoto %s", label.c_str());
                line_text("endif");
            }
            field_end();
            --indent_;
            line_text("endif");
            if (sections) line_text("r.pop(lattr.print)");
        }
        if (resets_pending_) {
            line_text(pending_resets_);
            pending_resets_.clear();
            resets_pending_ = false;
        }
        code("}\n");

        const std::string fldn = table.text("fldn");
        found = table.read(DB_NEXT) && table.in_range();
        if (!found) break;
        if (table.number("layt") != kind || table.text("fldn") != fldn) {
            line("\nfunction extern r.s.%s()\n{", name.c_str());
            for (int sequence : sequences) line("r.%d.s.%s()", sequence, name.c_str());
            code("}\n");
            return true;
        }
    }
    line("\nfunction extern r.s.%s()\n{", name.c_str());
    for (int sequence : sequences) line("r.%d.s.%s()", sequence, name.c_str());
    code("}\n");
    return false;
}

void Generator::open_element(int row, LineState& line_state, const LayoutContext& layout) {
    advance_row(row, line_state, layout);
    if (!line_state.has_content) {
        if (!settings_.xml_part.empty()) {
            code("\n");
            line("if r_repdll_tiv_check() = true then lattr.layout.row = %d endif", line_state.row);
        }
        line_state.has_content = true;
    }
}

void Generator::emit_before(int row, int column, LineState& line_state, const LayoutContext& layout, bool everything) {
    DefinitionTable& expressions = tables_.expressions;
    const auto at_or_before = [&](int r, int c) { return everything || r < row || (r == row && c <= column); };
    for (;;) {
        const bool has_special = !specials_.empty() && at_or_before(specials_.front().row, specials_.front().column);
        const bool has_expression =
            expression_pending_ && at_or_before(expressions.number("ypos"), expressions.number("xpos"));
        if (!has_special && !has_expression) return;
        bool expression_first = has_expression;
        if (has_special && has_expression) {
            const int er = expressions.number("ypos"), ec = expressions.number("xpos");
            const Item& item = specials_.front();
            expression_first = er < item.row || (er == item.row && ec < item.column);
        }
        if (expression_first) {
            open_element(expressions.number("ypos"), line_state, layout);
            print_expression(line_state, layout);
        } else {
            const Item item = specials_.front();
            specials_.erase(specials_.begin());
            open_element(item.row, line_state, layout);
            special(item, line_state);
        }
    }
}

void Generator::textdump(const LayoutContext& layout) {
    LineState line_state;
    DefinitionTable& texts = tables_.texts;
    for (bool found = tables_.read_sequence(texts, layout.kind, layout.field, layout.sequence, 1); found;
         found = texts.read(DB_NEXT) && texts.in_range()) {
        const std::string record = texts.text("layo");
        for (size_t at = 0; at + 4 <= record.size();) {
            const int row = static_cast<unsigned char>(record[at]);
            if (row == kEndOfItems) break;
            const int column = static_cast<unsigned char>(record[at + 1]);
            const size_t length = static_cast<unsigned char>(record[at + 2]);
            const int font = static_cast<unsigned char>(record[at + 3]);
            const std::string text = record.substr(at + 4, length);
            at += 4 + length;
            emit_before(row, column, line_state, layout, false);
            open_element(row, line_state, layout);
            ++line_state.items;
            const std::string opening = font == kNoFont ? "\"\"" : formatted("cf$(%d)", font - kNoFont);
            const std::string closing = font == kNoFont ? "\"\"" : "cf$(0)";
            line("r_append_line(%d, %s, \"%s\", %s, REP_TEXT) | rep_textdump", column, opening.c_str(),
                 string_literal_body(text).c_str(), closing.c_str());
        }
    }
    emit_before(0, 0, line_state, layout, true);
    advance_row(layout.rows + 1, line_state, layout);
}

void Generator::advance_row(int target, LineState& line_state, const LayoutContext& layout) {
    if (target == line_state.row) return;
    const int old_row = line_state.row;
    line_state.row = target;
    int skip = target - old_row - (line_state.has_content ? 1 : 0);
    const bool xml = !settings_.xml_part.empty();
    if (line_state.has_content) {
        int report_font = report_font_, layout_font = layout.font;
        if (only_fixed_font_ == 2 || report_font == layout_font) report_font = layout_font = 0;
        if (!line_state.text_fields.empty()) {
            for (size_t index = 0; index < line_state.text_fields.size(); ++index) {
                const TextSlot& slot = line_state.text_fields[index];
                const int i = static_cast<int>(index) + 1;
                line("r_text_col(%d)     = %d", i, slot.column);
                line("r_text_cf(%d)      = %d", i, slot.font);
                line("r_text_colr(%d)    = %d", i, slot.colour);
                line("r_text_pf(%d)      = %d", i, slot.print_font);
                line("r_text_len(%d)     = %d", i, slot.print_length);
                line("r_text_no(%d)      = %s", i, slot.expression.c_str());
                line("r_text_field(1,%d) = \"%s\"", i, string_literal_body(slot.expression).c_str());
                line("r_text_lang(%d)    = %s", i, slot.language.c_str());
                line("r_text_seq_nr(%d)  = %d", i, slot.condition);
                line("r_text_need1(%d)   = %d", i, slot.need);
                line("r_text_need2(%d)   = %d", i, slot.rows - slot.row);
                line("r_text_lines_min(%d)   = %d", i, slot.min_lines);
                line("r_text_lines_max(%d)   = %d", i, slot.max_lines);
            }
            if (xml) line("if r_repdll_tiv_check() = false then lattr.layout.row = %d endif ", old_row);
            line("r_print_text(%d,%d,%d,%d,%d,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s)",
                 static_cast<int>(line_state.text_fields.size()), line_state.items,
                 layout.kind == kLayoutDetail ? 1 : 0, report_font, layout_font, "r_text_col", "r_text_cf",
                 "r_text_colr", "r_text_pf", "r_text_len", "r_text_no", "r_text_field", "r_text_lang", "r_text_seq_nr",
                 "r_text_need1", "r_text_need2", "r_text_lines_min", "r_text_lines_max");
        } else {
            if (report_font != layout_font) line("r_enclose_line(pf$(%d), pf$(%d))", layout_font, report_font);
            if (xml) line("if r_repdll_tiv_check() = false then lattr.layout.row = %d endif ", old_row);
            line_text("r_spool_line()");
        }
        line_state.has_content = false;
        line_state.items = 0;
        line_state.text_fields.clear();
    }
    if (skip != 0) {
        line("r.skip.value\t= %d", skip);
        line_text("r.skip.cmd()");
        flags_ |= kSkips;
    }
    if (layout.kind == kLayoutDetail && old_row == 1) line_text("lattr.header = false");
}

}  // namespace tarv::ravlen
