#include "builtins/memory/memory_builtins.h"

#include <algorithm>

#include "builtins/memory/based_storage.h"
#include "builtins/memory/raw_storage.h"
#include "builtins/memory/shapes.h"

namespace tarv::builtins {
namespace {

bool can_be_without_storage(const mir_symbol& variable) {
    return variable.has(sym::STRING | sym::ARRAY | sym::POINTER);
}

BuiltinResult allocate(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    if (!variable.has(sym::BASED) || variable.dims < 1 || call.argc() != variable.dims + 1) {
        return call.fail("Program error in alloc memory sym '%s'", variable.name);
    }
    const Shape shape = shape_arguments(call, 1, variable.flags);
    if (shape.size < 1) {
        return call.fail("Illegal value for size argument (%d) for sym '%s'", shape.size, variable.name);
    }
    if (shape.size > kMaxValueSize) return call.fail("Out of memory");
    return call.return_long(allocate_based(call.process(), variable, shape.counts) ? 0 : -1);
}

BuiltinResult free_memory(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    if (variable.has(sym::BASED) && can_be_without_storage(variable)) free_based(call.process(), variable);
    return call.return_nothing();
}

Limit limit_arg(BuiltinCall& call) {
    return call.has_arg(2) ? Limit(call.long_arg(2)) : std::nullopt;
}

template <bool (*Write)(mir_symbol&, mir_symbol&, Limit)>
BuiltinResult write_storage(BuiltinCall& call) {
    return call.return_long(Write(call.arg(0), call.arg(1), limit_arg(call)) ? 0 : -1);
}

BuiltinResult compare(BuiltinCall& call) {
    return call.return_long(compare_storage(call.arg(0), call.arg(1), limit_arg(call)));
}

BuiltinResult size_in_bytes(BuiltinCall& call) {
    const mir_symbol& variable = call.arg(0);
    return call.return_long(variable.contents ? static_cast<int32_t>(mir_symbol_size(variable)) : 0);
}

BuiltinResult make_not_fixed(BuiltinCall& call) {
    if (call.arg(0).has(sym::STRING)) call.arg(0).flags |= sym::NOT_FIXED;
    return call.return_nothing();
}

BuiltinResult nullify(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    if (can_be_without_storage(variable)) variable.contents = variable.after = nullptr;
    return call.return_nothing();
}

constexpr builtin_entry kMemoryBuiltins[] = {
    {"alloc.mem", allocate, "[long] (ref void variable, ...)"},
    {"free.mem", free_memory, "void (ref void variable)"},
    {"copy.mem", write_storage<copy_storage>, "[long] (ref void destination, void source, [long count])"},
    {"set.mem", write_storage<fill_storage>, "[long] (ref void destination, void value, [long count])"},
    {"cmp.mem", compare, "long (void first, void second, [long count])"},
    {"array.get.size.in.bytes", size_in_bytes, "long (void variable)"},
    {"not.fixed", make_not_fixed, "void (ref string variable())"},
    {"nullify.symbol", nullify, "void (ref void variable)"},
};

}  // namespace

BuiltinFamily memory_builtins() {
    return {"memory", kMemoryBuiltins};
}

}  // namespace tarv::builtins
