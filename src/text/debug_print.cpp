/*
 * Writes formatted debug text to standard error, optionally converted to the native set or made
 * readable. For the readable form, the characters are spelled out one by one while an escape
 * scanner decides where brackets open and close.
 */
#include "text/debug_print.h"

#include <cstdarg>
#include <cstdio>

#include "text/conversion.h"
#include "text/escape.h"
#include "text/wide_string.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxPrintLength = 1023;
constexpr tss_char kFirstKeyCode = 512;
constexpr tss_char kLastKeyCode = 9299;

std::string spelled_out(tss_char c) {
    const uint32_t value = c;
    // The newline must be caught here, or the next test would print it as ^J.
    if (c == '\n' || (c >= ' ' && c <= '~')) return byte_form(c);
    // Adding '@' (0x40) gives the caret form: 1 becomes ^A and 27 becomes ^[.
    if (c >= 1 && c <= 30) return formatted("^%c", value + '@');
    if (c >= 0xA0 && c <= 0xFF) return formatted("<%02x>", value);
    if (is_code_feature(c)) return formatted("CF(%u)", value - kFirstCodeFeature);
    if (is_line_drawing(c)) return formatted("LDC(%u)", value - kFirstLineDrawing);
    if (c >= kFirstKeyCode && c <= kLastKeyCode) return formatted("[KEY:%u]", value);
    if (value >> 24 >= kTssLeadByte) return formatted("[%4x]", value);
    return is_single_byte(c) ? formatted("<%02x?>", value) : formatted("<%4x?>", value);
}

}  // namespace

std::string readable_text(std::u32string_view characters) {
    std::string text;
    EscapeScanner scanner;
    bool bracket_open = false;
    for (const tss_char c : characters) {
        const bool in_escape = TSSesc_step(c, scanner) != EscapeClass::kOrdinary;
        // Brackets are written only where the state changes, so adjoining escape sequences share
        // one pair.
        if (in_escape != bracket_open) text += in_escape ? "[ESC:" : "]";
        bracket_open = in_escape;
        text += spelled_out(c);
    }
    return text;
}

void TSSprint_debug(DebugPrintMode mode, const char* format, ...) {
    std::string safe_format(std::string_view(format).substr(0, kMaxPrintLength));
    // A byte 25 inside a four-byte character would be read as the start of a conversion. 9B 25 41
    // 42 passes through formatting as 9B 01 41 42 and is restored afterwards.
    TSSmbs_escape_percent(safe_format, PercentEscape::kHide);

    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(safe_format.c_str(), arguments).substr(0, kMaxPrintLength);
    va_end(arguments);
    TSSmbs_escape_percent(text, PercentEscape::kRestore);

    if (mode == DebugPrintMode::kNative) text = tss_to_native(text).text;
    if (mode == DebugPrintMode::kReadable) text = readable_text(TSSmbs2wcs(text));
    std::fputs(text.c_str(), stderr);
}

}  // namespace tarv
