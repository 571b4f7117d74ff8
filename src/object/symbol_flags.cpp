/*
 * Reduces a compiler's flag word to what an object stores, and translates between flag words and
 * the one-byte index of older records. The table behind the index is built once, on first use. Its
 * build passes work on the entries that earlier passes left, so changing one pass shifts the
 * indexes of what follows.
 */
#include "object/symbol_flags.h"

#include <algorithm>
#include <vector>

namespace tarv::object {
namespace {

using namespace flag;

/// Stored objects depend on the order of the entries, duplicates and gaps included.
class FlagTableBuilder {
public:
    std::vector<uint32_t> build() && {
        add_numbers(kLong);
        add_numbers(kDouble);
        for (const uint32_t added : {kBased, kTwoByteSizes, kCommon}) extend(kArray, added);

        table_.push_back(kString);
        for (const uint32_t added : {kCommon, kExtern, kFixed, kBased}) extend(kString, added);
        table_.push_back(kString | kExtern | kFixed | kDdName);
        for (const uint32_t added : {kArray | kFixed, kTwoByteSizes, kTssString}) extend(kString, added);

        table_.insert(table_.end(), {kFunction, kFunction | kExtern});
        add_wide_forms(kArray);
        add_wide_forms(kString);
        table_.push_back(kTable | kExtern | kLong);
        return std::move(table_);
    }

private:
    // For kLong this adds 0x1, 0x9 and 0x409, then the same three with kArray: 0x11, 0x19 and
    // 0x419.
    void add_numbers(uint32_t type) {
        table_.insert(table_.end(), {type, type | kExtern, type | kExtern | kDdName});
        extend(type, kArray);
    }

    void extend(uint32_t required, uint32_t added) {
        // Loops over a copy, because push_back may move the table and the new entries must not be
        // extended in the same pass.
        for (const uint32_t entry : std::vector(table_)) {
            if (entry & required) table_.push_back(entry | added);
        }
    }

    /// Ends at the first form that is there already.
    void add_wide_forms(uint32_t required) {
        for (const uint32_t entry : std::vector(table_)) {
            if (!(entry & required) || (entry & kTwoByteSizes)) continue;
            if (std::ranges::count(table_, entry | kFourByteSizes) > 0) return;
            table_.push_back(entry | kFourByteSizes);
        }
    }

    std::vector<uint32_t> table_;
};

}  // namespace

uint32_t stored_symbol_flags(uint32_t flags) {
    // kBoolean survives beside kLong, while kEnum and kBitset are masked out below. A global
    // enumerate, 0x20200000, thus becomes 0x9, kLong with kExtern.
    if (flags & (kBoolean | kEnum | kBitset)) flags |= kLong;
    if (flags & kGlobal) flags |= kExtern;
    return flags & ~(kEnum | kBitset | kStatic | kWhereUsed | kRefArg | kIdentName | kGlobal | kConstArg);
}

std::span<const uint32_t> b_flags() {
    static const std::vector<uint32_t> table = FlagTableBuilder().build();
    return table;
}

std::optional<uint8_t> b_flags_index(uint32_t flags) {
    const auto table = b_flags();
    const auto found = std::ranges::find(table, flags);
    if (found == table.end()) return std::nullopt;
    return found - table.begin();
}

}  // namespace tarv::object
