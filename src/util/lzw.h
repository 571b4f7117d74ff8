#pragma once

// The code stream of a .Z file, behind its header: LZW with codes that grow from 9 bits, packed lowest bit first.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>

namespace tarv {

struct LzwFormat {
    static constexpr int kLeastBits = 9, kMostBits = 16;

    int max_bits = kMostBits;
    bool block_mode = true;  // the table is cleared when it stops paying
};

struct LzwChannels {
    /// Fills the buffer unless the input ends, and returns the number of bytes.
    std::function<size_t(std::span<char>)> read;
    /// False stops the work.
    std::function<bool(std::string_view)> write;
    /// When set, gets a listing of the codes; decompression then writes nothing else.
    std::FILE* listing = nullptr;
};

enum class LzwOutcome { kDone, kWriteFailed, kCorrupt };

struct LzwTotals {
    LzwOutcome outcome;
    int64_t bytes_in;   // at least 1
    int64_t bytes_out;  // counting a header
};

LzwTotals lzw_compress(const LzwChannels& channels, LzwFormat format);
LzwOutcome lzw_decompress(const LzwChannels& channels, LzwFormat format);

/// Prints part/whole as a percentage with two decimals.
void print_ratio(std::FILE* out, int64_t part, int64_t whole);

}  // namespace tarv
