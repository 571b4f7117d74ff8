#include "print/tss_cstring_w.h"

#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "env/log/log.h"
#include "print/messages.h"
#include "text/cirvant.h"
#include "text/errors.h"

namespace tarv::print {

namespace {

constexpr int32_t kRequestFlags = kConvertStopAtNul;

/// The report of a TSS character that UTF-16 lacks is given once a process.
bool tss_failure_reported = false;

void report_tss_failure(const char* tss) {
    if (tss_failure_reported) return;
    const size_t length = std::strlen(tss);
    for (size_t at = 0; at < length;) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(tss + at);
        const bool wide = bytes[0] == kTssLeadByte;
        if (wide && length - at < kTssMultibyteSize) {
            tss_error("TSSmbs2wc", TssErrorKind::kWarning, TssError::kIncompleteCharacter);
            return;
        }
        const int32_t size = wide ? 4 : 1;
        std::array<char16_t, 4> scratch{};
        ConversionControl control{.source_length = size, .options = kRequestFlags};
        if (CirvantTssToUtf16(tss + at, scratch.data(), &control) == kReplacementUsed) {
            tss_failure_reported = true;
            if (wide)
                log_mesg(kLogArea, 0,
                         "Error in conversion of TSS string. First failing TSS character: 0x%02x%02x%02x%02x", bytes[0],
                         bytes[1], bytes[2], bytes[3]);
            else
                log_mesg(kLogArea, 0, "Error in conversion of TSS string. First failing TSS character: 0x%02x",
                         bytes[0]);
            return;
        }
        at += size;
    }
}

void report_unicode_failure(const std::u16string& text) {
    for (char16_t unit : text) {
        const char16_t single[2] = {unit, 0};
        std::array<char, 8> scratch{};
        ConversionControl control{.max_characters = 1, .capacity = 4, .options = kRequestFlags};
        if (CirvantUtf16ToTss(single, scratch.data(), &control) == kReplacementUsed) {
            log_mesg(kLogArea, 0, "Error in conversion to TSS string. First failing Unicode character: 0x%02x",
                     static_cast<unsigned>(unit));
            return;
        }
    }
}

using Utf16ToBytesFunction = int32_t(const char16_t*, char*, ConversionControl*);

/// Converts into buffer[0, n) with buffer[n] kept for the terminator, and settles the results as the class does.
int32_t convert_out(const std::u16string& text, std::span<char> buffer, const CirvantEntry<Utf16ToBytesFunction>& to,
                    bool& flag, bool tss) {
    flag = false;
    if (buffer.empty()) return kBufferOverflow;
    const int32_t room = static_cast<int32_t>(buffer.size() - 1);
    ConversionControl control{.capacity = room, .options = kRequestFlags};
    const int32_t result = to(text.c_str(), buffer.data(), &control);
    if (result >= 0) return result;
    switch (result) {
        case kReplacementUsed:
            flag = true;
            if (tss)
                report_unicode_failure(text);
            else
                log_mesg(kLogArea, 0,
                         "%s: error in conversion of string, characters are not available in the current locale",
                         "GetDBCSString");
            buffer[std::min(std::max(control.written, 0), room)] = '\0';
            return tss ? control.written : result;
        case kBufferOverflow: buffer[room] = '\0'; return result;
        case kIllegalSequence: buffer[0] = '\0'; return result;
        default: return result;
    }
}

// The East Asian code pages that may need two bytes for a character.
struct EastAsianCodePages {
    std::array<UConverter*, 4> icu{};
    iconv_t johab = reinterpret_cast<iconv_t>(-1);

