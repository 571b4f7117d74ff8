#include "text/layout.h"

#include <algorithm>
#include <vector>

#include "text/escape.h"
#include "text/width.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// The next byte or character of `text`, and what it is to the control sequences; 0 at the end. The parameters of
/// a sequence are single bytes, even one that would lead a four-byte character elsewhere.
struct EscapeWalk {
    tss_char take(std::string_view& text) {
        const bool is_parameter = scanner.state != EscapeScanner::State::kOutside &&
                                  scanner.state != EscapeScanner::State::kSelector && !text.empty();
        const tss_char c = is_parameter ? static_cast<unsigned char>(text[0]) : take_character(text);
        if (c == 0) return 0;
        if (is_parameter) text.remove_prefix(1);
        kind = TSSesc_step(c, scanner);
        return c;
    }

    EscapeScanner scanner;
    EscapeClass kind = EscapeClass::kOrdinary;
};

/// A newline inside a control sequence ends no line.
std::vector<std::string_view> lines_of(tss_string text) {
    std::vector<std::string_view> lines;
    EscapeWalk walk;
    const char* start = text.data();
    while (const tss_char c = walk.take(text)) {
        if (walk.kind != EscapeClass::kOrdinary || c != '\n') continue;
        lines.emplace_back(start, text.data() - 1);
        start = text.data();
    }
    lines.emplace_back(start, text.data());
    return lines;
}

int32_t trailing_blanks(std::string_view line) {
    int32_t blanks = 0;
    EscapeWalk walk;
    while (const tss_char c = walk.take(line)) {
        if (walk.kind == EscapeClass::kOrdinary) blanks = c == ' ' ? blanks + 1 : 0;
    }
    return blanks;
}

struct Margins {
    std::span<char> text;
    size_t left = 0, right = 0;  // both 0 when the text is all blanks
};

Margins margins_of(std::span<char> field) {
    std::string_view rest = up_to_nul({field.data(), field.size()});
    Margins margins{field.first(rest.size())};
    if (trim_left(rest, " ").empty()) return margins;
    margins.left = rest.find_first_not_of(' ');
    // A byte of a four-byte character may look like a blank.
    while (const tss_char c = take_character(rest)) margins.right = c == ' ' ? margins.right + 1 : 0;
    return margins;
}

/// Moves blanks from one margin to the other until `wanted` of them are on the left.
size_t set_left_margin(const Margins& margins, size_t wanted) {
    const std::span<char> text = margins.text;
    const size_t new_start = wanted <= margins.left ? margins.left - wanted : text.size() - (wanted - margins.left);
    std::ranges::rotate(text, text.begin() + new_start);
    return text.size();
}

}  // namespace

int32_t al_text_width(tss_string text) {
    return TSSmbs_width(text);
}

TextExtent al_esc_text_scan(tss_string text) {
    const std::vector<std::string_view> lines = lines_of(text);
    int32_t widest = TSSmbs_width(lines.back()) - trailing_blanks(lines.back());
    for (const std::string_view line : std::span(lines).first(lines.size() - 1))
        widest = std::max(widest, TSSmbs_width(line));
    return {static_cast<int32_t>(lines.size()), widest};
}

int32_t al_esc_text_copy(tss_string text, int32_t line, std::span<char> out) {
    std::ranges::fill(out, ' ');
    const std::vector<std::string_view> lines = lines_of(text);
    if (line < 1 || line > std::ssize(lines)) return 0;
    const std::string_view wanted = lines[line - 1];
    wanted.copy(out.data(), out.size());
    return TSSmbs_width(wanted) - trailing_blanks(wanted);
}

int32_t al_esc_text_copy_to_end(tss_string text, int32_t line, std::span<char> out) {
    std::ranges::fill(out, ' ');
    const std::vector<std::string_view> lines = lines_of(text);
    if (line < 1 || line > std::ssize(lines)) return 0;
    std::string joined;
    for (size_t at = static_cast<size_t>(line - 1); at < lines.size(); ++at) {
        if (at >= static_cast<size_t>(line)) joined += ' ';
        joined += lines[at];
    }
    joined.copy(out.data(), out.size());
    return TSSmbs_width(joined) - trailing_blanks(joined);
}

size_t text_shift_left(std::span<char> field) {
    return set_left_margin(margins_of(field), 0);
}

size_t text_shift_right(std::span<char> field) {
    const Margins margins = margins_of(field);
    return set_left_margin(margins, margins.left + margins.right);
}

size_t text_centre(std::span<char> field) {
    const Margins margins = margins_of(field);
    return set_left_margin(margins, (margins.left + margins.right) / 2);
}

}  // namespace tarv
