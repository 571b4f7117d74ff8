#include "builtins/formatting/formatting_builtins.h"

#include <algorithm>

#include "builtins/formatting/sprintf.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMaxArguments = 255;
/// A text that is no longer than this is built without the heap.
constexpr size_t kUsualLength = 1024;

/// Formats the values of `count` consecutive entries of the stack.
BuiltinResult return_formatted(BuiltinCall& call, int32_t first_entry, int32_t count) {
    const mir_symbol* values[kMaxArguments];
    const std::span used(values, std::clamp(count, 0, kMaxArguments));
    for (int32_t entry = first_entry; const mir_symbol*& value : used)
        value = &call.process().cpu.stack.symbol(entry++);

    char room[2 * kUsualLength];
    std::pmr::monotonic_buffer_resource memory(room, sizeof room);
    FormattedText text(&memory);
    text.reserve(kUsualLength);
    mir_sprintf(text, call.string_arg(0), used);
    return call.return_string(text, call.is_multibyte_arg(0));
}

BuiltinResult format_values(BuiltinCall& call) {
    const int32_t count = call.argc() - 1;
    return return_formatted(call, call.process().cpu.stack.top() - count + 1, count);
}

BuiltinResult format_callers_values(BuiltinCall& call) {
    const CallFrame& caller = call.process().cpu.frames.back();
    const int32_t first = call.long_arg(1);
    const int32_t count = first >= 1 && first <= caller.argc ? caller.argc - first + 1 : 0;
    return return_formatted(call, caller.entry_top - count + 1, count);
}

constexpr builtin_entry kFormattingBuiltins[] = {
    {"sprintf$", format_values, "string (const string format(), ...)"},
    {"vsprintf$", format_callers_values, "string (const string format(), long first)"},
};

}  // namespace

BuiltinFamily formatting_builtins() {
    return {"formatting", kFormattingBuiltins};
}

}  // namespace tarv::builtins
