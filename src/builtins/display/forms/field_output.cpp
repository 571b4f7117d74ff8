#include "builtins/display/forms/field_output.h"

#include <algorithm>
#include <array>
#include <string>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/field_elements.h"
#include "builtins/display/forms/field_lists.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_variables.h"
#include "builtins/formatting/sprintf.h"
#include "db/common/column_type.h"
#include "db/dictionary/enumerations.h"
#include "display/codec.h"
#include "display/drawing_requests.h"
#include "display/startup.h"
#include "display/window_requests.h"
#include "text/width.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "vm/builtin.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestShownText = 8191;
constexpr int32_t kArrayField = 1;  // of attr.flags
constexpr char kFillWithStars = '*';

bool is_text(int32_t type) {
    return type == QDM_STRING || type == QDM_MBSTRING;
}

/// The format of the field's output, from its oformat and its format addition.
std::string output_format(mir_process& process, const LoadedField& field) {
    const std::string format = field.text("attr.oformat$");
    if (format.empty()) return {};
    const std::string addition = field.text("attr.format.addition$");
    if (format.starts_with('%')) return addition.empty() ? format : format + "," + addition;
    const int32_t type = field.number("attr.type");
    if (type != QDM_FLOAT && type != QDM_DOUBLE) return "%@" + format + "@";
    // The value is shown with the decimals that the field takes on input: those of the format and its addition,
    // else its own.
    return formatted("%%.%d@%s@", frm_field_digits(process, field).after, format.c_str());
}

/// The variable's value that the field shows: an element of an array or the part of a text from its start position.
std::optional<mir_symbol> shown_value(const LoadedField& field) {
    if (!field.symbol) return std::nullopt;
    const int32_t type = field.number("attr.type");
    const int32_t start = field.number("attr.sttp");
    // A text's indices are a byte position, the subscripts and the length wanted.
    const auto length = static_cast<int32_t>(mir_symbol_length(*field.symbol));
    std::vector<int32_t> indices;
    if (field.attr_flags & kArrayField) {
        const int32_t element = field.number("attr.element");
        if (element == 0) return *field.symbol;
        if (is_text(type)) indices.push_back(std::max(start, 1));
        indices.push_back(std::abs(element));
        if (is_text(type)) indices.push_back(length);
    } else if (is_text(type) && start >= 2) {
        indices = {start, length};
    } else {
        return *field.symbol;
    }
    std::optional<mir_symbol> element = mir_element_symbol(*field.symbol, indices);
    if (!element) mir_fatal(mr_text(MR_OUTDIMS), indices.front(), field.text("fattr.currfld$").c_str());
    return element;
}

std::string formatted_value(mir_process& process, const LoadedField& field, const mir_symbol& value,
                            const std::string& format, LoadedField* original) {
    const int32_t type = field.number("attr.type");
    std::string text;
    const char* unknown = nullptr;
    switch (type) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_LONG_U: {
            const int32_t number = get_lval(value);
            if (original) original->prev_number = number;
            text = format.empty() ? std::to_string(number) : mir_sprintf(format, {number});
            unknown = MR_NOFMT;
            break;
        }
        case QDM_FLOAT:
        case QDM_DOUBLE: {
            const double number = get_dval(value);
            if (original) original->prev_double = number;
            text = format.empty() ? al_dtoa(number, field.number("attr.diga")) : mir_sprintf(format, {number});
            unknown = MR_NOCURRFMT;
            break;
        }
        case QDM_STRING:
        case QDM_MBSTRING:
            text = get_bounded_text(value, kLongestShownText, kCutSilently);
            if (original) {
                const size_t room = static_cast<size_t>(std::max(original->display_len, 0));
                original->prev_value.assign(room + 1, '\0');
                text.copy(original->prev_value.data(), std::min(text.size(), room));
            }
            break;
        case QDM_DATE:
        case QDM_TIME: {
            const int32_t number = get_lval(value);
            if (original) original->prev_number = number;
            text = mir_sprintf(format, {number});
            unknown = MR_NODATEFMT;
            break;
        }
        case QDM_ENUM:
        case QDM_BSET: {
            const int32_t number = get_lval(value);
            if (original) original->prev_number = number;
            if (field.domain) text = qpd_get_enum_texts(*field.domain, number).value_or("");
            break;
        }
        default: break;
    }
    if (unknown && text == "%")
        ds_send_message(link_pid(process), MessageKind::kError, formatted(mr_text(unknown), format.c_str()));
    return text;
}

