/*
 * Allocates, frees, copies, fills, compares and measures the storage of variables for a running
 * program. Allocation, freeing, copying, filling and comparing only read the arguments here and
 * pass the work to the shape, based and raw storage helpers. The remaining handlers act on the
 * symbol itself, changing its flags or pointers but not the bytes it points to.
 */
#include "builtins/memory/memory_builtins.h"

#include <algorithm>

#include "builtins/memory/based_storage.h"
#include "builtins/memory/raw_storage.h"
#include "builtins/memory/shapes.h"
#include "vm/fast/fast_loop.h"

namespace tarv::builtins {
namespace {

BuiltinResult allocate(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    // Each dimension needs exactly one size after the variable, so two dimensions mean a call with
    // three arguments.
    if (!variable.has(sym::BASED) || call.argc() != variable.dims + 1) {
        return call.fail("Program error in alloc memory sym '%s'", variable.name);
    }
    const Shape shape = shape_arguments(call, 1, variable.flags);
    // Both size checks come before allocate_based, so a refused size leaves the variable with the
    // storage it had.
    if (shape.size < 1) {
        return call.fail("Illegal value for size argument (%d) for sym '%s'", shape.size, variable.name);
    }
    // A product that overflows arrives as INT32_MAX and not as a small wrapped number, so this
    // test still sees it as too large.
    if (shape.size > kMaxValueSize) return call.fail("Out of memory");
    return call.return_long(allocate_based(call.process(), variable, shape.counts) ? 0 : -1);
}

BuiltinResult free_memory(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    // A variable that is not BASED is passed over without an error.
    if (variable.has(sym::BASED)) free_based(call.process(), variable);
    return call.return_nothing();
}

Limit limit_arg(BuiltinCall& call) {
    // A missing count must stay distinct from a count of 0: the first means no limit, the second
    // that nothing is written.
    return call.has_arg(2) ? Limit(call.long_arg(2)) : std::nullopt;
}

// Copying and filling share this handler, as both take two symbols and a limit and answer with
// success or failure.
template <bool (*Write)(mir_symbol&, mir_symbol&, Limit)>
BuiltinResult write_storage(BuiltinCall& call) {
    return call.return_long(Write(call.arg(0), call.arg(1), limit_arg(call)) ? 0 : -1);
}

BuiltinResult compare(BuiltinCall& call) {
    return call.return_long(compare_storage(call.arg(0), call.arg(1), limit_arg(call)));
}

BuiltinResult size_in_bytes(BuiltinCall& call) {
    const mir_symbol& variable = call.arg(0);
    // Only a BASED variable may lack storage by its declaration; another keeps its declared size.
    const bool unallocated = variable.has(sym::BASED) && !variable.contents;
    return call.return_long(unallocated ? 0 : static_cast<int32_t>(mir_symbol_size(variable)));
}

BuiltinResult make_not_fixed(BuiltinCall& call) {
    // Other types are ignored silently.
    if (call.arg(0).has(sym::STRING)) call.arg(0).flags |= sym::NOT_FIXED;
    return call.return_nothing();
}

BuiltinResult nullify(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    // Traces read a number of its own at its value's address, where it stays: from now on they must see that the
    // variable has no storage, as the reference loop does.
    if (variable.has_own_value()) forget_traces(call.process());
    // The end is cleared too. A place that base.next remembered for this variable then no longer
    // matches, so base.next cannot bring the old storage back.
    variable.contents = variable.after = nullptr;
    return call.return_nothing();
}

constexpr builtin_entry kMemoryBuiltins[] = {
    {"alloc.mem", allocate, "[long] (ref void variable, ...)",
     "alloc.mem(variable, size, ...) gives a BASED variable storage of the sizes (one for each dimension), replacing "
     "what it had; 0, or -1 or the bad size."},
    {"free.mem", free_memory, "void (ref void variable)", "Frees the storage of a BASED variable."},
    {"copy.mem", write_storage<copy_storage>, "[long] (ref void destination, void source, [long count])",
     "copy.mem(destination, source, [count]) copies the source's storage into the destination (count bytes, or "
     "elements of a long or double array); 0, or -1."},
    {"set.mem", write_storage<fill_storage>, "[long] (ref void destination, void value, [long count])",
     "set.mem(destination, value, [count]) fills the destination's storage with the value (at most count times); 0, or "
     "-1."},
    {"cmp.mem", compare, "long (void first, void second, [long count])",
     "cmp.mem(first, second, [count]) compares the storage of the two: below, equal to or above 0 as memcmp for bytes, "
     "0 or 1 for single values."},
    {"array.get.size.in.bytes", size_in_bytes, "long (void variable)",
     "The size of the variable's data, in bytes; 0 for a BASED variable without storage."},
    {"not.fixed", make_not_fixed, "void (ref string variable())",
     "Marks the string variable as not fixed: reads into it are not padded."},
    {"nullify.symbol", nullify, "void (ref void variable)",
     "Makes the variable point nowhere, without freeing its storage. A plain long or double keeps its number, which "
     "built-ins still read and write."},
};

}  // namespace

BuiltinFamily memory_builtins() {
    return {"memory", kMemoryBuiltins};
}

}  // namespace tarv::builtins
