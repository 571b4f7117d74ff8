#include "builtins/display/forms/field_input.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/field_elements.h"
#include "builtins/display/forms/field_lists.h"
#include "builtins/display/forms/field_output.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_variables.h"
#include "builtins/display/forms/option_tables.h"
#include "builtins/display/forms/zoom.h"
#include "builtins/numbers/number_format.h"
#include "db/dictionary/enumerations.h"
#include "display/field_input.h"
#include "display/window_requests.h"
#include "env/formats/date_input.h"
#include "env/formats/edit_masks.h"
#include "env/time/dates.h"
#include "env/users/user_record.h"
#include "expr/evaluate.h"
#include "text/locale.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "vm/builtin.h"
#include "vm/messages.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

// The data types of fields.
enum DataType : int32_t {
    kFirstInteger = 1,
    kLastInteger = 3,
    kFirstReal = 4,
    kLastReal = 5,
    kString = 6,
    kDate = 7,
    kTypeEight = 8,
    kEnumeration = 11,
    kSet = 12,
    kMultibyteString = 14,
    kNoValue = 15,
};

constexpr int32_t kZoomKeyCode = 34;
constexpr int32_t kZoomOnly = 4;           // zoomcode: no input, the zoom key at once
constexpr int32_t kZoomShowsResult = 8;    // zoomcode: after a zoom the field is only shown
constexpr size_t kLongestValueText = 528;  // of the value shown
constexpr size_t kLongestArgumentText = 256;

char field_letter(const LoadedField& field, std::string_view variable) {
    const std::string text = field.text(variable);
    return text.empty() ? '\0' : text[0];
}

std::optional<int32_t> variable_number(const mir_process& process, std::string_view name) {
    const mir_symbol* const variable = frm_variable(process, name);
    return variable ? std::optional(get_lval(*variable)) : std::nullopt;
}

void put_number(mir_process& process, std::string_view name, int32_t value) {
    if (mir_symbol* variable = frm_variable(process, name)) put_lval(*variable, value);
}

/// Row and column of the current occurrence of a field.
std::pair<int32_t, int32_t> occurrence_place(const mir_process& process, const LoadedForm& form,
                                             const LoadedField& field) {
    int32_t offset = 0;
    if (field.number("attr.multioccur") != 0) {
        const std::optional<int32_t> occurrence = variable_number(process, "actual.occ");
        offset = (occurrence.value_or(0) - 1) * frm_form_number(form, "fattr.step");
    }
    if (frm_form_number(form, "fattr.horizontal") != 0) return {field.row + offset, field.col};
    return {field.row, field.col + offset};
}

std::string old_input_text(mir_process& process, const LoadedField& field, FieldInputValue& value,
                           std::string& options) {
    const int32_t type = field.number("attr.type");
    if ((type >= kFirstInteger && type <= kLastInteger) || type == kTypeEight) return std::to_string(value.number);
    if (type == kFirstReal || type == kLastReal) {
        if (value.real == 0.0) return "0";
        return al_dtoa(value.real, frm_field_digits(process, field).after);
    }
    if (frm_is_text_type(type)) return std::string(without_trailing_blanks(value.text));
    if (type == kDate) {
        options += "T='+-0123456789'";
        if (value.number == 0) return "0";
        const std::optional<std::string> text =
            date_format_with_spec(value.number, field.text("attr.oformat$"), field.number("attr.maxlen"));
        if (!text) tell_user(MessageKind::kError, "%s", mr_text(MR_E_DAYNR));
        return text.value_or("");
    }
    if ((type == kEnumeration || type == kSet) && field.domain) {
        return qpd_get_enum_texts(*field.domain, value.number).value_or("");
    }
    return {};
}