/// Pads to the field's length and places the text as its adjustment says.
void adjust(std::string& text, const LoadedField& field, size_t length) {
    const std::string adjustment = field.text("attr.adju");
    const char how = adjustment.empty() ? '\0' : adjustment.front();
    if (how != 'c' && how != 'l' && how != 'r') return;
    if (text.size() < length) text.resize(length, ' ');
    const std::string_view core = trim(text);
    const size_t room = std::max(text.size(), length);
    std::string placed(room, ' ');
    const size_t start = how == 'l' ? 0 : how == 'r' ? room - core.size() : (room - core.size()) / 2;
    core.copy(placed.data() + start, core.size());
    text = std::move(placed);
}

/// A field's occurrence as the form shows it: down on a horizontal form, across on the others.
std::pair<int32_t, int32_t> occurrence_position(mir_process& process, const LoadedForm& form,
                                                const LoadedField& field) {
    int32_t offset = 0;
    if (field.number("attr.multioccur") != 0) {
        const mir_symbol* occurrence = frm_variable(process, "actual.occ");
        offset = ((occurrence ? get_lval(*occurrence) : 0) - 1) * frm_form_number(form, "fattr.step");
    }
    if (frm_form_number(form, "fattr.horizontal") != 0) return {field.row + offset, field.col};
    return {field.row, field.col + offset};
}

}  // namespace

LoadedField frm_working_copy(mir_process& process, const LoadedField& field, std::optional<RecordLayout> table) {
    LoadedField copy = field;
    const std::initializer_list<UnpackedRecord*> records = {&copy.attributes, copy.block ? &*copy.block : nullptr};
    for (UnpackedRecord* record : records) {
        if (!record) continue;
        const auto rows = record_table(table && record == &copy.attributes ? *table : record->layout);
        for (const FieldDescriptor& row : rows) {
            if (!(row.flags & kReadBack)) continue;
            const mir_symbol* variable = frm_variable(process, row.variable);
            FieldValue* member = variable ? copy.find(row.variable) : nullptr;
            if (!member) continue;
            switch (row.type) {
                case PackedType::kTextPointer:
                    *member = get_bounded_text(*variable, kLongestShownText, kCutSilently);
                    break;
                case PackedType::kInlineText: {
                    const std::string* old = std::get_if<std::string>(member);
                    const size_t room = row.variable == "attr.domain$"            ? 14
                                        : row.variable == "attr.format.addition$" ? 3
                                                                                  : 255;
                    *member = get_bounded_text(*variable, old ? std::max(old->size(), room) : room, kCutSilently);
                    break;
                }
                case PackedType::kCharacter: {
                    const std::string_view text = get_text(*variable);
                    *member = std::string(1, text.empty() ? '\0' : text.front());
                    break;
                }
                case PackedType::kByte:
                case PackedType::kShort: *member = get_lval(*variable); break;
                default: break;
            }
        }
    }
    return copy;
}

