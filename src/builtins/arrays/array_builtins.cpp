#include "builtins/arrays/array_builtins.h"

#include <algorithm>

#include "builtins/arrays/packing.h"
#include "builtins/memory/shapes.h"
#include "vm/debug_flags.h"
#include "vm/objects/symbol_storage.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

/// The results of create.new.symbol.
enum Creation : int32_t {
    kCreated = 0,
    kWrongArguments = -2,
    kUnknownType = -3,
    kNameTaken = -4,
    kNoMemory = -5,
    kEmptyName = -6,
    kNameTooLong = -7,
};

/// 0 for an unknown type. The codes are those of the dictionary's columns, and two modifiers.
uint32_t flags_of_type(int32_t code) {
    enum { kLong = 3, kDouble = 5, kString = 6, kMultibyteString = 14, kRaw = 15, kBlob = 18 };
    constexpr int32_t kTypeMask = 0xFF;
    constexpr int32_t kBased = 0x100;
    constexpr int32_t kFixed = 0x200;

    const uint32_t modifiers = (code & kBased ? sym::BASED : 0) | (code & kFixed ? sym::FIXED : 0);
    switch (code & kTypeMask) {
        case kLong: return sym::LONG | modifiers;
        case kDouble: return sym::DOUBLE | modifiers;
        case kString:
        case kRaw:
        case kBlob: return sym::STRING | modifiers;
        case kMultibyteString: return sym::STRING | sym::TSS_STRING | modifiers;
        default: return 0;
    }
}

void add_global(mir_process& process, std::string_view name, uint32_t flags, std::span<const int32_t> counts) {
    mir_symbol* const symbol = &new_symbol();
    symbol->flags = flags;
    char* const own_name = static_cast<char*>(process.mir_alloc(name.size() + 1, PoolColour::kProgramVariables));
    name.copy(own_name, name.size());
    symbol->name = own_name;
    give_shape(*symbol, counts);
    alloc_symbols({&symbol, 1}, "dynamic");
    process.globals.add(symbol->name, symbol);
    if (tracing(dbg::kSymbolLoading, 2)) mir_print_symbol(*symbol, "dynamic");
}

Creation create_variable(BuiltinCall& call) {
    constexpr int kFirstSize = 2;
    constexpr size_t kMaxName = 255;
    const int sizes = call.argc() - kFirstSize;
    if (sizes > kMaxDimensions || !call.arg(0).has(sym::STRING)) return kWrongArguments;

    const std::string name = call.stripped_arg(0);
    if (name.empty()) return kEmptyName;
    if (name.size() > kMaxName) return kNameTooLong;
    if (call.process().find_global(name)) return kNameTaken;

    uint32_t flags = flags_of_type(call.long_arg(1));
    if (flags == 0) return kUnknownType;
    const bool is_string = (flags & sym::STRING) != 0;
    if (sizes > is_string) flags |= is_string ? sym::ARRAY | sym::FIXED : sym::ARRAY;

    const Shape shape = shape_arguments(call, kFirstSize, flags);
    if (shape.size < 1 || (is_string && sizes == 0)) return kWrongArguments;
    if (shape.size > kMaxValueSize) return kNoMemory;
    add_global(call.process(), name, flags, shape.counts);
    return kCreated;
}

BuiltinResult create_new_symbol(BuiltinCall& call) {
    return call.return_long(create_variable(call));
}

BuiltinResult array_info(BuiltinCall& call) {
    const mir_symbol& array = call.arg(0);
    std::vector<int32_t> counts = symbol_dimensions(array);
    call.put_long(1, static_cast<int32_t>(counts.size()));
    if (!require_storage(call.arg(2), "array.info")) return BuiltinResult::kFailed;
    const std::span<int32_t> sizes = call.longs_arg(2);
    if (sizes.size() < counts.size()) {
        return call.fail("array.info() variable '%s' must be a 1-dimensional long array of at least size 4",
                         call.arg(2).name);
    }

    std::fill_n(sizes.begin(), std::min<size_t>(sizes.size(), kMaxDimensions), 0);
    if (!array.contents) return call.return_nothing();
    if (array.has(sym::STRING)) {
        counts.pop_back();
        counts.insert(counts.begin(), static_cast<int32_t>(mir_symbol_length(array)));
    }
    std::ranges::copy(counts, sizes.begin());
    return call.return_nothing();
}

constexpr builtin_entry kArrayBuiltins[] = {
    {"create.new.symbol", create_new_symbol, "[long] (const string name(), long type, ...)",
     "create.new.symbol(name, type, [size, ...]) makes a dynamic variable of the type and dimensions; 0, or a negative "
     "code."},
    {"array.info", array_info, "void (void array, ref long count, ref long sizes())",
     "Puts the array's number of dimensions and their sizes into the variables."},
    {"array.to.string", array_to_string,
     "[long] (void array, ref string buffer(), long flags, void rowend, void separator, void marker)",
     "array.to.string(array, buffer, flags, row.end, separator, marker) writes a two-dimensional string array as "
     "separated text into the buffer; the bytes written, or -1."},
    {"many.to.string", many_to_string, "[long] (ref string buffer(), const string format(), long records, ...)",
     "many.to.string(buffer, format, records, array, ...) packs records into the buffer, one element of the next "
     "array for each letter of the format: B 1 byte, I 2 and L 4 bytes of a long, most significant first; D 8 and F "
     "4 bytes of a double in the machine's order; S and M a string without its trailing blanks, and a NUL. The rest "
     "of the buffer is cleared. The bytes written; -1 with a fatal error when the arrays do not match the letters in "
     "number or type, or the buffer is too small."},
};

}  // namespace

BuiltinFamily array_builtins() {
    return {"arrays", kArrayBuiltins};
}

}  // namespace tarv::builtins