/// The field's default when the value is empty: its previous value, or its default expression.
void empty_value_default(mir_process& process, const LoadedField& field, FieldInputValue& value) {
    const bool empty = (value.kind == FieldInputValue::kNumber && value.number == 0) ||
                       (value.kind == FieldInputValue::kDouble && value.real == 0.0) ||
                       (value.kind == FieldInputValue::kText && value.text.empty());
    if (!empty) return;
    const bool by_expression = variable_number(process, "attr.dorp").value_or(0) == 1;
    switch (value.kind) {
        case FieldInputValue::kNumber:
            value.number = by_expression ? (field.deflt ? yy_eval_long(field.deflt) : 0) : field.prev_number;
            value.changed = value.changed || value.number != 0;
            break;
        case FieldInputValue::kDouble:
            value.real = by_expression ? (field.deflt ? yy_eval_double(field.deflt) : 0.0) : field.prev_double;
            value.changed = value.changed || value.real != 0.0;
            break;
        case FieldInputValue::kText: {
            std::string text(up_to_nul(field.prev_value));
            if (by_expression) {
                text.clear();
                if (field.deflt) yy_eval_string(field.deflt, text);
            }
            value.text = std::string(without_trailing_blanks(text));
            value.changed = value.changed || !value.text.empty();
            break;
        }
    }
}

/// The options of the field's input, its value and its old input; the window's cursor and colours are set.
std::string input_options(mir_process& process, const LoadedForm& form, const LoadedField& field,
                          const mir_symbol& element, FieldInputValue& value, std::string& old_input, int32_t row,
                          int32_t column) {
    put_number(process, "last.input", 0);
    value.changed = false;
    std::string options;
    const int32_t type = field.number("attr.type");
    const std::string zoom_result = process.exit_text.value_or("");
    const bool zoom_return = (process.cpu.flags & kZoomInUse) != 0;
    const bool from_zoom = zoom_return && !zoom_result.empty();
    const int32_t maxlen = field.number("attr.maxlen");
    if (type >= kFirstInteger && type <= kLastInteger) {
        options += "N";
        value.kind = FieldInputValue::kNumber;
        if (!from_zoom) value.number = get_lval(element);
    } else if (type == kFirstReal || type == kLastReal) {
        value.kind = FieldInputValue::kDouble;
        options += frm_field_digits(process, field).after > 0 ? "G" : "N";
        if (!from_zoom) value.real = get_dval(element);
    } else if (frm_is_text_type(type)) {
        value.kind = FieldInputValue::kText;
        if (maxlen < static_cast<int32_t>(element.length)) options += formatted("LEN='%d'", maxlen);
        if (!from_zoom) value.text = get_bounded_text(element, kLongestValueText, kCutSilently);
    } else if (type == kDate || type == kTypeEight || type == kEnumeration || type == kSet) {
        value.kind = FieldInputValue::kNumber;
        if (!from_zoom) value.number = get_lval(element);
        if ((type == kEnumeration || type == kSet) && maxlen < field.display_len) {
            options += formatted("LEN='%d'", maxlen);
        }
    } else if (type != kNoValue) {
        ds_message_box(
            formatted(mr_text(MR_UNK_TYPE), field.text("fattr.currfld$").c_str(), static_cast<unsigned long>(type)));
        value.kind = FieldInputValue::kText;
        value.text.clear();
    }
    if (type == kEnumeration || type == kSet || type == kMultibyteString) {
        options += TSSlocale_is_bidi() ? "+ABIDI" : "MB";
    }
    if (zoom_return) {
        if (from_zoom && (field.number("attr.zoomcode") & kZoomShowsResult)) {
            options += "X";
        } else {
            process.cpu.flags &= ~kZoomInUse;
        }
        if (from_zoom) {
            switch (value.kind) {
                case FieldInputValue::kNumber: value.number = leading_long(zoom_result); break;
                case FieldInputValue::kDouble: value.real = al_atof(zoom_result); break;
                case FieldInputValue::kText: value.text = zoom_result.substr(0, kLongestValueText); break;
            }
            value.changed = true;
        }
    }
    if (field.number("attr.wait") == 0) options += "R";
    if (const std::string legal = field.text("attr.lega$"); !legal.empty()) options += "T='" + legal + "'";
    if (const std::string illegal = field.text("attr.ille$"); !illegal.empty()) options += "V='" + illegal + "'";
    options += "L='" + field.text("attr.nowait$") + frm_input_end_keys(form, field) + "'";
    const char conversion = field_letter(field, "attr.conv");
    if (conversion == 'l') options += "K";
    if (conversion == 'u') options += "U";
    if (field.number("attr.echo") == 0) options += "P";
    switch (field_letter(field, "attr.adju")) {
        case 'c': options += "S"; break;
        case 'l': options += "<"; break;
        case 'r': options += ">"; break;
        default: break;
    }
    empty_value_default(process, field, value);
    old_input = old_input_text(process, field, value, options);
    options += "F";
    const int32_t pid = link_pid(process);
    ds_move_cursor(pid, form.window, row, column);
    ds_set_attribute(pid, form.window, field.number("attr.cf"));
    ds_set_foreground(pid, form.window, field.number("attr.color"));
    return options;
}