namespace {

int32_t length_of(const LoadedField& field) {
    return std::max(field.number("attr.maxlen"), 0);
}

/// The field walk of a form: along the tab, up to the end of the field sequence.
template <class Visit>
void walk_fields(const LoadedForm& form, Visit visit) {
    for (std::optional<size_t> at = form.first_field; at;) {
        const LoadedField& field = form.fields[*at];
        if (field.flags & kEndOfSequence) break;
        visit(*at);
        if (field.flags & kLastField) break;
        at = next_on_tab(form, *at);
    }
}

BuiltinResult output_field(BuiltinCall& call) {
    mir_process& process = call.process();
    const CurrentField current = frm_current_field(process);
    if (!current.field) return call.return_long(-1);
    const int32_t attribute = call.long_arg_or(0, 0);
    std::optional<RecordLayout> table;
    if (current.form->kind != 0 && current.form->kind != 3 && current.form->kind != 4) table = RecordLayout::kField55;
    LoadedField copy = frm_working_copy(process, *current.field, table);
    if (const mir_symbol* window = frm_variable(process, "fattr.cwin"); window && get_lval(*window) != 0)
        current.form->window = get_lval(*window);
    print_field(process, *current.form, copy, current.field, attribute);
    return call.return_long(0);
}

BuiltinResult print_form(BuiltinCall& call) {
    mir_process& process = call.process();
    LoadedForm* form = frm_current_form(process);
    if (!form || !form->first_field) return call.return_nothing();
    walk_fields(*form, [&](size_t at) { print_field(process, *form, form->fields[at], &form->fields[at], 0); });
    return call.return_nothing();
}

BuiltinResult print_const(BuiltinCall& call) {
    mir_process& process = call.process();
    const CurrentField current = frm_current_field(process);
    if (!current.field) return call.return_long(-1);
    const LoadedField copy = frm_working_copy(process, *current.field, RecordLayout::kField55);
    if (!ds_link_up()) return call.return_long(0);
    const int32_t pid = link_pid(process);
    const int32_t window = current.form->window;
    const auto [row, column] = occurrence_position(process, *current.form, copy);
    ds_move_cursor(pid, window, row, column);
    const int32_t length = length_of(copy);
    if (copy.number("attr.echo") == 0) {
        ds_set_attribute(pid, window, 0);
        ds_print_blank(pid, window, ' ', length);
        return call.return_long(0);
    }
    ds_set_attribute(pid, window, copy.number("attr.cf"));
    ds_set_foreground(pid, window, copy.number("attr.color"));
    if (!call.has_arg(0)) {
        ds_print_blank(pid, window, kFillWithStars, length);
    } else if (const std::string text(call.string_arg(0)); text.size() == 1) {
        ds_print_blank(pid, window, text.front(), length);
    } else {
        ds_printf(pid, window, "%-*.*s", length, length, text.c_str());
    }
    return call.return_long(0);
}

BuiltinResult set_field_blank(BuiltinCall& call) {
    mir_process& process = call.process();
    LoadedForm* form = frm_current_form(process);
    if (!form || !form->first_field) return call.return_long(-1);
    const int32_t pid = link_pid(process);
    const bool link = ds_link_up();
    if (link) ds_set_attribute(pid, form->window, 0);
    int32_t first = 0;
    int32_t end = frm_form_number(*form, "fattr.occurnr");
    if (call.argc() == 2) end = call.long_arg(1);
    if (call.argc() >= 1) first = call.place_arg(0);
    if (first < 0 || first >= end) return call.return_long(-1);
    const bool horizontal = frm_form_number(*form, "fattr.horizontal") != 0;
    const int32_t step = frm_form_number(*form, "fattr.step");
    walk_fields(*form, [&](size_t at) {
        const LoadedField& field = form->fields[at];
        const bool several = field.number("attr.multioccur") != 0;
        if (!link || (call.argc() > 0 && !several)) return;
        const int32_t length = length_of(field);
        if (!several) {
            ds_move_cursor(pid, form->window, field.row, field.col);
            ds_print_blank(pid, form->window, ' ', length);
            return;
        }
        for (int32_t occurrence = first; occurrence < end; ++occurrence) {
            const int32_t offset = occurrence * step;
            ds_move_cursor(pid, form->window, field.row + (horizontal ? offset : 0),
                           field.col + (horizontal ? 0 : offset));
            ds_print_data(pid, form->window, std::string(static_cast<size_t>(length), ' '));
        }
    });
    if (link) DsFlush();
    return call.return_long(0);
}

constexpr builtin_entry kFieldOutputBuiltins[] = {
    {"output.field", output_field, "[long] ([long attribute])",
     "Shows the current field's value in the form's window, with the attributes that its predefined variables give "
     "it; 0, or -1 without a current field."},
    {"print.form", print_form, "void ()", "Shows every field of the current form."},
    {"print.const", print_const, "[long] ([const string text()])",
     "Fills the current field with the character, or shows the text in it, or fills it with asterisks; 0 or -1."},
    {"set.field.blank", set_field_blank, "[long] ([long first, long last])",
     "Blanks every field, or the occurrences first to last of the fields with several; 0, or -1 without fields or "
     "for a range that holds none."},
};

}  // namespace

void print_field(mir_process& process, LoadedForm& form, const LoadedField& field, LoadedField* original,
                 int32_t attribute) {
    if (!ds_link_up()) return;
    const int32_t pid = link_pid(process);
    const auto [row, column] = occurrence_position(process, form, field);
    ds_move_cursor(pid, form.window, row, column);
    const std::string format = output_format(process, field);
    const int32_t length = length_of(field);
    if (field.number("attr.echo") == 0) {
        ds_set_attribute(pid, form.window, attribute);
        ds_print_data(pid, form.window, std::string(static_cast<size_t>(length), ' '));
        return;
    }
    const std::optional<mir_symbol> value = shown_value(field);
    if (!value) return;
    ds_set_attribute(pid, form.window, attribute != 0 ? attribute : field.number("attr.cf"));
    ds_set_foreground(pid, form.window, field.number("attr.color"));
    std::string text = formatted_value(process, field, *value, format, original);
    adjust(text, field, static_cast<size_t>(length));
    // Padded to the field's width, so that a shorter value covers the longer one shown before it.
    std::string fitted(text.size() + static_cast<size_t>(length) + 1, '\0');
    const FittedText fit = TSSmbs_fit_width(fitted, text, length, ' ', kFitPadWithBlanks);
    fitted.resize(fit.length);
    ds_print_data(pid, form.window, fitted);
}

BuiltinFamily field_output_builtins() {
    return {"field output", kFieldOutputBuiltins};
}

}  // namespace tarv::builtins
