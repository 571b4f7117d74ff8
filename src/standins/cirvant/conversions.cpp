#include <algorithm>
#include <array>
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

/// Copies the ASCII characters that start `from`, at most `limit` of them, and returns how many.
template <typename From, typename To>
size_t copy_ascii(const From* from, To* to, size_t limit) {
    size_t count = 0;
    if constexpr (sizeof(From) == 1 && sizeof(To) == 1) {
        constexpr uint64_t kHighBits = 0x8080808080808080;
        for (uint64_t word; count + sizeof word <= limit; count += sizeof word) {
            std::memcpy(&word, from + count, sizeof word);
            if ((word & kHighBits) != 0) break;
            std::memcpy(to + count, &word, sizeof word);
        }
    }
    for (; count < limit && static_cast<std::make_unsigned_t<From>>(from[count]) < kFirstNonAscii; ++count) {
        to[count] = static_cast<To>(from[count]);
    }
    return count;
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
        while (true) {
            convert_plain_run();
            if (consumed_ == source_.size() || characters_ == max_characters_) return 0;
            if (const int32_t status = convert_one(); status != 0) return status;
        }
    }

    /// The fast path. It leaves faults, replacements and the last units of room to `convert_one`.
    void convert_plain_run() {
        // Local copies, since the compiler must assume that writing a char can change any member.
        const From from = from_;
        const To to = to_;
        Source rest = source_.substr(consumed_);
        Unit* out = destination_ + written_;
        size_t room = capacity_ - written_;
        size_t wanted = max_characters_ - characters_;

        while (!rest.empty() && room >= kMaxUnits && wanted != 0) {
            size_t read = 0;
            size_t written = 0;
            if (From::kAsciiUnits && To::kAsciiUnits && (rest[0] & ~0x7F) == 0) {
                read = written = copy_ascii(rest.data(), out, std::min({rest.size(), room, wanted}));
                wanted -= read;
            } else {
                const Decoded decoded = from.read(rest);
                written = to.write(decoded.code, out);
                if (written == 0) break;
                read = decoded.size;
                --wanted;
            }
            rest.remove_prefix(read);
            out += written;
            room -= written;
        }

        consumed_ = source_.size() - rest.size();
        written_ = capacity_ - room;
        characters_ = max_characters_ - wanted;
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