/// The divisor of a number typed without a point: a number in the records of classic forms and of domains, a text
/// in those of form dumps.
int32_t field_divisor(const LoadedField& field) {
    if (const FieldValue* number = field.find("attr.divf"); number && std::holds_alternative<int32_t>(*number)) {
        return std::get<int32_t>(*number);
    }
    return std::atoi(field.text("attr.divf$").c_str());
}

/// The digits of an entered number against the field's limits; a message for a number beyond them.
bool digits_fit(std::string_view text, FieldDigits digits) {
    std::string_view number = text;
    if (number.starts_with('-')) number.remove_prefix(1);
    const size_t point = number.find_first_of(".,");
    const auto before = static_cast<int32_t>(point == std::string_view::npos ? number.size() : point);
    const auto after = static_cast<int32_t>(point == std::string_view::npos ? 0 : number.size() - point - 1);
    if (digits.before != 0 && before > digits.before) {
        ds_message_box(formatted(mr_text(MR_BEFOREPT), digits.before));
        return false;
    }
    if (digits.after != 0 && after > digits.after) {
        ds_message_box(formatted(mr_text(MR_AFTERPNT), digits.after));
        return false;
    }
    return true;
}

/// 0 when the text is taken (or unchanged), 1 when it is refused with a message.
int32_t input_store(mir_process& process, const LoadedField& field, mir_symbol& element, FieldInputValue& value,
                    const std::string& entered) {
    const int32_t type = field.number("attr.type");
    bool changed = value.changed;
    if (type >= kFirstInteger && type <= kLastInteger) {
        const int32_t number = std::atoi(entered.c_str());
        changed = changed || number != value.number;
        put_lval(element, number);
    } else if (type == kFirstReal || type == kLastReal) {
        const FieldDigits digits = frm_field_digits(process, field);
        std::string text = entered;
        double number = al_atof(text);
        const int32_t divisor = field_divisor(field);
        if (text.find_first_of(".,") == std::string::npos && divisor != 0 && divisor != 1) {
            number = al_round_by_type(number / divisor, digits.after, static_cast<Rounding>(field.number("attr.rndm")));
            text = al_dtoa(number, digits.after);
        }
        if (!digits_fit(text, digits)) return 1;
        changed = changed || std::fabs(number - value.real) >= 0.5 * 0.9999 * std::pow(10.0, -digits.after);
        put_dval(element, number);
    } else if (frm_is_text_type(type)) {
        std::string text(without_trailing_blanks(entered));
        if (const std::string mask = field.text("attr.itfo$"); !mask.empty()) {
            const EditedNumber edited = edit_number(process, text, mask);
            if (!edited.fits) tell_user(MessageKind::kError, mr_text(MR_OVERFLOW), mask.c_str(), text.c_str());
            text = edited.text;
        }
        changed = changed || text != without_trailing_blanks(value.text);
        put_sval(element, text);
    } else if (type == kDate) {
        const std::string format = field.text("attr.oformat$");
        const al_daynum day = format.starts_with('%') ? date_parse_with_format(entered, format)
                                                      : al_parse_date(entered, format.empty() ? "DDMMYY" : format);
        if (day < 0) {
            ds_message_box(mr_text(MR_DATM_MSG));
            return 1;
        }
        changed = changed || day != value.number;
        put_lval(element, day);
    } else if (type == kEnumeration || type == kSet) {
        int32_t number = 0;
        if (!entered.empty()) {
            const std::string allowed = field.text("attr.enum.mask$");
            number = field.domain ? qpd_enum_value_of_text(*field.domain, entered, allowed) : 0;
            const auto bits = static_cast<uint32_t>(field.number("attr.bitset.mask"));
            // The mask bounds a set's bits; an enumeration answers to its allowed values alone.
            const bool outside_mask = type == kSet && bits != 0 && (static_cast<uint32_t>(number) & ~bits) != 0;
            if (number == 0 || outside_mask) {
                ds_message_box(mr_text(MR_ENUM_ERR));
                return 1;
            }
        }
        changed = changed || number != value.number;
        put_lval(element, number);
    }
    if (changed) put_number(process, "attr.changed", 1);
    return 0;
}

