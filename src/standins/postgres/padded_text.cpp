/*
 * Converts between plain text and its stored form, in C++ and through SQL functions. Text without
 * control characters takes a short path both ways, with printable_ascii_run to skip what needs no
 * look; the rest goes through the marks and escapes. The C++ and the SQL side must write the same
 * bytes for the same text, so a changed mark or escape has to change in both.
 */
#include "standins/postgres/padded_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/padding.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

constexpr std::string_view kEndMark = "\x1f\u2029", kLowBlank = "\x1e\u2028";
// In order: 0x00 and 0x01 become 01 02 and 01 03, both still below 0x02, while 0x1d to 0x1f become
// 1d 02 to 1d 04, below either mark.
constexpr char kLowEscape = 0x01, kHighEscape = 0x1d;
constexpr char kEscapeBase = 2;  // what follows an escape counts from here

// Compares as unsigned, since the bytes of a UTF-8 sequence are negative where char is signed and
// would count as controls.
bool is_control(char c) {
    return static_cast<unsigned char>(c) < ' ';
}

}  // namespace

size_t printable_ascii_run(std::string_view text) {
    // A byte below the blank sets its high bit when the blanks are taken away (the bytes before it lend it nothing),
    // and one above ASCII has it set already.
    constexpr uint64_t kBlanks = 0x2020202020202020, kHighBits = 0x8080808080808080;
    size_t at = 0;
    for (uint64_t bytes; at + sizeof bytes <= text.size(); at += sizeof bytes) {
        std::memcpy(&bytes, text.data() + at, sizeof bytes);
        if (((bytes - kBlanks) | bytes) & kHighBits) break;
    }
    while (at < text.size() && text[at] >= ' ' && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

std::string to_stored_text(std::string_view plain) {
    std::string stored;
    to_stored_text(plain, stored);
    return stored;
}

void to_stored_text(std::string_view plain, std::string& stored) {
    stored.clear();
    stored.reserve(plain.size() + kEndMark.size());
    // Nearly every text has no control character, and then only its padding moves behind the end mark.
    const std::string_view text = without_trailing(plain, ' ');
    if (std::ranges::none_of(text.substr(printable_ascii_run(text)), is_control)) {
        stored.append(text).append(kEndMark).append(plain.size() - text.size(), ' ');
        return;
    }
    // Blanks are held back until what follows tells their form: marks before a control character,
    // blanks before another, padding at the end. So "a \t" becomes a, the low blank, the tab and
    // the end mark.
    size_t blanks = 0;
    for (const char c : plain) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        for (; blanks > 0; --blanks) stored += is_control(c) ? kLowBlank : " ";
        if (is_control(c) && c <= kLowEscape) {
            stored += {kLowEscape, static_cast<char>(kEscapeBase + c)};
        } else if (is_control(c) && c >= kHighEscape) {
            stored += {kHighEscape, static_cast<char>(kEscapeBase + c - kHighEscape)};
        } else {
            stored += c;
        }
    }
    stored.append(kEndMark).append(blanks, ' ');
}

std::string from_stored_text(std::string_view stored) {
    std::string plain;
    from_stored_text(stored, plain);
    return plain;
}

void from_stored_text(std::string_view stored, std::string& plain) {
    plain.clear();
    while (!stored.empty()) {
        const auto control = std::ranges::find_if(stored, is_control);
        const size_t run = static_cast<size_t>(control - stored.begin());
        plain.append(stored.substr(0, run));
        stored.remove_prefix(run);
        if (stored.empty()) break;

        const char c = stored.front();
        size_t length = 1;
        if (stored.starts_with(kEndMark)) {
            // What follows the mark is nearly always the padding alone.
            const std::string_view padding = stored.substr(kEndMark.size());
            if (without_trailing(padding, ' ').empty()) {
                plain.append(padding);
                return;
            }
            length = kEndMark.size();
        } else if (stored.starts_with(kLowBlank)) {
            length = kLowBlank.size();
            plain += ' ';
        } else if ((c == kLowEscape || c == kHighEscape) && stored.size() > 1) {
            length = 2;
            // 01 03 gives 3 - 2 = 0x01, and 1d 04 gives 4 - 2 + 0x1d = 0x1f. An escape that is the
            // last byte is kept as it is, by the branch below.
            plain += static_cast<char>(stored[1] - kEscapeBase + (c == kHighEscape ? kHighEscape : 0));
        } else {
            plain += c;
        }
        stored.remove_prefix(length);
    }
}

std::optional<std::string_view> plain_ascii_text(std::string_view stored) {
    // A text that another program stored has no end mark; without control characters, it is its own plain text.
    const size_t run = printable_ascii_run(stored);
    const std::string_view rest = stored.substr(run);
    if (!rest.empty() && (!rest.starts_with(kEndMark) || !without_trailing(rest.substr(kEndMark.size()), ' ').empty()))
        return std::nullopt;
    // A view into `stored`, valid only as long as the text behind it.
    return stored.substr(0, run);
}

std::string padded_text_functions(const std::string& schema) {
    // The order of the replacements matters. 0x1d is escaped before 0x1e and 0x1f, whose escapes
    // begin with it, and restored after them, or 1d 02 04 would shrink to 1d 04 and then read as
    // 0x1f. concat() keeps the trailing blanks of a bpchar, which a cast to text drops.
    return replace_all(R"sql(
CREATE OR REPLACE FUNCTION SCHEMA.stored(plain text) RETURNS bpchar STABLE STRICT PARALLEL SAFE LANGUAGE sql RETURN
    regexp_replace(regexp_replace(
        replace(replace(replace(replace(plain, E'\x01', E'\x01\x03'), E'\x1d', E'\x1d\x02'), E'\x1e', E'\x1d\x03'), E'\x1f', E'\x1d\x04'),
        ' (?= *[\u0001-\u001d])', E'\x1e\u2028', 'g'), ' *$', E'\x1f\u2029\\&');
CREATE OR REPLACE FUNCTION SCHEMA.plain(stored bpchar) RETURNS text STABLE STRICT PARALLEL SAFE LANGUAGE sql RETURN
    replace(replace(replace(replace(replace(replace(concat(stored), E'\x1f\u2029', ''), E'\x1e\u2028', ' '),
        E'\x1d\x04', E'\x1f'), E'\x1d\x03', E'\x1e'), E'\x1d\x02', E'\x1d'), E'\x01\x03', E'\x01');
)sql",
                       "SCHEMA", schema);
}

}  // namespace tarv::postgres
