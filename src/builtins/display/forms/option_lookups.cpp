/*
 * Lets a program read option rows and status texts. Both row lookups take their own copy of the
 * group's rows from group_rows, choose one by its number from 1 with row_of, and write its parts
 * into the reference arguments. A missing group or row is answered with -1 before an argument is
 * written. The status text comes straight from option_label.
 */
#include "builtins/display/forms/option_lookups.h"

#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/option_tables.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kFormGroup = 100;

/// The rows of a group: a process-wide one, or the current form's own as group 100. None for any other group, and
/// for group 100 without a current form.
std::optional<std::vector<OptionRow>> group_rows(BuiltinCall& call, int32_t group) {
    // The range test comes before the cast, so a negative group cannot turn into a large index.
    // The rows are copied out of the shared tables.
    if (group >= 0 && group < static_cast<int32_t>(kOptionGroups))
        return dtopt_tables().groups[static_cast<size_t>(group)].rows;
    if (group != kFormGroup) return std::nullopt;
    const LoadedForm* form = frm_current_form(call.process());
    if (!form) return std::nullopt;
    // The form's packed text is decoded again at each call, so the rows follow its present
    // content.
    return gen_field_line(form->option_text);
}

/// The row numbered from 1, or none.
const OptionRow* row_of(const std::vector<OptionRow>& rows, int32_t number) {
    // Number 1 gives rows[0]; 0 and size + 1 give null. The pointer leads into the vector and is
    // valid as long as the caller keeps that vector unchanged.
    return number >= 1 && number <= static_cast<int32_t>(rows.size()) ? &rows[static_cast<size_t>(number - 1)]
                                                                      : nullptr;
}

BuiltinResult option_info(BuiltinCall& call) {
    const std::optional<std::vector<OptionRow>> rows = group_rows(call, call.long_arg(0));
    if (!rows) return call.return_long(-1);
    const int32_t number = call.long_arg(1);
    // Row 0 has to be handled before row_of, which would refuse it. Argument 4 receives a string
    // here but a number for a real row, which is why the entry declares it as ref void.
    if (number == 0) {
        call.put_string(4, "");
        return call.return_long(static_cast<int32_t>(rows->size()));
    }
    const OptionRow* row = row_of(*rows, number);
    if (!row) return call.return_long(-1);
    call.put_long(2, row->code);
    call.put_long(3, row->first);
    call.put_long(4, row->second);
    call.put_string(5, row->label);
    call.put_string(6, row->text2);
    call.put_long(7, row->key);
    call.put_string(8, row->text3);
    // These three have no counterpart in OptionRow; setting them to 0 keeps older values of the
    // caller's variables from showing through.
    call.put_long(9, 0);
    call.put_long(10, 0);
    call.put_long(11, 0);
    return call.return_long(0);
}

BuiltinResult option_short(BuiltinCall& call) {
    const std::optional<std::vector<OptionRow>> rows = group_rows(call, call.long_arg(0));
    if (!rows) return call.return_long(-1);
    // The count comes from leaving the row out; a row number of 0 gives -1 here, unlike in
    // rdi.option.info.
    if (call.argc() == 1) return call.return_long(static_cast<int32_t>(rows->size()));
    const OptionRow* row = row_of(*rows, call.long_arg(1));
    if (!row) return call.return_long(-1);
    // Each argument is written if the call passed it: with three arguments the code is filled in,
    // and the first value and label are skipped.
    if (call.argc() > 2) call.put_long(2, row->code);
    if (call.argc() > 3) call.put_long(3, row->first);
    if (call.argc() > 4) call.put_string(4, row->label);
    return call.return_long(0);
}

BuiltinResult status_text(BuiltinCall& call) {
    return call.return_string(option_label(call.long_arg(0)));
}

constexpr builtin_entry kOptionLookupBuiltins[] = {
    {"rdi.option.info", option_info,
     "long (long group, long row, ref long code, ref long first, ref void second, ref string label(), ref string "
     "text2(), ref long key, ref string text3(), ref long reserved, ref long unused1, ref long unused2)",
     "rdi.option.info(group, row, ...) gives a row of an option group (0 to 27, or 100 for the current form's own): "
     "its code, two values, label, second text, key and third text; with row 0 the group's text word into the fifth "
     "argument and its row count as the answer. 0, or -1 for no such group or row."},
    {"rdi.option.short", option_short,
     "long (long group, [long row, ref long code, ref long first, ref string label()])",
     "The row count of an option group, or with a row number its code, first value and label as far as arguments are "
     "given; 0, or -1 for no such group or row."},
    {"get.status.text", status_text, "string (long number)",
     "The status text of the number, 1 to 50, from the option file; empty for any other number."},
};

}  // namespace

BuiltinFamily option_lookup_builtins() {
    return {"option lookups", kOptionLookupBuiltins};
}

}  // namespace tarv::builtins
