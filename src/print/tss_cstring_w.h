#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The print program's UTF-16 text. It converts from and to TSS and to the native code page through the conversion
// library, remembers whether a conversion met a character that its target lacks, and counts display columns.

namespace tarv::print {

class TssCStringW {
public:
    TssCStringW() = default;
    explicit TssCStringW(std::u16string text) : text_(std::move(text)) {}
    /// From zero-terminated TSS text; a missing or empty one gives an empty text.
    explicit TssCStringW(const char* tss) { AssignTss(tss); }
    TssCStringW(const TssCStringW&) = default;
    TssCStringW& operator=(const TssCStringW&) = default;
    virtual ~TssCStringW() = default;

    /// Replaces the text; the error flag stays.
    TssCStringW& operator=(std::u16string text);
    /// Narrow text in the native code page; the error flag stays.
    TssCStringW& operator=(std::string_view native);

    /// Converts zero-terminated TSS text into the text. A missing or empty one leaves the text as it is. A
    /// character that UTF-16 lacks sets the flag (only set, never cleared here) and is reported once a process.
    void AssignTss(const char* tss);
    /// The same for at most `length` bytes of TSS text, which need no terminator.
    void AssignTss(std::string_view tss);

    /// Converts into `buffer`, whose last byte is kept for a terminator (so n is its size minus 1). Returns the
    /// library's result: the bytes written, -1 (buffer[0] = 0), -2 (buffer[n] = 0) or, after a character that TSS
    /// lacks, the count the library left; the flag is cleared first and set then.
    int32_t GetTssString(std::span<char> buffer);
    /// The whole text in TSS; cut at four bytes a unit.
    std::string GetTssString();

    /// The same into the native code page of the current converter.
    int32_t GetDBCSString(std::span<char> buffer);
    std::string GetDBCSString();

    /// Copies at most `buffer.size()` units, as wcsncpy does (NUL-padded, not terminated when full); clears the flag.
    void GetUnicodeString(std::span<char16_t> buffer);

    /// (length + 1) × 2.
    size_t GetByteLength() const { return (text_.size() + 1) * 2; }
    /// The display columns of the text, by the cell rule of `cells_of`.
    int32_t GetDisplayWidth() const;

    const std::u16string& text() const { return text_; }
    bool conversion_error() const { return conversion_error_; }

private:
    std::u16string text_;
    bool conversion_error_ = false;
};

/// The display cells of one UTF-16 unit: 1 half-width; 2 kana, full-width or ideograph; 0 non-spacing marks and
/// controls; else 1, and 2 in a multibyte locale when one of the East Asian code pages 932, 936, 949, 950 or 1361
/// needs more than a byte for it. A low surrogate takes none; a high one those of its character.
int32_t cells_of(std::u16string_view text, size_t index, bool multibyte_locale);

}  // namespace tarv::print
