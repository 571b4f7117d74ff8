/*
 * Converts log text for files and terminals through the installed LogConverter.
 * ConvertTssLogString passes ASCII through, converts other text in one go, and falls back to
 * single characters when something in it cannot be represented. log_start_conversion must have
 * succeeded first; until then texts are only cut to size. The converter, its readiness and the
 * store mode are shared by all conversions.
 */
#include "env/log/log_conversion.h"

#include <algorithm>
#include <cstdio>

#include "util/multibyte.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kErrorTextRoom = 80;

struct {
    LogConverter* converter = nullptr;
    bool ready = false;
    LogStoreMode mode = LogStoreMode::kAskEnvironment;
} conversion;

/// Appends the converted text to `out`, which stays shorter than `out_size`, and returns the converter's status.
int convert(std::string_view text, std::string& out, size_t out_size) {
    if (conversion.mode == LogStoreMode::kAskEnvironment) conversion.mode = conversion.converter->store_mode();
    // Needs `out` to be shorter than `out_size`, or the subtraction wraps around. With out_size 81
    // and 10 bytes in `out`, the converter gets room for 70. On a negative status `out` is left
    // alone, so the caller can try another way.
    std::string converted(out_size - 1 - out.size(), '\0');
    const LogConverter::Result result = conversion.converter->convert(conversion.mode, text, converted);
    if (result.status >= 0) out += up_to_nul(std::string_view(converted).substr(0, result.produced));
    return result.status;
}

// A byte outside a multibyte sequence gives a form like "[e9]". A sequence cut off by the end of
// the text gets 00 added.
std::string in_hexadecimal(std::string_view character) {
    std::string digits;
    for (const unsigned char byte : character) digits += formatted("%02x", byte);
    if (character.front() != kMultibyteLead) return '[' + digits + ']';
    return "[0x" + digits + (character.size() < kMultibyteLength ? "00]" : "]");
}

std::string error_text(int status) {
    return formatted("Error in ConvertTssLogString; return value was %d", status);
}

std::string convert_by_character(std::string_view text, size_t out_size) {
    std::string out;
    while (!text.empty() && out.size() + 1 < out_size) {
        const std::string_view character = text.substr(0, text.front() == kMultibyteLead ? kMultibyteLength : 1);
        text.remove_prefix(character.size());
        if (static_cast<unsigned char>(character.front()) < 0x80) {
            out += character;
            continue;
        }
        const int status = convert(character, out, out_size);
        if (status >= 0) continue;

        const bool unconvertible = status == LogConverter::kUnconvertible;
        const std::string instead = unconvertible ? in_hexadecimal(character) : error_text(status) + '\n';
        const bool fits = out.size() + instead.size() < out_size;
        if (fits) out += instead;
        if (!fits && !unconvertible) std::fputs("Error in ConvertTssLogString during writing to logfile\n", stderr);
        // An unconvertible character does not end the text, but any other converter error does, as
        // does a replacement that no longer fits whole.
        if (!fits || !unconvertible) break;
    }
    return out;
}

}  // namespace

void log_set_converter(LogConverter* converter) {
    conversion.converter = converter;
    conversion.ready = false;
}

bool log_start_conversion(LogStoreMode mode) {
    if (mode != LogStoreMode::kAskEnvironment) conversion.mode = mode;
    conversion.ready = conversion.converter && conversion.converter->initialize();
    // Having no converter counts as success; texts then pass unconverted.
    return conversion.ready || !conversion.converter;
}

bool al_text_is_unicode() {
    return conversion.converter && conversion.converter->store_mode() == LogStoreMode::kUtfT;
}

std::string ConvertTssLogString(std::string_view text, size_t out_size) {
    // Keeps out_size - 1 below from wrapping around.
    if (out_size == 0) return {};
    const bool is_ascii = std::ranges::all_of(text, [](unsigned char byte) { return byte < 0x80; });
    if (!conversion.ready || is_ascii) return std::string(text.substr(0, out_size - 1));

    std::string out;
    const int status = convert(text, out, out_size);
    if (status >= 0) return out;
    if (status == LogConverter::kUnconvertible) return convert_by_character(text, out_size);

    out = error_text(status);
    if (text.size() + kErrorTextRoom < out_size) out.append("; input string was ").append(text);
    return (out + '\n').substr(0, out_size - 1);
}

// One byte can become four, as in "[e9]", so ten bytes get 80 + 40 + 1 = 121.
std::string log_convert_text(std::string_view text) {
    // With room for every byte to take a long form, so that a long message is not lost for want of it.
    return ConvertTssLogString(text, kErrorTextRoom + 4 * text.size() + 1).substr(0, kMaxLogText);
}

}  // namespace tarv
