/*
 * Works out the size, storage and shape of a symbol from its flags and dimension table.
 * build_dimension_table writes the table that mir_symbol_size and symbol_dimensions read back,
 * while storage_from tells how many bytes can be reached. symbol_bytes takes the smaller of
 * declared size and storage, so a walk over its span does not pass the end of either.
 */
#include "vm/values/symbol.h"

#include <string_view>

namespace tarv {
namespace {

struct FlagName {
    uint32_t bit;
    std::string_view name;
};

// Names come out in the order of this table. TABLE and ALLOCATED are the same bit, so a table
// pointer prints as "LONG|TABLE|ALLOCATED".
constexpr FlagName kFlagNames[] = {
    {sym::BOOLEAN, "BOOLEAN"},
    {sym::LONG, "LONG"},
    {sym::DOUBLE, "DOUBLE"},
    {sym::STRING, "STRING"},
    {sym::POINTER, "POINTER"},
    {sym::ARRAY, "ARRAY"},
    {sym::EXT_SYM, "EXT_SYM"},
    {sym::FIXED, "FIXED"},
    {sym::DD_NAME, "DD_NAME"},
    {sym::FUNCTION, "FUNCTION"},
    {sym::EXTERN, "EXTERN"},
    {sym::BASED, "BASED"},
    {sym::COMMON, "COMMON"},
    {sym::COMBINED, "COMBINED"},
    {sym::TSS_STRING, "TSS_STRING"},
    {sym::TABLE, "TABLE"},
    {sym::EXPR, "EXPR"},
    {sym::NOT_FIXED, "NOT_FIXED"},
    {sym::ALLOCATED, "ALLOCATED"},
    {sym::STRIP_SYM, "STRIP_SYM"},
    {sym::DIRTY_SYM, "DIRTY_SYM"},
    {sym::GLOBALSCOPE, "GLOBALSCOPE"},
};

}  // namespace

std::string mir_symbol_flag_names(uint32_t flags) {
    std::string names;
    for (const FlagName& flag : kFlagNames) {
        if ((flags & flag.bit) == 0) continue;
        if (!names.empty()) names += '|';
        names += flag.name;
    }
    return names;
}

size_t mir_symbol_size(const mir_symbol& symbol) {
    if (!symbol.has(sym::ARRAY)) return element_size(symbol);
    if (!symbol.has(sym::STRING)) return element_size(symbol) * symbol.length;
    if (symbol.dims < 1) return 0;
    // The outermost stride is already in bytes: for 3 by 5 strings of 20 bytes it is 100, and 100
    // * 3 gives 300.
    const Dimension outermost = (*symbol.dimensions)[symbol.dims - 1];
    return static_cast<size_t>(outermost.stride) * outermost.count;
}

std::span<char> symbol_bytes(const mir_symbol& symbol) {
    const std::span<char> storage = storage_from(symbol);
    return storage.first(std::min(storage.size(), mir_symbol_size(symbol)));
}

std::span<char> storage_from(const mir_symbol& symbol) {
    if (!symbol.contents) return {};
    // The view of a multi-language value may lie in a language block, which `after` knows nothing of.
    const bool stands_alone =
        !symbol.has(sym::STRING | sym::ARRAY | sym::POINTER) || (symbol.has(sym::EXPR) && symbol.basic_version != 0);
    if (stands_alone) return {symbol.contents, element_size(symbol)};
    // An `after` that is null or lies before `contents` gives an empty span instead of a negative
    // size.
    return {symbol.contents, std::max(symbol.contents, symbol.after)};
}

std::vector<int32_t> symbol_dimensions(const mir_symbol& symbol) {
    if (!symbol.has(sym::ARRAY)) {
        return symbol.has(sym::STRING) ? std::vector{static_cast<int32_t>(symbol.length)} : std::vector<int32_t>{};
    }
    std::vector<int32_t> counts;
    for (int level = symbol.dims; level-- > 0;) counts.push_back((*symbol.dimensions)[level].count);
    return counts;
}

// Works on a local table, so that a refusal leaves the array as it was. On success the array's
// existing table is overwritten, and reference arguments that share it see the new shape.
bool build_dimension_table(mir_symbol& array, std::span<const int32_t> counts) {
    if (counts.empty() || counts.size() > kMaxDimensions) return false;
    const int64_t unit = array.has(sym::STRING) ? 1 : static_cast<int64_t>(element_size(array));
    DimensionTable table;
    int64_t stride = 1;
    for (size_t level = 0; level < counts.size(); ++level) {
        // The innermost count comes last, and strides grow from it: strings {3, 5, 20} get strides
        // 1, 20 and 100 from the inside out, longs {3, 5} get 1 and 5.
        const int32_t count = counts[counts.size() - 1 - level];
        table[level] = {static_cast<int32_t>(stride), count};
        stride *= count;
        // Tested at every level, so that the 64-bit product cannot overflow and the stride fits
        // the next entry's 32 bits. A count of zero passes and makes the value empty.
        if (count < 0 || stride > INT32_MAX || stride * unit > INT32_MAX) return false;
    }
    *array.dimensions = table;
    array.dims = static_cast<int16_t>(counts.size());
    // For the examples above, 20 for the strings and 15 for the longs.
    array.length = static_cast<uint32_t>(array.has(sym::STRING) ? counts.back() : stride);
    return true;
}

}  // namespace tarv
