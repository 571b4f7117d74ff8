#include "builtins/display/forms/attribute_builtins.h"

#include <string>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_files.h"
#include "builtins/display/forms/form_set.h"
#include "builtins/display/forms/form_variables.h"
#include "db/common/column_type.h"
#include "db/dictionary/dictionary.h"
#include "util/strings.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/objects/quick_access_table.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestAttributeText = 8192;
constexpr int32_t kOddArguments = -2;
constexpr int32_t kNotAnAttribute = -4;
constexpr int32_t kNoAttributeTable = -5;
constexpr int32_t kNoCurrentField = -6;
constexpr int32_t kFirstTextCode = 100;
constexpr std::string_view kPreviousVariable = "attr.previous$";

/// A number as a member of this type holds it: a byte unsigned, 16 bits signed.
int32_t member_number(PackedType type, int32_t number) {
    switch (type) {
        case PackedType::kByte: return static_cast<uint8_t>(number);
        case PackedType::kShort: return static_cast<int16_t>(number);
        default: return number;
    }
}

void bad_attribute(mir_process& process, const std::string& text) {
    ds_send_message(link_pid(process), MessageKind::kError, text);
}

int32_t char_code(const LoadedField& field, std::string_view variable, char one, char two) {
    const std::string text = field.text(variable);
    if (text.empty()) return 0;
    return text.front() == one ? 1 : text.front() == two ? 2 : 0;
}

std::optional<int32_t> field_number(const LoadedField& field, int32_t code) {
    switch (code) {
        case 1: return field.number("attr.type");
        case 2: return field.attr_flags | field.number("attr.flags");
        case 3: return field.number("attr.mandatory");
        case 4: return field.row;
        case 5: return field.col;
        case 6: return field.display_len;
        case 7: return field.number("attr.rndm");
        case 8: return char_code(field, "attr.adju", 'l', 'r');
        case 9: return char_code(field, "attr.conv", 'u', 'l');
        case 10: return field.number("attr.tab");
        case 11: return field.field_no;
        case 12: return static_cast<int8_t>(field.number("attr.zoomcode"));
        default: return std::nullopt;
    }
}

std::optional<std::string> field_text(const LoadedField& field, int32_t code) {
    switch (code) {
        case 100: return field.text("attr.descr$");
        case 101: return field.domain ? qpd_table_names(*field.domain) : std::string();
        case 102: return field.text("attr.oformat$");
        case 103: return field.text("attr.zoomsession$");
        case 104: return field.text("attr.lega$");
        case 105: return field.text("attr.ille$");
        case 106: return field.text("attr.message$");
        default: return std::nullopt;
    }
}

std::string_view form_number_variable(int32_t code) {
    switch (code) {
        case 1: return "fattr.occurnr";
        case 2: return "fattr.step";
        case 3: return "fattr.horizontal";
        default: return {};
    }
}

std::optional<std::string> form_text(const LoadedForm& form, int32_t code) {
    switch (code) {
        case 100: return form_description(form);
        case 101: return form.choice ? form.choice->field.text("attr.zoomsession$") : std::string();
        case 102: return form.choice ? form.choice->field.text("attr.message$") : std::string();
        default: return std::nullopt;
    }
}

BuiltinResult iget_fld_attr(BuiltinCall& call) {
    const CurrentField current = frm_current_field(call.process());
    if (!current.field) return call.return_long(-1);
    const int32_t code = call.long_arg(0);
    if (const auto number = field_number(*current.field, code)) return call.return_long(*number);
    if (field_text(*current.field, code)) return call.return_long(0);
    bad_attribute(call.process(), formatted("get_field_attr: bad attribute type (%d)\r\n", code));
    return call.return_long(-1);
}

BuiltinResult sget_fld_attr(BuiltinCall& call) {
    const CurrentField current = frm_current_field(call.process());
    if (!current.field) return call.return_string("");
    const int32_t code = call.long_arg(0);
    if (const auto text = field_text(*current.field, code)) return call.return_string(*text);
    if (!field_number(*current.field, code))
        bad_attribute(call.process(), formatted("get_field_attr: bad attribute type (%d)\r\n", code));
    return call.return_string("");
}

BuiltinResult iget_frm_attr(BuiltinCall& call) {
    const LoadedForm* form = frm_current_form(call.process());
    if (!form) return call.return_long(-1);
    const int32_t code = call.long_arg(0);
    if (const std::string_view variable = form_number_variable(code); !variable.empty())
        return call.return_long(frm_form_number(*form, variable));
    if (form_text(*form, code)) return call.return_long(0);
    bad_attribute(call.process(), "get_frm_attr: bad attribute type\r\n");
    return call.return_long(-1);
}

