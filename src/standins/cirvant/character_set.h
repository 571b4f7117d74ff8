#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "standins/cirvant/code_points.h"

struct UConverter;

namespace tarv::cirvant {

struct CharacterSetFacts {
    const char* name;
    const char* description;
    const char* icu_name;
    int32_t ebcdic_ccsid;  // of the host code page with the same characters
    bool multibyte = false;
    /// Each byte stands for the code point of its value, so that the set needs no converter of ICU's.
    bool bytes_are_code_points = false;
};

/// The converters in the order of their indexes, which programs may have stored: add new ones at the end.
std::span<const CharacterSetFacts> known_character_sets();

/// Case, '-' and '_' do not matter in the name.
std::optional<uint8_t> find_character_set(std::string_view name);

/// A native character set. Its bytes below 0x80 are ASCII. It may be used from several threads.
class CharacterSet {
public:
    /// The set with a valid index, opened at first use.
    static CharacterSet& at(uint8_t index);

    explicit CharacterSet(const CharacterSetFacts& facts);

    bool multibyte() const { return multibyte_; }

    /// The first character of a text that is not empty.
    Decoded decode(std::string_view text) const {
        if (multibyte_) return decode_multibyte(text);
        return {code_of_byte_[static_cast<unsigned char>(text[0])], 1};
    }

    /// Writes at most `kMaxUnits` bytes and returns how many; 0 when the set lacks the character.
    size_t encode(char32_t code, char* out) const;

    /// The single byte that sorts last in Unicode's order, unless another has been set.
    uint8_t maximally_collating_byte();
    void set_maximally_collating_byte(uint8_t byte) { maximally_collating_ = byte; }

private:
    struct CloseConverter {
        void operator()(UConverter* converter) const;
    };

    Decoded decode_multibyte(std::string_view text) const;
    /// Decodes the bytes from the first on that each stand for one character alone, as `decode_multibyte` would take
    /// each by itself, in one pass of the converter: every program tabulates a dozen sets as it starts. Returns how
    /// many it decoded.
    size_t decode_alone(std::span<const char> bytes, std::span<char32_t> codes) const;
    size_t encode_multibyte(char32_t code, char* out) const;
    void tabulate(bool bytes_are_code_points);
    uint8_t find_last_sorting_byte() const;

    bool multibyte_;
    std::unique_ptr<UConverter, CloseConverter> converter_;
    mutable std::mutex converter_mutex_;
    std::array<char32_t, 256> code_of_byte_{};
    /// The bytes from kFirstNonAscii on, by their code; of two with one code, the later is found. Every program builds
    /// the table of its set as it starts, so it is made without allocating.
    std::array<std::pair<char32_t, char>, 256 - kFirstNonAscii> byte_of_code_{};
    std::optional<uint8_t> maximally_collating_;
};

}  // namespace tarv::cirvant