/// The event that ended the input into the caller's array.
void fill_event_array(mir_process& process, std::span<int32_t> elements, int32_t code, int32_t key) {
    if (process.cpu.flags & kZoomInUse) {
        process.cpu.flags &= ~kZoomInUse;
        elements[0] = DsNkeyPress;
        if (elements.size() > 2) elements[2] = 13;
        return;
    }
    if (code == kDsInputClientDone) {
        elements[0] = DsNkeyPress;
        if (elements.size() > 2) elements[2] = key == 0 ? 13 : key;
        return;
    }
    if (!is_event_kind(process.last_event.kind)) return;
    event_array array{};
    std::copy_n(elements.begin(), std::min(elements.size(), array.size()), array.begin());
    event_copy_to_array(array, process.last_event);
    std::copy_n(array.begin(), std::min(elements.size(), array.size()), elements.begin());
}

/// What the first execution of input.field handed to the engine.
struct InputSetup final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    std::string options;
    std::string old_input;
};

/// The built-in goes on with the input when it runs again.
BuiltinResult go_on(BuiltinCall& call) {
    return call.repeat();
}

BuiltinResult start_again(BuiltinCall& call) {
    mir_process& process = call.process();
    process.cpu.flags = (process.cpu.flags | CPU_REPEAT) & ~CPU_RE_ENTRY;
    process.end_slice();
    return BuiltinResult::kBlocked;
}

/// The input that resumes after the built-in ran again: set up once, then repeated until the engine has an answer.
BuiltinResult input_field(BuiltinCall& call) {
    mir_process& process = call.process();
    LoadedForm* const form = frm_current_form(process);
    if (!form || !form->current_field) return call.return_long(-1);
    LoadedField& current = form->fields[*form->current_field];
    const bool first_run = !call.is_reentry();
    if (first_run) {
        static_cast<void>(long_array_arg(call, 0));
        if (call.failed()) return BuiltinResult::kFailed;
    }
    const auto [row, column] = occurrence_place(process, *form, current);
    LoadedField copy = frm_working_copy(process, current, RecordLayout::kField55);
    if (first_run && (copy.number("attr.zoomcode") & kZoomOnly) && !(process.cpu.flags & kZoomInUse)) {
        const std::span<int32_t> elements = long_array_arg(call, 0);
        const int32_t key = option_key_by_code(dtopt_tables().groups[0].rows, kZoomKeyCode);
        put_number(process, "last.input", key);
        if (!elements.empty()) elements[0] = DsNkeyPress;
        if (elements.size() > 2) elements[2] = key;
        return call.return_long(0);
    }
    mir_symbol scratch;
    mir_symbol* element = frm_field_element_symbol(call, copy, scratch);
    if (!element) return call.failed() ? BuiltinResult::kFailed : call.return_long(-1);
    FieldInputValue& value = process.extension<FieldInputValue>();
    InputSetup& setup = process.extension<InputSetup>();
    if (first_run) setup.options = input_options(process, *form, copy, *element, value, setup.old_input, row, column);
    const int32_t diga = copy.number("attr.diga");
    const int32_t maximum = value.kind == FieldInputValue::kText && diga != 0 ? diga : copy.number("attr.maxlen");
    std::string entered;
    int32_t key = 0;
    // A field without a display length would take no byte at all: its maximum length bounds it instead.
    const int32_t byte_limit = copy.display_len > 0 ? copy.display_len : maximum;
    const int32_t code = ds_input_start(form->window, row, column, entered, setup.old_input, copy.number("attr.minlen"),
                                        maximum, byte_limit, setup.options, &key);
    if (code == kDsInputGoOn || code == kDsInputWait) return go_on(call);
    if (code == kDsInputInterrupted) return start_again(call);
    if (code < kDsInputFinished || code > kDsInputClientDone || code == kDsInputPlaced) {
        ds_input_end();
        return go_on(call);
    }
    // The array is taken before the field is shown: showing it may evaluate expressions on the process's stack.
    const std::span<int32_t> elements = long_array_arg(call, 0);
    if (call.failed()) return BuiltinResult::kFailed;
    copy = frm_working_copy(process, current, RecordLayout::kField55);
    if (key != 0) {
        put_number(process, "last.input", key);
        print_field(process, *form, copy, nullptr, 0);
    } else {
        element = frm_field_element_symbol(call, copy, scratch);
        if (!element) return call.failed() ? BuiltinResult::kFailed : call.return_long(-1);
        if (input_store(process, copy, *element, value, entered) != 0) {
            ds_input_end();
            return call.repeat();
        }
        print_field(process, *form, copy, &current, 0);
    }
    fill_event_array(process, elements, code, key);
    return call.return_long(0);
}

