#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>

#include "standins/cirvant/exports.h"
#include "standins/cirvant/local_forms.h"
#include "standins/cirvant/source_text.h"
#include "standins/cirvant/unicode_forms.h"
#include "util/strings.h"

namespace tarv::cirvant {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

[[gnu::format(printf, 2, 3)]] void report(const char* function, const char* format, ...) {
    const ConversionErrorHandler handler = settings().conversion_error;
    if (handler == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    handler(function, format, arguments);
    va_end(arguments);
}

template <typename Unit>
std::string in_hexadecimal(std::basic_string_view<Unit> units) {
    std::string digits;
    for (const Unit unit : units) {
        digits += formatted("%0*x", static_cast<int>(2 * sizeof unit), static_cast<std::make_unsigned_t<Unit>>(unit));
    }
    return digits;
}

constexpr size_t kWordSize = 8;

template <typename Unit>
constexpr bool is_ascii_unit(Unit unit) {
    return static_cast<std::make_unsigned_t<Unit>>(unit) < kFirstNonAscii;
}

/// Copies `kWordSize` units if they are all ASCII.
template <typename From, typename To>
bool copy_ascii_word(const From* from, To* to) {
    std::array<From, kWordSize> units;
    std::memcpy(units.data(), from, sizeof units);
    if constexpr (sizeof(From) == 1) {
        if ((std::bit_cast<uint64_t>(units) & 0x8080808080808080) != 0) return false;
    } else if (!std::ranges::all_of(units, is_ascii_unit<From>)) {
        return false;
    }
    std::ranges::copy(units, to);
    return true;
}

/// Copies `kWordSize` bytes, and answers how many of them, from the first, are ASCII: at least one.
inline size_t leading_ascii_bytes(const char* from, char* to) {
    uint64_t word;
    std::memcpy(&word, from, sizeof word);
    std::memcpy(to, &word, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const uint64_t high_bits = word & 0x8080808080808080;
    return high_bits == 0 ? kWordSize : static_cast<size_t>(std::countr_zero(high_bits)) / 8;
}

/// One call of a conversion function, from one form to another.
template <typename From, typename To>
class Conversion {
public:
    using Source = std::basic_string_view<typename From::Unit>;
    using Unit = typename To::Unit;

    Conversion(const typename From::Unit* source, Unit* destination, ConversionControl& control)
        : source_(source_text(source, control, std::is_same_v<From, Utf16BytesForm> ? 2 : 1)),
          destination_(destination),
          capacity_(destination != nullptr ? limit_of(control.capacity) : 0),
          max_characters_(limit_of(control.max_characters)),
          control_(control) {}

    int32_t run(const char* function) {
        int32_t status = settle_byte_order() ? convert_all() : kBufferOverflow;
        if (status == kBufferOverflow && may_drop_blanks() && skip_trailing_blanks()) status = 0;
        if (status == 0 && !first_replaced_.empty()) status = kReplacementUsed;
        finish_output();

        control_.consumed = static_cast<int32_t>(consumed_);
        control_.characters = static_cast<int32_t>(characters_);
        control_.written = static_cast<int32_t>(written_);
        report_failure(function, status);
        return status != 0 ? status : control_.written;
    }

private:
    static constexpr bool kCopiesAscii = From::kAsciiUnits && To::kAsciiUnits;
    static constexpr bool kCopiesAsciiBytes = kCopiesAscii && sizeof(typename From::Unit) == 1 && sizeof(Unit) == 1;

    bool has_option(int32_t option) const { return (control_.options & option) != 0; }
    bool pads() const { return has_option(kConvertPadWithBlanks) && control_.capacity >= 0; }
    bool may_drop_blanks() const { return pads() || has_option(kConvertDropExcessBlanks); }

    /// False when a byte order mark is due and does not fit.
    bool settle_byte_order() {
        const int32_t order = control_.options & kConvertByteOrderMask;
        if (order == kConvertHostOrder) return true;
        if constexpr (std::is_same_v<From, Utf16BytesForm>) {
            from_.big_endian = order != kConvertLittleEndian;
            if (order == kConvertMarkedOrder && (source_.starts_with("\xFE\xFF") || source_.starts_with("\xFF\xFE"))) {
                from_.big_endian = source_.starts_with("\xFE\xFF");
                consumed_ = 2;
            }
        }
        if constexpr (std::is_same_v<To, Utf16BytesForm>) {
            to_.big_endian = order != kConvertLittleEndian;
            if (order == kConvertMarkedOrder) return append(kByteOrderMark);
        }
        return true;
    }

    int32_t convert_all() {
        if (kCopiesAscii) copy_leading_ascii();
        while (true) {
            while (convert_unchecked()) {
            }
            if (consumed_ == source_.size() || characters_ == max_characters_) return 0;
            if (const int32_t status = convert_one(); status != 0) return status;
        }
    }

    /// Converts as many characters as cannot run into any limit, and so checks none. False when that is none at all,
    /// or when it meets a fault or a character that needs replacing.
    [[gnu::flatten]] bool convert_unchecked() {
        // Local copies, since the compiler must assume that writing a char can change any member.
        const From from = from_;
        const To to = to_;
        const auto* in = source_.data() + consumed_;
        Unit* out = destination_ + written_;
        const size_t planned = std::min({(source_.size() - consumed_) / kMaxUnits, (capacity_ - written_) / kMaxUnits,
                                         max_characters_ - characters_});

        size_t left = planned;
        while (left != 0) {
            if constexpr (kCopiesAsciiBytes) {
                // Copies the ASCII bytes that begin a word, however few: in most text a run of letters of another
                // script ends at a blank or a comma.
                if (is_ascii_unit(*in) && left >= kWordSize) {
                    const size_t count = leading_ascii_bytes(in, out);
                    in += count;
                    out += count;
                    left -= count;
                    continue;
                }
            } else if (kCopiesAscii && is_ascii_unit(*in) && left >= kWordSize && copy_ascii_word(in, out)) {
                in += kWordSize;
                out += kWordSize;
                left -= kWordSize;
                continue;
            }
            const Decoded decoded = from.read({in, kMaxUnits});
            const size_t size = to.write(decoded.code, out);
            if (size == 0) [[unlikely]]
                break;
            in += decoded.size;
            out += size;
            --left;
        }

        consumed_ = in - source_.data();
        written_ = out - destination_;
        characters_ += planned - left;
        return planned != 0 && left == 0;
    }

    /// Much text is ASCII throughout, and is done with this.
    void copy_leading_ascii() {
        const size_t limit = std::min({source_.size(), capacity_, max_characters_});
        const auto* const in = source_.data();
        Unit* const out = destination_;
        size_t count = 0;
        while (count + kWordSize <= limit && copy_ascii_word(in + count, out + count)) count += kWordSize;
        for (; count < limit && is_ascii_unit(in[count]); ++count) out[count] = static_cast<Unit>(in[count]);
        consumed_ = written_ = characters_ = count;
    }

    int32_t convert_one() {
        const Decoded decoded = from_.read(source_.substr(consumed_));
        if (decoded.code == kMalformed) return kIllegalSequence;

        std::array<Unit, kMaxUnits> units;
        const bool replaced = to_.write(decoded.code, units.data()) == 0;
        if (!append(replaced ? to_.replacement() : decoded.code)) return kBufferOverflow;
        if (replaced && first_replaced_.empty()) first_replaced_ = source_.substr(consumed_, decoded.size);
        consumed_ += decoded.size;
        ++characters_;
        return 0;
    }

    /// False when the character does not fit.
    bool append(char32_t code) {
        std::array<Unit, kMaxUnits> units;
        const size_t size = to_.write(code, units.data());
        if (size > capacity_ - written_) return false;
        std::copy_n(units.begin(), size, destination_ + written_);
        written_ += size;
        return true;
    }

    /// Consumes the rest of the source if it is all blanks.
    bool skip_trailing_blanks() {
        Source rest = source_.substr(consumed_);
        for (size_t count = characters_; !rest.empty() && count < max_characters_; ++count) {
            const Decoded decoded = from_.read(rest);
            if (decoded.code != U' ') return false;
            rest.remove_prefix(decoded.size);
        }
        consumed_ = source_.size() - rest.size();
        return true;
    }

    void finish_output() {
        while (pads() && append(U' ')) {
        }
        if (has_option(kConvertNoTerminator)) return;
        const size_t length = written_;
        append(0);
        written_ = length;
    }

    /// An overflow is not reported: callers expect it, and try again with more room.
    void report_failure(const char* function, int32_t status) const {
        if (status == kIllegalSequence) {
            report(function, "Illegal sequence 0x%s at position %zu",
                   in_hexadecimal(source_.substr(consumed_, kMaxUnits)).c_str(), consumed_ + 1);
        } else if (status == kReplacementUsed) {
            report(function, "Can't convert character 0x%s at position %td (characterset %s)",
                   in_hexadecimal(first_replaced_).c_str(), first_replaced_.data() - source_.data() + 1,
                   TssGetCurrentConverterName());
        }
    }

    From from_{};
    To to_{};
    const Source source_;
    Unit* const destination_;
    const size_t capacity_;
    const size_t max_characters_;
    ConversionControl& control_;
    size_t consumed_ = 0;
    size_t written_ = 0;
    size_t characters_ = 0;
    Source first_replaced_;
};

}  // namespace

int32_t CirvantUtf8ToUtf16(const char* source, char16_t* destination, ConversionControl* control) {
    return Conversion<Utf8Form, Utf16Form>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf8ToUtf16Bytes(const char* source, char* destination, ConversionControl* control) {
    return Conversion<Utf8Form, Utf16BytesForm>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf8ToNative(const char* source, char* destination, ConversionControl* control) {
    return Conversion<Utf8Form, NativeForm>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf8ToTss(const char* source, char* destination, ConversionControl* control) {
    return Conversion<Utf8Form, TssForm>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf16ToUtf8(const char16_t* source, char* destination, ConversionControl* control) {
    return Conversion<Utf16Form, Utf8Form>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf16ToNative(const char16_t* source, char* destination, ConversionControl* control) {
    return Conversion<Utf16Form, NativeForm>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf16ToTss(const char16_t* source, char* destination, ConversionControl* control) {
    return Conversion<Utf16Form, TssForm>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf16BytesToUtf8(const char* source, char* destination, ConversionControl* control) {
    return Conversion<Utf16BytesForm, Utf8Form>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf16BytesToNative(const char* source, char* destination, ConversionControl* control) {
    return Conversion<Utf16BytesForm, NativeForm>(source, destination, *control).run(__func__);
}

int32_t CirvantUtf16BytesToTss(const char* source, char* destination, ConversionControl* control) {
    return Conversion<Utf16BytesForm, TssForm>(source, destination, *control).run(__func__);
}

int32_t CirvantNativeToUtf8(const char* source, char* destination, ConversionControl* control) {
    return Conversion<NativeForm, Utf8Form>(source, destination, *control).run(__func__);
}

int32_t CirvantNativeToUtf16(const char* source, char16_t* destination, ConversionControl* control) {
    return Conversion<NativeForm, Utf16Form>(source, destination, *control).run(__func__);
}

int32_t CirvantNativeToUtf16Bytes(const char* source, char* destination, ConversionControl* control) {
    return Conversion<NativeForm, Utf16BytesForm>(source, destination, *control).run(__func__);
}

int32_t CirvantNativeToTss(const char* source, char* destination, ConversionControl* control) {
    return Conversion<NativeForm, TssForm>(source, destination, *control).run(__func__);
}

int32_t CirvantTssToUtf8(const char* source, char* destination, ConversionControl* control) {
    return Conversion<TssForm, Utf8Form>(source, destination, *control).run(__func__);
}

int32_t CirvantTssToUtf16(const char* source, char16_t* destination, ConversionControl* control) {
    return Conversion<TssForm, Utf16Form>(source, destination, *control).run(__func__);
}

int32_t CirvantTssToUtf16Bytes(const char* source, char* destination, ConversionControl* control) {
    return Conversion<TssForm, Utf16BytesForm>(source, destination, *control).run(__func__);
}

int32_t CirvantTssToNative(const char* source, char* destination, ConversionControl* control) {
    return Conversion<TssForm, NativeForm>(source, destination, *control).run(__func__);
}

}  // namespace tarv::cirvant