    EastAsianCodePages() {
        constexpr const char* kNames[] = {"windows-932", "windows-936", "windows-949", "windows-950"};
        for (size_t i = 0; i < icu.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            icu[i] = ucnv_open(kNames[i], &status);
            if (icu[i] != nullptr) {
                status = U_ZERO_ERROR;
                ucnv_setFromUCallBack(icu[i], UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            }
        }
        johab = iconv_open("JOHAB", "UTF-16LE");
    }

    bool needs_two_bytes(std::u16string_view character) {
        for (UConverter* converter : icu) {
            if (converter == nullptr) continue;
            char out[8];
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(converter);
            const int32_t length =
                ucnv_fromUChars(converter, out, sizeof out, reinterpret_cast<const UChar*>(character.data()),
                                static_cast<int32_t>(character.size()), &status);
            if (U_SUCCESS(status) && length > 1) return true;
        }
        if (johab == reinterpret_cast<iconv_t>(-1)) return false;
        std::array<char, 8> in{};
        for (size_t i = 0; i < character.size() && i < 4; ++i) {
            in[2 * i] = static_cast<char>(character[i] & 0xFF);
            in[2 * i + 1] = static_cast<char>(character[i] >> 8);
        }
        char* source = in.data();
        size_t source_left = character.size() * 2;
        char out[8];
        char* target = out;
        size_t target_left = sizeof out;
        iconv(johab, nullptr, nullptr, nullptr, nullptr);
        const size_t done = iconv(johab, &source, &source_left, &target, &target_left);
        return done != static_cast<size_t>(-1) && sizeof out - target_left > 1;
    }
};

std::mutex code_pages_mutex;

bool needs_two_bytes(std::u16string_view character) {
    static EastAsianCodePages code_pages;
    const std::lock_guard lock(code_pages_mutex);
    return code_pages.needs_two_bytes(character);
}

bool is_kana(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

}  // namespace

int32_t cells_of(std::u16string_view text, size_t index, bool multibyte_locale) {
    const char16_t unit = text[index];
    if (unit >= 0x20 && unit < 0x7F) return 1;
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) return 0;
    if (U16_IS_TRAIL(unit) && index > 0 && U16_IS_LEAD(text[index - 1])) return 0;
    UChar32 c = unit;
    size_t units = 1;
    if (U16_IS_LEAD(unit) && index + 1 < text.size() && U16_IS_TRAIL(text[index + 1])) {
        c = U16_GET_SUPPLEMENTARY(unit, text[index + 1]);
        units = 2;
    }
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    if (width == U_EA_HALFWIDTH) return 1;
    if (width == U_EA_FULLWIDTH || is_kana(c) || u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) return 2;
    const int8_t category = u_charType(c);
    const bool alphabetic = u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_CONTROL_CHAR) return 0;
    if ((category == U_COMBINING_SPACING_MARK || u_hasBinaryProperty(c, UCHAR_DIACRITIC)) && !alphabetic) return 0;
    if (multibyte_locale && needs_two_bytes(text.substr(index, units))) return 2;
    return 1;
}

TssCStringW& TssCStringW::operator=(std::u16string text) {
    text_ = std::move(text);
    return *this;
}

TssCStringW& TssCStringW::operator=(std::string_view native) {
    const std::string source(native);
    std::u16string out(source.size() + 1, u'\0');
    ConversionControl control{.options = kRequestFlags};
    const int32_t result = CirvantNativeToUtf16(source.c_str(), out.data(), &control);
    text_ = result == kIllegalSequence ? std::u16string() : std::u16string(out.c_str());
    return *this;
}

void TssCStringW::AssignTss(const char* tss) {
    if (tss == nullptr || *tss == '\0') return;
    const size_t length = std::strlen(tss);
    std::u16string out(length + 1, u'\0');
    ConversionControl control{.source_length = static_cast<int32_t>(length), .options = kRequestFlags};
    const int32_t result = CirvantTssToUtf16(tss, out.data(), &control);
    switch (result) {
        case kReplacementUsed:
            conversion_error_ = true;
            report_tss_failure(tss);
            text_ = out.c_str();
            break;
        case kBufferOverflow:
            out.resize(length);
            text_ = std::move(out);
            break;
        case kIllegalSequence: text_.clear(); break;
        default: text_ = out.c_str(); break;
    }
}

void TssCStringW::AssignTss(std::string_view tss) {
    const std::string terminated(tss.substr(0, tss.find('\0')));
    AssignTss(terminated.c_str());
}

int32_t TssCStringW::GetTssString(std::span<char> buffer) {
    return convert_out(text_, buffer, CirvantUtf16ToTss, conversion_error_, true);
}

std::string TssCStringW::GetTssString() {
    std::vector<char> buffer(4 * text_.size() + 1, '\0');
    GetTssString(buffer);
    buffer.back() = '\0';
    return buffer.data();
}

int32_t TssCStringW::GetDBCSString(std::span<char> buffer) {
    return convert_out(text_, buffer, CirvantUtf16ToNative, conversion_error_, false);
}

std::string TssCStringW::GetDBCSString() {
    // A unit may take up to four bytes in the native code page (UTF-8 among them), not two.
    std::vector<char> buffer(4 * text_.size() + 1, '\0');
    GetDBCSString(buffer);
    buffer.back() = '\0';
    return buffer.data();
}

void TssCStringW::GetUnicodeString(std::span<char16_t> buffer) {
    conversion_error_ = false;
    size_t i = 0;
    for (; i < buffer.size() && i < text_.size() && text_[i] != u'\0'; ++i) buffer[i] = text_[i];
    for (; i < buffer.size(); ++i) buffer[i] = u'\0';
}

int32_t TssCStringW::GetDisplayWidth() const {
    if (text_.empty()) return 0;
    const bool multibyte = TssIsMultibyte() != 0;
    int32_t width = 0;
    for (size_t i = 0; i < text_.size(); ++i) width += cells_of(text_, i, multibyte);
    return width;
}

}  // namespace tarv::print
