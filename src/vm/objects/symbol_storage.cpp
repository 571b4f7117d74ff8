/*
 * Makes variables from an object's declarations and gives them storage. A declaration yields flags
 * and dimensions, which give_shape puts into a new symbol; alloc_symbols later measures a batch of
 * symbols, takes one block and deals it out. Common variables go another way: they are found by
 * name in the process, so that later declarations join the first. Records and blocks come from the
 * pool of the current process, so the right process must be current before symbols are made or
 * given storage.
 */
#include "vm/objects/symbol_storage.h"

#include "text/locale.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/machine.h"
#include "vm/objects/reader.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

// The record is built in place in pool memory, so it must not be deleted on its own.
template <class Record>
Record* make_record() {
    return new (current_process()->mir_alloc(sizeof(Record), PoolColour::kProgramVariables)) Record();
}

/// A size that is too large becomes one that nothing accepts.
int32_t checked_size(int64_t size) {
    // 2147483647 passes unchanged and 2147483648 becomes -1, which give_shape refuses as the
    // length of a string.
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

/// A common variable that has no name cannot be found again, and so is an ordinary one.
bool is_common(const mir_symbol& symbol) {
    return symbol.has(sym::COMMON) && *symbol.name;
}

/// An array without elements stays without storage, so that it cannot be taken for its first element.
bool needs_storage(const mir_symbol& symbol) {
    // A single long or double fails the tests below as well: give_shape has already let it use its
    // own value.
    if (symbol.has(sym::DD_NAME | sym::BASED) || is_common(symbol)) return false;
    return symbol.has(sym::ARRAY) ? mir_symbol_size(symbol) > 0 : symbol.has(sym::STRING);
}

/// The parts of a batch's block, in an order that keeps each aligned.
struct Areas {
    size_t doubles = 0;
    size_t longs = 0;
    size_t strings = 0;

    // The string flag is tested first, so arrays of strings land among the strings; what is
    // neither string nor long counts as a double. alloc_symbols uses this once to add up sizes and
    // once to move offsets.
    size_t& of(const mir_symbol& symbol) {
        return symbol.has(sym::STRING) ? strings : symbol.has(sym::LONG) ? longs : doubles;
    }
    size_t total() const { return doubles + longs + strings; }
};

void trace_batch(std::span<mir_symbol* const> symbols, const char* batch, const Areas& sizes) {
    size_t dimensions = 0;
    for (const mir_symbol* symbol : symbols)
        dimensions += symbol->has(sym::ARRAY) ? symbol->dims * sizeof(Dimension) : 0;
    // Dimension tables and the list of symbol pointers are added to the total for information
    // only; they are not part of the block.
    trace_print("\talloc_symbols for '%s': %zu symbols (total %zu bytes)\n", batch, symbols.size(),
                sizes.total() + dimensions + symbols.size_bytes());
    if (trace_level() < 1) return;
    const std::pair<const char*, size_t> areas[] = {
        {"double", sizes.doubles}, {"long", sizes.longs}, {"string", sizes.strings}, {"dimensie", dimensions}};
    for (const auto& [name, size] : areas) {
        if (size > 0) trace_print("\t\tSize %-8s arrays %zu bytes\n", name, size);
    }
}

/// `storage` is zero-filled.
void give_storage(mir_symbol& symbol, char* storage, bool blank) {
    const mir_process& process = *current_process();
    symbol.contents = storage;
    symbol.after = storage + mir_symbol_size(symbol);
    // What the root process holds is marked as never freed; other storage carries the id of the
    // pool that it came from.
    symbol.malloc_id = &process == machine().root.get() ? kNeverFreed : process.pool.id();
    if (!symbol.has(sym::STRING)) return;
    // The headers must be in place before the string is filled. Without the fill the string keeps
    // its zero bytes, and so is empty.
    mlsym_init_headers(symbol);
    if (blank) mlsym_fill(symbol, ' ');
}

void link_common_symbol(mir_symbol& symbol) {
    mir_process& process = *current_process();
    if (const auto found = process.commons.find(symbol.name); found != process.commons.end()) {
        const mir_symbol* const common = found->second;
        // Only the flags are compared. A string of 20 declared after a common one of 10 with equal
        // flags takes over the whole record, length 10 included. With different flags the symbol
        // is left as it was, without storage.
        if (common->flags == symbol.flags) {
            symbol = *common;
        } else {
            mir_fatal("Common %s different types:\n(%s expected: %s)\n", symbol.name,
                      mir_symbol_flag_names(symbol.flags).c_str(), mir_symbol_flag_names(common->flags).c_str());
        }
        return;
    }
    if (const size_t size = mir_symbol_size(symbol); symbol.has(sym::STRING | sym::ARRAY) && size > 0) {
        give_storage(symbol, static_cast<char*>(process.mir_alloc(size, PoolColour::kProgramVariables)), true);
    }
    // The process keeps a record of its own under the name, made after the storage was given, so
    // that later declarations copy its address too.
    mir_symbol* const common = make_record<mir_symbol>();
    *common = symbol;
    process.commons.emplace(common->name, common);
}

}  // namespace

