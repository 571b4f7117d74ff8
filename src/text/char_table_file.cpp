/*
 * Fills the single-byte tables from text files made of directives, comments and data lines.
 * TSSload_char_tables picks the file, and a TableFileReader goes through it line by line, with the
 * current section deciding what a data line means and which table it changes. Nothing is reset
 * between files, so entries from an earlier load stay until a line replaces or clears them.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "env/users/users.h"
#include "text/char_tables.h"
#include "text/errors.h"
#include "text/locale.h"
#include "util/escapes.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxLineLength = 254;

enum class Section { kNone, kShift, kSpace, kDigit };

/// Switched by the files, and kept from one to the next.
constinit bool debugging = false;

[[gnu::format(printf, 1, 2)]] void debug(const char* format, ...) {
    if (!debugging) return;
    va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "%s\n", vformatted(format, arguments).c_str());
    va_end(arguments);
}

/// One of kWhiteSpace.
constexpr bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Stops the build if kWhiteSpace gains a character that the predicate above does not know, or
// changes in size.
static_assert(std::ranges::all_of(kWhiteSpace, is_white_space) && kWhiteSpace.size() == 4);

/// Takes the next word off `line`; nothing unless it stands for exactly one character. Each start reads a hundred of
/// them, nearly all a plain letter, which is its own character without being unescaped.
std::optional<unsigned char> take_character_word(std::string_view& line) {
    // Afterwards `line` starts right behind the word, so a second call takes the next one. An
    // empty word or one of several characters gives nothing, but is still taken off.
    const auto start = std::ranges::find_if_not(line, is_white_space);
    const std::string_view word(start, std::ranges::find_if(start, line.end(), is_white_space));
    line = std::string_view(word.end(), line.end());
    const auto only_character = [](std::string_view text) -> std::optional<unsigned char> {
        if (text.size() != 1) return std::nullopt;
        return text[0];
    };
    return al_unescape_changes(word) ? only_character(al_unescape(word)) : only_character(up_to_nul(word));
}

void set_case_pair(unsigned char small, unsigned char capital) {
    // A byte paired with itself loses its entries; it then maps to itself and is neither lower nor
    // upper case.
    if (small == capital) {
        debug("L=%3d, U=%3d (clearing entry)", small, capital);
        TSSsb_set_upper(small, 0);
        TSSsb_set_lower(small, 0);
        return;
    }
    debug("L=%3d, U=%3d", small, capital);
    // Both bytes get both entries. For 97 and 65, upper becomes 65 and lower 97 at either index,
    // so each function accepts either case.
    for (const unsigned char c : {small, capital}) {
        TSSsb_set_upper(c, capital);
        TSSsb_set_lower(c, small);
    }
}

class TableFileReader {
public:
    TableFileReader(std::string file_name, Section section) : file_name_(std::move(file_name)), section_(section) {}

    void read(al_stream& file) {
        std::string line;
        for (int number = 1; sgets_crlf(line, file, kMaxLineLength); ++number) {
            const std::string_view text = trim(line);
            // The order matters: a directive must be tried before the line is taken as data. A
            // line that nothing accepts costs a warning, and reading goes on.
            if (text.empty() || text.starts_with('#') || obey_directive(text) || read_data(text)) continue;
            tss_error("read_iso_tables", TssErrorKind::kWarning, TssError::kErrorAtLine, number, file_name_.c_str());
        }
    }

private:
    bool obey_directive(std::string_view line) {
        // Without a ')' the npos + 1 wraps to 0, which leaves an empty directive that matches
        // nothing. Text behind the ')' is ignored.
        const std::string_view directive = line.substr(0, line.find(')') + 1);
        if (directive == "(debug on)") {
            // Switched on before the message and, below, off after it, since debug() prints only
            // while the flag is set.
            if (!std::exchange(debugging, true)) debug("Debug set on for %s", file_name_.c_str());
        } else if (directive == "(debug off)") {
            debug("Debug set off for %s", file_name_.c_str());
            debugging = false;
        } else if (directive == "(shift)") {
            enter(Section::kShift, "shift");
        } else if (directive == "(space)") {
            enter(Section::kSpace, "space");
        } else if (directive == "(digit)") {
            enter(Section::kDigit, "digit");
        } else if (directive == "(clear)") {
            clear_section();
        } else if (directive == "(end)") {
            section_ = Section::kNone;
        } else {
            return false;
        }
        return true;
    }

    void enter(Section section, const char* name) {
        debug("Reading %s table...", name);
        section_ = section;
    }

    // Affects the current section's table only, so outside a section it clears nothing.
    void clear_section() const {
        debug("Clearing...");
        if (section_ == Section::kShift) TSSsb_clear_case();
        if (section_ == Section::kSpace) TSSsb_clear_spaces();
        if (section_ == Section::kDigit) TSSsb_clear_digits();
    }

    /// False when the line is not what its section needs.
    bool read_data(std::string_view line) const {
        // Text outside a section is skipped without a warning, including unknown directives and
        // whatever follows "(end)".
        if (section_ == Section::kNone) return true;
        const std::optional<unsigned char> first = take_character_word(line);
        if (!first) return false;

        if (section_ == Section::kShift) {
            const std::optional<unsigned char> second = take_character_word(line);
            if (second) set_case_pair(*first, *second);
            // Anything behind the second word is ignored here, whereas a space or digit line must
            // hold a single word.
            return second.has_value();
        }
        if (!line.empty()) return false;
        const bool space = section_ == Section::kSpace;
        debug("%c=%3d", space ? 'S' : 'D', *first);
        (space ? TSSsb_add_space : TSSsb_add_digit)(*first);
        return true;
    }

    std::string file_name_;
    Section section_;
};

/// False when there is no such file.
bool read_table_file(std::string_view name, Section first_section) {
    // An unusable name counts as a missing file, which lets the caller try its next choice. A file
    // that opens counts as read even if some of its lines are rejected.
    if (name.empty() || !is_plain_file_name(name)) return false;
    const StreamPtr file = al_qrv_path_list(std::string("lib/nlsinf/").append(name));
    if (file) TableFileReader(sopen_last_name(), first_section).read(*file);
    return file != nullptr;
}

}  // namespace

void TSSload_char_tables(std::string_view locale) {
    static constinit bool has_default_sets = false;
    // Done once per process and before the switch is checked, so the default spaces and digits are
    // there even when no file is read. Later calls do not bring back defaults that a file has
    // cleared.
    if (!std::exchange(has_default_sets, true)) TSSsb_add_default_sets();
    if (text_support_switches().charset_only) return;

    // The first file found ends the search. The locale's file must name its sections itself, while
    // the two fallbacks start inside the shift section and may list pairs at once.
    if (!read_table_file(locale, Section::kNone) &&
        !read_table_file(al_getenv("SH_TABLE").value_or(""), Section::kShift)) {
        read_table_file("shift.tab", Section::kShift);
    }
    if (debugging) TSSsb_print_tables();
}

}  // namespace tarv