BuiltinResult sget_frm_attr(BuiltinCall& call) {
    const LoadedForm* form = frm_current_form(call.process());
    if (!form) return call.return_string("");
    const int32_t code = call.long_arg(0);
    if (const auto text = form_text(*form, code)) return call.return_string(*text);
    if (form_number_variable(code).empty()) bad_attribute(call.process(), "get_frm_attr: bad attribute type\r\n");
    return call.return_string("");
}

BuiltinResult iput_fld_attr(BuiltinCall& call) {
    const CurrentField current = frm_current_field(call.process());
    if (!current.field) return call.return_long(-1);
    const int32_t code = call.long_arg(0);
    const int32_t value = call.long_arg(1);
    std::string_view variable;
    switch (code) {
        case 10: variable = "attr.tab"; break;
        case 13: variable = "attr.search"; break;
        case 14: variable = "attr.permission"; break;
        default:
            bad_attribute(call.process(), formatted("put_field_attr: bad attribute type (%d)\r\n", code));
            return call.return_long(-1);
    }
    if (FieldValue* slot = current.field->find(variable)) *slot = code == 13 ? value : value & 0xff;
    return call.return_long(0);
}

BuiltinResult sput_fld_attr(BuiltinCall& call) {
    return call.return_nothing();
}

BuiltinResult iput_frm_attr(BuiltinCall& call) {
    LoadedForm* form = frm_current_form(call.process());
    if (!form) return call.return_long(-1);
    const int32_t code = call.long_arg(0);
    const std::string_view variable = form_number_variable(code);
    if (variable.empty()) {
        bad_attribute(call.process(), formatted("put_frm_attr: bad attribute type (%d)\r\n", code));
        return call.return_long(-1);
    }
    if (FieldValue* slot = form->header.find(variable)) *slot = call.long_arg(1) & 0xff;
    return call.return_long(0);
}

/// The rows of the classic field table that get.attrs and put.attrs use.
std::span<const FieldDescriptor> classic_table() {
    return record_table(RecordLayout::kField55);
}

BuiltinResult get_attrs(BuiltinCall& call) {
    const CurrentField current = frm_current_field(call.process());
    if (!current.field) return call.return_long(-1);
    frm_publish_values(classic_table(), *current.field, call.process());
    return call.return_long(0);
}

BuiltinResult put_attrs(BuiltinCall& call) {
    const CurrentField current = frm_current_field(call.process());
    if (!current.field) return call.return_long(-1);
    for (const FieldDescriptor& row : classic_table()) {
        if (!(row.flags & kFieldMark1)) continue;
        const mir_symbol* variable = frm_variable(call.process(), row.variable);
        FieldValue* member = variable ? current.field->find(row.variable) : nullptr;
        if (!member) continue;
        switch (row.type) {
            case PackedType::kTextPointer: {
                std::string text = get_bounded_text(*variable, kLongestAttributeText, kCutSilently);
                if (!text.empty()) *member = std::move(text);
                break;
            }
            case PackedType::kCharacter: {
                const std::string_view text = get_text(*variable);
                *member = std::string(1, text.empty() ? '\0' : text.front());
                break;
            }
            case PackedType::kByte:
            case PackedType::kShort: *member = member_number(row.type, get_lval(*variable)); break;
            default: break;
        }
    }
    return call.return_long(0);
}

/// The predefined variable of an argument, by its quick-access slot; traced when asked for.
std::optional<std::string_view> attribute_name(const mir_symbol& variable) {
    const int id = get_qid(&variable);
    if (tracing(dbg::kFunctions, 3))
        trace_print("get_qid(\"%s\") returns id %d %s\n", variable.name ? variable.name : "", id,
                    id < 0 ? "invalid" : "valid");
    if (id < 0 || static_cast<size_t>(id) >= std::size(kQuickAccessTable)) return std::nullopt;
    return kQuickAccessTable[id].name;
}

/// The row of an attribute variable in the field table of a form of this kind; kinds 3 and 4 look up their conversion
/// and adjustment in the extra field table instead, and nothing else there.
const FieldDescriptor* row_of(int32_t kind, std::string_view variable) {
    const bool extra = (kind == 3 || kind == 4) && (variable == "attr.conv" || variable == "attr.adju");
    const RecordLayout layout = !extra      ? field_layout(kind)
                                : kind == 3 ? RecordLayout::kField78Block
                                            : RecordLayout::kField80Block;
    for (const FieldDescriptor& row : record_table(layout))
        if (row.variable == variable) return &row;
    return nullptr;
}