// The default argument is evaluated at the call, so the trace shows the caller's place and not
// this one.
mir_symbol& new_symbol(std::source_location where) {
    mir_symbol* const symbol = make_record<mir_symbol>();
    if (tracing(dbg::kSymbolLoading, 3)) {
        trace_print("\t\tnew_symbol: %p in %s at %d\n", symbol, where.file_name(), where.line());
    }
    return *symbol;
}

// The multibyte flag survives only on a string and only outside a Latin-1 locale; elsewhere the
// string is handled as a plain one.
uint32_t flags_of_declaration(const object::Symbol& declaration) {
    const uint32_t flags = oic_convert_flags(declaration.flags);
    return (flags & sym::TSS_STRING) && (is_latin1_locale() || !(flags & sym::STRING)) ? flags & ~sym::TSS_STRING
                                                                                       : flags;
}

std::vector<int32_t> dimensions_of_declaration(const object::Symbol& declaration) {
    std::vector<int32_t> counts;
    for (const uint32_t size : declaration.sizes) counts.push_back(checked_size(size));
    const uint32_t flags = flags_of_declaration(declaration);
    if (!(flags & sym::STRING) || counts.empty()) return counts;
    if (flags & sym::TSS_STRING) {
        // The product is formed in 64 bits, so a large length reaches checked_size unwrapped. This
        // must happen while the length is still in front.
        counts.front() =
            checked_size(int64_t{declaration.sizes.front()} * current_locale().internal_factor + ml_length(0));
    }
    // Declarations put the string length first, the machine wants it last: {10, 3, 4} becomes {3,
    // 4, 10}. A single string has one count and does not change.
    std::ranges::rotate(counts, counts.begin() + 1);
    return counts;
}

bool give_shape(mir_symbol& symbol, std::span<const int32_t> counts) {
    // Arrays come first because an array of strings has both flags and needs a dimension table
    // rather than a single length.
    if (symbol.has(sym::ARRAY)) {
        symbol.dimensions = make_record<DimensionTable>();
        return build_dimension_table(symbol, counts);
    }
    if (!symbol.has(sym::STRING)) {
        symbol.use_own_value();
        return true;
    }
    if (counts.empty() || counts.front() < 0) return false;
    symbol.dims = 1;
    symbol.length = counts.front();
    return true;
}

mir_symbol* read_symbol_from_core(const object::Symbol& declaration) {
    const uint32_t flags = flags_of_declaration(declaration);
    if (flags & sym::EXT_SYM) {
        mir_fatal("read_symbol_from_core: Extended Symbol with %zu bytes not supported (%.111s)\n",
                  declaration.extension.size() + 1, declaration.extension.c_str());
        return nullptr;
    }
    mir_symbol& symbol = new_symbol();
    symbol.flags = flags;
    // The name is not copied: the symbol points into the declaration, which must therefore outlive
    // it.
    symbol.name = declaration.name.c_str();
    // The flags must be set by now, since give_shape chooses its case by them.
    if (give_shape(symbol, dimensions_of_declaration(declaration))) return &symbol;
    mir_fatal("Illegal value for size argument (%d) for sym '%s'", -1, symbol.name);
    return nullptr;
}

void alloc_symbols(std::span<mir_symbol* const> symbols, const char* batch) {
    Areas sizes;
    for (mir_symbol* symbol : symbols) {
        // Common symbols get their storage here, and needs_storage then passes over them, so they
        // take no room in the block.
        if (is_common(*symbol)) link_common_symbol(*symbol);
        if (needs_storage(*symbol)) sizes.of(*symbol) += mir_symbol_size(*symbol);
    }
    if (debug_on(dbg::kSymbolLoading)) trace_batch(symbols, batch, sizes);

    char* const block = static_cast<char*>(current_process()->mir_alloc(sizes.total(), PoolColour::kProgramVariables));
    // Each area starts where the one before ends: 16 bytes of doubles, 12 of longs and 5 of
    // strings give the offsets 0, 16 and 28 in a block of 33.
    Areas offsets{0, sizes.doubles, sizes.doubles + sizes.longs};
    for (mir_symbol* symbol : symbols) {
        // Must give the same answer as in the first loop, or the offsets would no longer fit the
        // sizes that the block was made for.
        if (needs_storage(*symbol)) {
            size_t& offset = offsets.of(*symbol);
            // Fixed strings and arrays of strings start out blank, other strings empty, and
            // numbers in arrays as zero.
            give_storage(*symbol, block + offset, symbol->has(sym::FIXED | sym::ARRAY));
            offset += mir_symbol_size(*symbol);
        }
        if (tracing(dbg::kSymbolLoading, 1)) {
            mir_print_symbol(*symbol, symbol->has(sym::DD_NAME) ? "allocated (DD_NAME)" : "allocated");
        }
    }
}

void mir_print_symbol(const mir_symbol& symbol, const char* text, std::source_location where) {
    // Symbols without a name are traced from level 2 on.
    if (!*symbol.name && trace_level() < 2) return;
    trace_print("\t\t\tsymbol %s (%p) %s flags '%s' size %zu in %s at line %d\n", text, &symbol,
                *symbol.name ? symbol.name : "[static/local]", mir_symbol_flag_names(symbol.flags).c_str(),
                mir_symbol_size(symbol), where.file_name(), where.line());
}

}  // namespace tarv
