#include "builtins/formatting/formatting_builtins.h"

#include <algorithm>

#include "env/formats/edit_masks.h"
#include "env/formats/formats.h"
#include "env/users/user_record.h"
#include "util/strings.h"
#include "vm/objects/instance.h"

#include "builtins/formatting/sprintf.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMaxArguments = 255;
constexpr size_t kLongestFormat = 1023;
constexpr size_t kLongestPassedFormat = 511;
/// A text that is no longer than this is built without the heap.
constexpr size_t kUsualLength = 1024;

/// A format that lies in neither the object's constants nor the string stack is copied before it is used, and the
/// copy holds at most `longest` bytes and ends at the first NUL.
std::string_view format_to_use(BuiltinCall& call, std::string_view format, size_t longest) {
    const mir_process& process = call.process();
    const std::string_view constants = process.cpu.instance->object->file.strings.bytes();
    const bool is_constant = !format.empty() && format.data() >= constants.data() &&
                             format.data() + format.size() <= constants.data() + constants.size();
    if (is_constant || process.cpu.strings.holds(format)) return format;
    return up_to_nul(format.substr(0, longest));
}

/// Formats the values of `count` consecutive entries of the stack.
BuiltinResult return_formatted(BuiltinCall& call, size_t longest_format, int32_t first_entry, int32_t count) {
    const mir_symbol* values[kMaxArguments];
    const std::span used(values, std::clamp(count, 0, kMaxArguments));
    for (int32_t entry = first_entry; const mir_symbol*& value : used)
        value = &call.process().cpu.stack.symbol(entry++);

    char room[2 * kUsualLength];
    std::pmr::monotonic_buffer_resource memory(room, sizeof room);
    FormattedText text(&memory);
    text.reserve(kUsualLength);
    mir_sprintf(text, format_to_use(call, call.string_arg(0), longest_format), used);
    return call.return_string(text, call.is_multibyte_arg(0));
}

BuiltinResult format_values(BuiltinCall& call) {
    const int32_t count = call.argc() - 1;
    return return_formatted(call, kLongestFormat, call.process().cpu.stack.top() - count + 1, count);
}

BuiltinResult format_callers_values(BuiltinCall& call) {
    const CallFrame& caller = call.process().cpu.frames.back();
    const int32_t first = call.long_arg(1);
    const int32_t count = first >= 1 && first <= caller.argc ? caller.argc - first + 1 : 0;
    return return_formatted(call, kLongestPassedFormat, caller.entry_top - count + 1, count);
}

BuiltinResult first_day_of_week(BuiltinCall& call) {
    return call.return_long(user_record().first_dow - '0');
}

/// A %D format names a date-format code of up to three characters, and after a ',' its language; the user's
/// language otherwise.
BuiltinResult date_input_format(BuiltinCall& call) {
    constexpr size_t kCodeLength = 3;
    const std::string_view format = call.has_arg(0) ? call.string_arg(0) : std::string_view();
    if (!format.starts_with('%')) return call.return_string(format);
    const size_t d = format.find('D');
    if (d == format.npos) return call.return_string("");
    const std::string_view rest = format.substr(d + 1);
    const std::string_view code = rest.substr(0, std::min(rest.size(), kCodeLength));
    const std::string_view after = rest.substr(code.size());
    const char language = after.size() > 1 && after[0] == ',' ? after[1] : user_record().language;
    const std::string key = std::string(code) + language;
    const std::optional<std::string> input = get_format_entry(UDF_DATE, 0, key);
    if (call.has_arg(1)) call.put_string(1, get_format_entry(UDF_DATE, 1, key).value_or(""));
    return call.return_string(input.value_or(""));
}

BuiltinResult format_digits(BuiltinCall& call) {
    // A plain mask is counted without the white space around it, so that a sign before a tab is still its last.
    const std::string_view format = call.string_arg(0);
    const std::optional<std::string> mask = format.starts_with('%') ? format_mask(format, call.process().company)
                                                                    : std::optional<std::string>(trim(format));
    const MaskDigits digits = al_mask_digits(mask.value_or(""));
    if (digits.total() == 0) return call.return_long(-1);
    call.put_long(1, digits.before);
    call.put_long(2, digits.after);
    if (call.has_arg(3)) call.put_string(3, *mask);
    return call.return_long(0);
}

constexpr builtin_entry kFormattingBuiltins[] = {
    {"sprintf$", format_values, "string (const string format(), ...)",
     "The values formatted as the format says: %d, %f, %e, %g, %o, %x, %s as in C (flags -, + and 0, width, precision, "
     "* and argument indexes N$), %t and %T a day number as YYMMDD or YY:MM:DD, %D(pattern) a day number by a date "
     "pattern of %d, %m, %y, %Y, %j, %e, %w, %W, %a, %A, %h and %H (or a three-character date-format code instead of "
     "the pattern), %u and %U a UTC time's local date and time, %@mask@ a number through an edit mask, %A an amount in "
     "a currency. A missing argument or mixed index modes end the text with a message."},
    {"vsprintf$", format_callers_values, "string (const string format(), long first)",
     "vsprintf$(format, first) formats as sprintf$ with the arguments of the calling 4GL function from its argument "
     "number first on, so that a function with a variable argument list can pass them on."},
    {"rdi.first.day.of.week", first_day_of_week, "long ()",
     "The user's first day of the week, from the resource 1st_dow: 1 by default."},
    {"rdi.date.input.format$", date_input_format, "string ([const string format(), ref string output()])",
     "rdi.date.input.format$(format, output) answers the input form of the date format %Dcode[,language] and puts "
     "its output form into output; a format without % is answered as it is, one without its entry as the empty "
     "text."},
    {"rdi.format.digits", format_digits,
     "long (const string format(), ref long before, ref long after, [ref string mask()])",
     "rdi.format.digits(format, before, after, mask) counts the digits before and after the point of the mask, "
     "%@mask@ or amount format %Acode[,currency], without a sign, and puts the mask into the fourth argument; 0, or "
     "-1 when the format has no digits."},
};

}  // namespace

BuiltinFamily formatting_builtins() {
    return {"formatting", kFormattingBuiltins};
}

}  // namespace tarv::builtins