BuiltinResult change_form_field(BuiltinCall& call) {
    mir_process& process = call.process();
    const CurrentField current = frm_current_field(process);
    if (!current.field) return call.return_long(kNoCurrentField);
    if (call.argc() % 2 != 0) return call.return_long(kOddArguments);
    if (current.form->kind != 0 && current.form->kind != 3 && current.form->kind != 4)
        return call.return_long(kNoAttributeTable);
    LoadedField& field = *current.field;
    for (int pair = 0; pair + 1 < call.argc(); pair += 2) {
        mir_symbol& variable = call.arg(pair);
        const mir_symbol& value = call.arg(pair + 1);
        const std::optional<std::string_view> name = attribute_name(variable);
        if (!name) return call.return_long(kNotAnAttribute);
        if (*name == kPreviousVariable) {
            frm_field_set_previous(process, field, value);
            continue;
        }
        const FieldDescriptor* row = row_of(current.form->kind, *name);
        FieldValue* member = row ? field.find(*name) : nullptr;
        if (!member) continue;
        if (variable.has(sym::STRING) && row->type == PackedType::kInlineText) {
            *member = get_bounded_text(value, frm_inline_text_room(*name), kCutSilently);
        } else if (variable.has(sym::STRING) &&
                   (row->type == PackedType::kTextPointer || row->type == PackedType::kCharacter)) {
            std::string text = get_bounded_text(value, kLongestAttributeText, kCutSilently);
            put_sval(variable, text);
            if (row->type == PackedType::kCharacter) {
                *member = text.substr(0, 1);
                continue;
            }
            if (row->flags & kFieldMark2) {
                const yy_expr compiled =
                    text.empty() ? yy_expr()
                                 : yy_compile(text, [&process](size_t size) { return process.mir_alloc(size); });
                if (*name == "attr.inpc$") field.inpc = compiled;
                if (*name == "attr.deflt$") field.deflt = compiled;
                if (*name == "attr.rang") {
                    field.range = compiled;
                    field.range_text = text;
                }
            }
            *member = std::move(text);
        } else if ((variable.has(sym::LONG) || variable.has(sym::STRING)) &&
                   (row->type == PackedType::kByte || row->type == PackedType::kShort ||
                    row->type == PackedType::kLongText || row->type == PackedType::kLong)) {
            const int32_t number = get_lval(value);
            *member = member_number(row->type, number);
            put_lval(variable, number);
        }
    }
    return call.return_long(0);
}

/// The field of a unique number in any form; a fatal error when there is none.
LoadedField* field_of_uniq(BuiltinCall& call, int32_t uniq, int32_t& kind) {
    std::span<LoadedForm> forms = form_set(call.process());
    if (forms.empty()) {
        static_cast<void>(call.fail("iget/sget.field.attr(): No current form for field nr %d", uniq));
        return nullptr;
    }
    for (LoadedForm& form : forms)
        for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next)
            if (form.fields[*at].uniq == uniq) {
                kind = form.kind;
                return &form.fields[*at];
            }
    static_cast<void>(call.fail("iget/sget.field.attr(): Field %d cannot be found", uniq));
    return nullptr;
}

template <bool kText>
BuiltinResult get_field_attr(BuiltinCall& call) {
    const int32_t uniq = call.long_arg(0);
    int32_t kind = 0;
    LoadedField* field = field_of_uniq(call, uniq, kind);
    if (!field) return call.return_long(-1);
    if (kind != 0 && kind != 3 && kind != 4) return call.return_long(kNoAttributeTable);
    if (field->flags & kDeletedField) {
        static_cast<void>(
            call.fail("Field %d (%s) does not exist (deleted)", uniq, field->text("fattr.currfld$").c_str()));
        return call.return_long(-1);
    }
    const mir_symbol& variable = call.arg(1);
    const std::optional<std::string_view> name = attribute_name(variable);
    if (!name) {
        static_cast<void>(
            call.fail("Invalid attribute name (%s)", variable.name && *variable.name ? variable.name : "--unknown--"));
        return call.return_long(-1);
    }
    if (*name == kPreviousVariable) {
        const int32_t type = field->number("attr.type");
        if (type == QDM_FLOAT || type == QDM_DOUBLE) return call.return_double(field->prev_double);
        if (type == QDM_STRING || type == QDM_MBSTRING)
            return call.return_string(field->prev_value.substr(0, field->prev_value.find('\0')));
        // A combined value keeps no previous value; no table has a row for the variable either.
        if (type != QDM_COMBINED) return call.return_long(field->prev_number);
    }
    const FieldDescriptor* row = row_of(kind, *name);
    const FieldValue* value = row ? field->find(*name) : nullptr;
    if (!value) return call.return_long(-1);
    if constexpr (kText) {
        if (row->type == PackedType::kTextPointer || row->type == PackedType::kInlineText ||
            row->type == PackedType::kCharacter) {
            const std::string* text = std::get_if<std::string>(value);
            return call.return_string(text ? *text : std::string());
        }
        static_cast<void>(call.fail("attribute type mismatch"));
        return call.return_string("");
    } else {
        if (row->type == PackedType::kByte || row->type == PackedType::kShort || row->type == PackedType::kLongText ||
            row->type == PackedType::kLong) {
            const int32_t* number = std::get_if<int32_t>(value);
            return call.return_long(number ? *number : 0);
        }
        static_cast<void>(call.fail("attribute type mismatch"));
        return call.return_long(-1);
    }
}

