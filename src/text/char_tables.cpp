/*
 * Holds the process-wide case and class tables for single bytes and answers queries from them. The
 * setters change these tables in place, so a change affects every later lookup and string
 * conversion. Upper and lower case are not stored as classes but follow from whether a byte's
 * mapping differs from the byte itself.
 */
#include "text/char_tables.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>

#include "text/encoding.h"

namespace tarv {

namespace {

constexpr size_t kByteValues = 256;

struct CharTables {
    // An entry of 0 means that the byte has no partner.
    std::array<unsigned char, kByteValues> upper{};
    std::array<unsigned char, kByteValues> lower{};
    std::bitset<kByteValues> spaces;
    std::bitset<kByteValues> digits;
};

constexpr CharTables latin1_tables() {
    constexpr unsigned char kCaseDistance = 'a' - 'A';
    constexpr unsigned char kMultiplicationSign = 0xD7;

    CharTables latin1;
    for (unsigned char capital = 'A'; capital <= 0xDE; ++capital) {
        // Skips what lies between the two ranges of capitals, and 0xD7. Its counterpart 32 places
        // on, 0xF7, thus gets no entry either.
        if ((capital > 'Z' && capital < 0xC0) || capital == kMultiplicationSign) continue;
        // Small letters lie 32 above their capitals in both ranges: 0x41 goes with 0x61, and 0xC0
        // with 0xE0.
        const auto small = static_cast<unsigned char>(capital + kCaseDistance);
        latin1.upper[capital] = latin1.upper[small] = capital;
        latin1.lower[capital] = latin1.lower[small] = small;
    }
    // These map to themselves, so TSSsb_islower is false for them, although both are small
    // letters.
    for (const unsigned char without_capital : {0xDF, 0xFF}) {
        latin1.upper[without_capital] = latin1.lower[without_capital] = without_capital;
    }
    return latin1;
}

// Built at compile time, so lookups work even during the initialisation of other static objects.
constinit CharTables tables = latin1_tables();

void map_bytes(std::span<char> text, unsigned char (*map)(unsigned char)) {
    // Stops at the first NUL, or at the end of the span if there is none; the length never
    // changes.
    for (char& byte : text.first(text_in(text).size())) byte = static_cast<char>(map(byte));
}

}  // namespace

unsigned char TSSsb_toupper(unsigned char c) {
    // The fallback to `c` keeps a byte without a partner from turning into a NUL.
    return tables.upper[c] != 0 ? tables.upper[c] : c;
}

unsigned char TSSsb_tolower(unsigned char c) {
    return tables.lower[c] != 0 ? tables.lower[c] : c;
}

// True only for a byte that has a different capital, so digits and signs are not lower case unless
// a table pairs them.
bool TSSsb_islower(unsigned char c) {
    return TSSsb_toupper(c) != c;
}

bool TSSsb_isupper(unsigned char c) {
    return TSSsb_tolower(c) != c;
}

bool TSSsb_isspace(unsigned char c) {
    return tables.spaces[c];
}

bool TSSsb_isdigit(unsigned char c) {
    return tables.digits[c];
}

void TSSsb_set_upper(unsigned char c, unsigned char partner) {
    tables.upper[c] = partner;
}

void TSSsb_set_lower(unsigned char c, unsigned char partner) {
    tables.lower[c] = partner;
}

void TSSsb_add_space(unsigned char c) {
    tables.spaces.set(c);
}

void TSSsb_add_digit(unsigned char c) {
    tables.digits.set(c);
}

void TSSsb_add_default_sets() {
    for (const unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) TSSsb_add_space(c);
    for (unsigned char c = '0'; c <= '9'; ++c) TSSsb_add_digit(c);
}

// Drops the built-in Latin-1 pairs too, A to Z included; until new pairs are set, each byte maps
// to itself.
void TSSsb_clear_case() {
    tables.upper = {};
    tables.lower = {};
}

void TSSsb_clear_spaces() {
    tables.spaces.reset();
}

void TSSsb_clear_digits() {
    tables.digits.reset();
}

void TSSsb_print_tables() {
    constexpr const char* kRule = "----+---------+--------+---";
    // Shows a blank for a missing partner, as a raw NUL would otherwise go to the output.
    const auto shown = [](unsigned char c) { return c != 0 ? c : ' '; };
    std::fprintf(stderr, "Final result after loading the tables:\n%s\nCH# | LOWER   | UPPER  + SD\n%s\n", kRule, kRule);
    for (size_t c = 0; c < kByteValues; ++c) {
        std::fprintf(stderr, "%3zu | %3d (%c) | %3d (%c) | %c%c\n", c, tables.lower[c], shown(tables.lower[c]),
                     tables.upper[c], shown(tables.upper[c]), tables.spaces[c] ? 's' : ' ',
                     tables.digits[c] ? 'd' : ' ');
    }
}

void TSSstrntolower_sb(std::span<char> text) {
    map_bytes(text, TSSsb_tolower);
}

void TSSstrntoupper_sb(std::span<char> text) {
    map_bytes(text, TSSsb_toupper);
}

// Needs a terminated text, since strlen alone finds its end.
void TSSstrtolower_sb(char* text) {
    TSSstrntolower_sb({text, std::strlen(text)});
}

void TSSstrtoupper_sb(char* text) {
    TSSstrntoupper_sb({text, std::strlen(text)});
}

}  // namespace tarv
