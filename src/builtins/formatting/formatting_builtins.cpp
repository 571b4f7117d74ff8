#include "builtins/formatting/formatting_builtins.h"

#include <algorithm>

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
};

}  // namespace

BuiltinFamily formatting_builtins() {
    return {"formatting", kFormattingBuiltins};
}

}  // namespace tarv::builtins