BuiltinResult put_var_to_field(BuiltinCall& call) {
    mir_process& process = call.process();
    LoadedForm* const form = frm_current_form(process);
    if (!form || !form->current_field) return call.return_long(-1);
    LoadedField& field = form->fields[*form->current_field];
    mir_symbol scratch;
    mir_symbol* const element = frm_field_element_symbol(call, field, scratch);
    if (!element) return call.failed() ? BuiltinResult::kFailed : call.return_long(-1);
    const int32_t type = field.number("attr.type");
    if (type == kFirstReal || type == kLastReal) {
        const FieldDigits digits = frm_field_digits(process, field);
        const double number = call.double_arg(0);
        const std::string text = al_dtoa(number, digits.after);
        std::string_view whole = text;
        if (whole.starts_with('-')) whole.remove_prefix(1);
        const size_t point = whole.find('.');
        const auto before = static_cast<int32_t>(point == std::string_view::npos ? whole.size() : point);
        const auto after = static_cast<int32_t>(point == std::string_view::npos ? 0 : whole.size() - point - 1);
        if ((digits.before != 0 && before > digits.before) ||
            (point != std::string_view::npos && digits.after != 0 && after > digits.after)) {
            return call.return_long(-1);
        }
        put_dval(*element, number);
        field.prev_double = number;
    } else if (frm_is_text_type(type)) {
        std::string text = get_bounded_text(call.arg(0), kLongestArgumentText, kCutSilently);
        if (const std::string mask = field.text("attr.itfo$"); !mask.empty()) {
            const EditedNumber edited = edit_number(process, text, mask);
            if (!edited.fits) tell_user(MessageKind::kError, mr_text(MR_OVERFLOW), mask.c_str(), text.c_str());
            text = edited.text;
        }
        put_sval(*element, text);
        const auto shown = static_cast<size_t>(std::max(field.display_len, 0));
        field.prev_value.assign(shown + 1, '\0');
        text.copy(field.prev_value.data(), std::min(text.size(), shown));
    } else if (type == kNoValue) {
        return call.return_long(0);
    } else if (type < kFirstInteger || type > kNoValue || type == kTypeEight || type == 9 || type == 10 || type == 13) {
        return call.return_long(-1);
    } else {
        const int32_t number = call.long_arg(0);
        put_lval(*element, number);
        field.prev_number = number;
    }
    return call.failed() ? BuiltinResult::kFailed : call.return_long(0);
}

BuiltinResult get_var_from_field(BuiltinCall& call) {
    LoadedForm* const form = frm_current_form(call.process());
    if (!form || !form->current_field) return call.return_long(-1);
    mir_symbol scratch;
    const mir_symbol* const element = frm_field_element_symbol(call, form->fields[*form->current_field], scratch);
    if (!element) return call.failed() ? BuiltinResult::kFailed : call.return_long(-1);
    mir_assign_symbol(call.arg(0), *element);
    return call.failed() ? BuiltinResult::kFailed : call.return_long(0);
}

constexpr builtin_entry kFieldInputBuiltins[] = {
    {"input.field", input_field, "long (ref long event())",
     "Lets the user edit the current field of the current form with the options of its attributes, checks the text "
     "by the field's type and format, stores it into the field's variable and shows the field again; a refused text "
     "is edited again. The event that ended the input goes into the array. 0, or -1 without a current form, field or "
     "variable element."},
    {"put.var.to.field", put_var_to_field, "long (void value)",
     "Stores the value into the current field's variable and as its previous value. 0, or -1 without a current form, "
     "field or element, for a type that takes no value, or for a number beyond the field's digits."},
    {"get.var.from.field", get_var_from_field, "long (ref void variable)",
     "Assigns the current field's variable to the variable. 0, or -1 without a current form, field or element."},
};

}  // namespace

BuiltinFamily field_input_builtins() {
    return {"field input", kFieldInputBuiltins};
}

}  // namespace tarv::builtins
