// A word of switches whose bits are the enumerators of one enumeration: the trace words of the query processor and
// of the driver log, and the flag words that a built-in switches.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tarv {

/// Switches `bits` of `word` on or off, leaving the others as they are.
template <typename Word>
constexpr void set_bits(Word& word, std::type_identity_t<Word> bits, bool on) {
    word = on ? word | bits : word & ~bits;
}

/// A mask of the bits of `Bit`. It reads and assigns as its number, so that a resource's value or a number sets it
/// whole; a trace line prints value(), since a variadic argument is not converted.
template <typename Bit>
requires std::is_enum_v<Bit> && std::is_unsigned_v<std::underlying_type_t<Bit>>
class BitMask {
public:
    using Word = std::underlying_type_t<Bit>;

    constexpr BitMask() = default;
    constexpr BitMask(Word word) : word_(word) {}

    constexpr BitMask& operator=(Word word) {
        word_ = word;
        return *this;
    }

    /// A resource holds the mask as a signed number; its bits are taken as they stand.
    constexpr void set_from_resource(int32_t value) { word_ = static_cast<Word>(value); }

    constexpr operator Word() const { return word_; }
    constexpr Word value() const { return word_; }

    /// Whether any of `bits` is switched on.
    constexpr bool any(Word bits) const { return (word_ & bits) != 0; }
    constexpr void set(Word bits, bool on = true) { set_bits(word_, bits, on); }
    constexpr void clear() { word_ = 0; }

private:
    Word word_ = 0;
};

}  // namespace tarv
