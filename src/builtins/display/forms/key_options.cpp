/*
 * Translates between keys and option codes, reports the current form's choice item, and resets
 * field variables to their defaults. A key is first normalised to the form that the option rows
 * use, then looked up in the rows of its group and, for two of the groups, in the current form's
 * own options. The other two builtins also start from the current form and return a distinct value
 * when there is none. The table near the end binds the handlers to their names and signatures.
 */
#include "builtins/display/forms/key_options.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/field_elements.h"
#include "builtins/display/forms/field_lists.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_variables.h"
#include "builtins/display/forms/option_tables.h"
#include "expr/evaluate.h"
#include "vm/builtin.h"
#include "vm/messages.h"
#include "vm/values/access.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kNoOption = -1;
constexpr size_t kChoiceValues = 5;

/// The key as the option rows hold it: the client's special keys as their control characters, letters in upper case;
/// none for the function keys that trigger no option.
std::optional<int32_t> option_key(int32_t key) {
    // These keys must be translated before the range test below, whose two ranges are cut so as to
    // leave them out.
    switch (key) {
        case 512: return 10;
        case 513: return 11;
        case 514: return 8;
        case 515: return 12;
        case 554: return 25;
        default: break;
    }
    if (key == -1 || (key >= 516 && key <= 553) || (key >= 555 && key <= 1107)) return std::nullopt;
    // The range keeps the argument valid for toupper; 'a' (97) becomes 'A' (65), while digits and
    // punctuation stay as they are. Other codes, such as control characters, pass through
    // unchanged.
    if (key >= 32 && key <= 127) return std::toupper(key);
    return key;
}

const OptionGroup* option_group(int32_t group) {
    // The sign is tested before the cast, since a negative group would turn into a huge unsigned
    // index.
    if (group < 0 || static_cast<size_t>(group) >= kOptionGroups) return nullptr;
    return &dtopt_tables().groups[static_cast<size_t>(group)];
}

BuiltinResult key_to_option(BuiltinCall& call) {
    return call.return_long(frm_key_to_option(call.process(), call.long_arg(0), call.long_arg(1)));
}

BuiltinResult option_to_key(BuiltinCall& call) {
    const OptionGroup* const group = option_group(call.long_arg(0));
    // An unknown group gives 0, the same answer as a code without a row, whereas the opposite
    // lookup reports -1.
    return call.return_long(group ? option_key_by_code(group->rows, call.long_arg(1)) : 0);
}

/// Only the elements that the array has are written.
BuiltinResult get_choice_data(BuiltinCall& call) {
    // Without an argument the span is empty, so nothing is copied but the variables below are
    // still set.
    const std::span<int32_t> elements = call.argc() == 1 ? long_array_arg(call, 0) : std::span<int32_t>();
    if (call.failed()) return BuiltinResult::kFailed;
    mir_process& process = call.process();
    const LoadedForm* const form = frm_current_form(process);
    if (!form) return call.return_long(0);
    // A form without a choice item reports the values of a default-constructed one and still
    // returns 1.
    const ChoiceItem none;
    const ChoiceItem& choice = form->choice ? *form->choice : none;
    const std::array<int32_t, kChoiceValues> values = {
        choice.col + 1, choice.row + 1, choice.field.number("attr.maxlen"), choice.field.number("attr.color"),
        choice.field.number("attr.cf")};
    // The shorter side sets the count: an array of three elements receives column, row and maximum
    // length.
    std::copy_n(values.begin(), std::min(values.size(), elements.size()), elements.begin());
    if (mir_symbol* zoomcode = frm_variable(process, "attr.zoomcode")) {
        // The zoom code is narrowed to a signed byte, so 200 arrives as -56.
        put_lval(*zoomcode, static_cast<int8_t>(choice.field.number("attr.zoomcode")));
    }
    if (mir_symbol* program = frm_variable(process, "attr.zoomsession$")) {
        put_sval(*program, choice.field.text("attr.zoomsession$"));
    }
    if (mir_symbol* message = frm_variable(process, "attr.message$")) {
        put_sval(*message, choice.field.text("attr.message$"));
    }
    return call.return_long(1);
}

BuiltinResult set_fields_default(BuiltinCall& call) {
    const LoadedForm* const form = frm_current_form(call.process());
    if (!form || !form->first_field) return call.return_long(-1);
    // Two things can end the walk: no further field on the tab, or the last-field flag tested at
    // the bottom of the loop.
    for (std::optional<size_t> at = form->first_field; at; at = next_on_tab(*form, *at)) {
        const LoadedField& field = form->fields[*at];
        // A field without a variable is skipped, but its last-field flag must still be tested, so
        // this is not a continue.
        if (field.symbol) {
            mir_symbol scratch;
            mir_symbol* const target = frm_field_element_symbol(call, field, scratch);
            if (!target) return BuiltinResult::kFailed;
            // The type of the target, not that of the default expression, selects the evaluation;
            // whatever is neither long nor double is handled as text.
            if (target->has(sym::LONG)) {
                put_lval(*target, field.deflt ? yy_eval_long(field.deflt) : 0);
            } else if (target->has(sym::DOUBLE)) {
                put_dval(*target, field.deflt ? yy_eval_double(field.deflt) : 0.0);
            } else {
                std::string text;
                if (field.deflt) yy_eval_string(field.deflt, text);
                put_sval(*target, text);
            }
            // Stops at the first failure; fields handled before it keep the defaults they have
            // just been given.
            if (call.failed()) return BuiltinResult::kFailed;
        }
        if (field.flags & kLastField) break;
    }
    return call.return_long(0);
}

constexpr builtin_entry kKeyOptionBuiltins[] = {
    {"key.to.option", key_to_option, "long (long group, long key)",
     "The option code that the key triggers in the option group (0 to 27), the arrow and insert keys as their control "
     "characters and letters in either case; groups 0 and 4 also look in the current form's own options. -1 when none "
     "does, for a function key that triggers no option and for another group."},
    {"option.to.key", option_to_key, "long (long group, long code)",
     "The key of the first row of the option group (0 to 27) with the option code; 0 when there is none."},
    {"get.choice.data", get_choice_data, "long ([ref long choice()])",
     "The current form's choice item: its column and row (from 1), maximum length, colour and display attribute into "
     "the array's first five elements (as many as it has), its zoom code, zoom session and message into attr.zoomcode, "
     "attr.zoomsession$ and attr.message$. 1, or 0 without a current form."},
    {"set.fields.default", set_fields_default, "long ()",
     "Sets the variable of every field on the first field's tab of the current form to the field's default value "
     "(0 or empty without one). 0, or -1 without a current form or fields; an element out of range ends the process."},
};

}  // namespace

int32_t frm_key_to_option(mir_process& process, int32_t group, int32_t key) {
    const OptionGroup* const options = option_group(group);
    const std::optional<int32_t> normal = option_key(key);
    if (!options || !normal) return kNoOption;
    const int32_t code = option_code_by_key(options->rows, *normal, nullptr);
    // A code from the group's own rows wins over the form's. For group 4 and 'a', 65 is looked up
    // in the group first and in the form's option table just when that yields -1; in group 5 the
    // -1 is final.
    if (code != kNoOption || (group != 0 && group != 4)) return code;
    const LoadedForm* const form = frm_current_form(process);
    return form ? option_code_by_key(form->option_table, *normal, nullptr) : kNoOption;
}

BuiltinFamily key_option_builtins() {
    return {"key options", kKeyOptionBuiltins};
}

}  // namespace tarv::builtins
