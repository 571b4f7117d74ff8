/*
 * Converts document text between UTF-8 and the internal encoding, and finds or replaces characters
 * that XML does not allow. The converters return plain ASCII as it came and otherwise fill the
 * caller's buffer, so a result must not outlive either argument. The character checks step through
 * UTF-8 one sequence at a time, so internal text is converted before it is checked.
 */
#include "xml/conversion.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "env/log/log.h"
#include "text/cirvant.h"
#include "text/conversion.h"
#include "text/normalize.h"

namespace tarv {
namespace {

/// Set while a text is escaped, whose failure its caller reports.
constinit bool quiet = false;

bool is_ascii(std::string_view text) {
    // The top bit survives the OR if any byte has it; an empty text counts as ASCII.
    char all = 0;
    for (const char c : text) all |= c;
    return (all & 0x80) == 0;
}

void normalize(std::string& text) {
    const auto length = static_cast<int32_t>(text.size());
    int32_t needed = 0;
    text.resize(text.size() + 1);
    int32_t result = TSSnormalize(text, length, &needed);
    if (result == kBufferOverflow) {
        text.resize(needed + 1);
        result = TSSnormalize(text, length);
    }
    // On failure only the added room is cut off again.
    text.resize(result < 0 ? length : result);
}

// length is the number of bytes to step over, also when the sequence is not allowed.
struct Sequence {
    size_t length;
    bool allowed;
};

Sequence xml_check_utf8_sequence(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text.front());
    if (lead < 0x80) return {1, lead >= ' ' || lead == '\t' || lead == '\n' || lead == '\r'};
    // The leading ones give the length: 0xE2 is 1110 0010, so 3. A stray continuation byte gives 1
    // and is refused by itself.
    const size_t length = std::countl_one(lead);
    if (length < 2 || length > 4) return {1, false};
    // A sequence cut off by the end takes the whole rest, and so counts as one bad character.
    if (length > text.size()) return {text.size(), false};

    text = text.substr(0, length);
    const bool complete = std::ranges::all_of(text.substr(1), [](char c) { return (c & 0xC0) == 0x80; });
    // Surrogates, U+D800 to U+DFFF, would be encoded as ED A0 80 to ED BF BF.
    const bool surrogate = lead == 0xED && static_cast<uint8_t>(text[1]) >= 0xA0;
    return {length, complete && !surrogate && text != "\uFFFE" && text != "\uFFFF"};
}

}  // namespace

std::optional<std::string_view> xmlUtf8ToCirvanter(std::string_view text, std::string& buffer) {
    if (is_ascii(text)) return text;
    Converted<std::string> converted = utf8_to_tss(text);
    if (converted.status == kReplacementUsed) {
        log_mesg("xmlUtf8ToCirvanter", kLogWarning, "Could not map one or more characters to TSS\n(resulting in %s)",
                 converted.text.c_str());
    }
    if (!converted.ok()) return std::nullopt;
    normalize(buffer = std::move(converted.text));
    return buffer;
}

std::optional<std::string_view> xmlTssToUtf8Converter(std::string_view text, std::string& buffer) {
    if (is_ascii(text)) return text;
    std::optional<QuietConversions> silence;
    if (quiet) silence.emplace();
    Converted<std::string> converted = tss_to_utf8(text);
    if (converted.status == kReplacementUsed && !quiet) {
        log_mesg("xmlTssToUtf8Converter", kLogWarning, "Could not map one or more characters to UTF8\n(from %s)",
                 std::string(text).c_str());
    }
    if (!converted.ok()) return std::nullopt;
    return buffer = std::move(converted.text);
}

// The former value is kept so that the end of an inner scope does not end the silence of an outer
// one.
QuietXmlConversions::QuietXmlConversions() : previous_(std::exchange(quiet, true)) {}

QuietXmlConversions::~QuietXmlConversions() {
    quiet = previous_;
}

size_t xml_valid_chars(std::string_view utf8) {
    size_t length = 0;
    while (length < utf8.size()) {
        const Sequence sequence = xml_check_utf8_sequence(utf8.substr(length));
        if (!sequence.allowed) break;
        length += sequence.length;
    }
    return length;
}

bool xmlContainsValidCharactersOnly(std::string_view text) {
    const QuietConversions quiet;
    const Converted<std::string> converted = tss_to_utf8(text);
    return converted.ok() && xml_valid_chars(converted.text) == converted.text.size();
}

std::optional<int32_t> xmlReplaceInvalidCharacters(std::string& text, char replacement) {
    // mended is separate because utf8 may be a view on text itself. With '?' as replacement, "a",
    // byte 0x01 and "b" become "a?b", and 1 is returned.
    std::string buffer, mended;
    auto utf8 = xmlTssToUtf8Converter(text, buffer);
    if (!utf8) return std::nullopt;
    int32_t replaced = 0;
    while (!utf8->empty()) {
        const auto [length, allowed] = xml_check_utf8_sequence(*utf8);
        mended += allowed ? utf8->substr(0, length) : std::string_view(&replacement, 1);
        replaced += !allowed;
        utf8->remove_prefix(length);
    }
    if (replaced == 0) return 0;
    const auto internal = xmlUtf8ToCirvanter(mended, buffer);
    if (!internal) return std::nullopt;
    // text is written only here, so a failed conversion leaves it alone.
    text = *internal;
    return replaced;
}

}  // namespace tarv