constexpr builtin_entry kAttributeBuiltins[] = {
    {"get.attrs", get_attrs, "[long] ()",
     "Copies the attributes of the current field into their predefined variables; 0, or -1 without a current field."},
    {"put.attrs", put_attrs, "[long] ()",
     "Copies the predefined variables that may change a field into the current field (an empty text leaves the old "
     "one); 0 or -1."},
    {"iget.fld.attr", iget_fld_attr, "long (long code, [long ignored])",
     "A number of the current field by its code (1 type to 12 zoom code); 0 for the text codes 100 to 106, -1 "
     "without a field or for a bad code."},
    {"sget.fld.attr", sget_fld_attr, "string (long code, [long ignored])",
     "A text of the current field by its code (100 description to 106 message); empty otherwise."},
    {"iget.frm.attr", iget_frm_attr, "long (long code)",
     "A number of the current form: 1 occurrences, 2 step, 3 horizontal; 0 for its texts, -1 otherwise."},
    {"sget.frm.attr", sget_frm_attr, "string (long code)",
     "A text of the current form: 100 description, 101 the choice's program, 102 the choice's message."},
    {"iput.fld.attr", iput_fld_attr, "[long] (long code, long value)",
     "Sets the current field's tab (10), search mark (13) or permission (14); 0 or -1."},
    {"sput.fld.attr", sput_fld_attr, "void (...)", "Does nothing."},
    {"iput.frm.attr", iput_frm_attr, "[long] (long code, long value)",
     "Sets the current form's occurrences (1), step (2) or horizontal mark (3); 0 or -1."},
    {"change.form.field", change_form_field, "[long] (...)",
     "change.form.field(variable, value, ...) sets the current field's attributes that the predefined variables name; "
     "0, -2 for an odd count, -4 for another variable, -5 on a classic form, -6 without a current field."},
    {"iget.field.attr", get_field_attr<false>, "long (long uniq, ref void attribute)",
     "The number of the attribute that the predefined variable names, of the field with the unique number in any "
     "form; -1 or -5, or ends the program for a field or attribute that is not there."},
    {"sget.field.attr", get_field_attr<true>, "string (long uniq, ref void attribute)", "The same as a text."},
};

}  // namespace

void frm_field_previous_to_var(mir_process& process, const LoadedField& field) {
    mir_symbol* previous = frm_variable(process, kPreviousVariable);
    if (!previous) return;
    const int32_t type = field.number("attr.type");
    if (type == QDM_FLOAT || type == QDM_DOUBLE) return put_dval(*previous, field.prev_double);
    if (type == QDM_STRING || type == QDM_MBSTRING)
        return put_sval(*previous, field.prev_value.substr(0, field.prev_value.find('\0')));
    if (type != QDM_COMBINED) put_lval(*previous, field.prev_number);
}

void frm_field_set_previous(mir_process& process, LoadedField& field, const mir_symbol& value) {
    mir_symbol* previous = frm_variable(process, kPreviousVariable);
    if (!previous) return;
    const int32_t type = field.number("attr.type");
    if (type == QDM_FLOAT || type == QDM_DOUBLE) {
        field.prev_double = get_dval(value);
    } else if (type == QDM_STRING || type == QDM_MBSTRING) {
        // The variable gets the whole text; the field keeps what it shows.
        const std::string text = get_bounded_text(value, kLongestAttributeText, kCutSilently);
        field.prev_value.assign(static_cast<size_t>(std::max(field.display_len, 0)) + 1, '\0');
        text.copy(field.prev_value.data(), std::min(text.size(), static_cast<size_t>(std::max(field.display_len, 0))));
        return put_sval(*previous, text);
    } else if (type == QDM_COMBINED) {
        return;
    } else {
        field.prev_number = get_lval(value);
    }
    frm_field_previous_to_var(process, field);
}

BuiltinFamily attribute_builtins() {
    return {"form attributes", kAttributeBuiltins};
}

}  // namespace tarv::builtins
