/*
 * Turns regular expressions and LIKE patterns into the byte code that yy_regexec runs. A regular
 * expression is read in one pass: RegexCompiler takes a character, appends the item it stands for,
 * and changes that item's opcode if a '*' or a count follows. Bracket first collects its members
 * as ranges, then writes them as a bitmap or a list. Faults travel up as return values to
 * conclude, which empties the program and sets expr_err. LIKE patterns have a simpler loop of
 * their own and end in the same conclude.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "env/system/tools_version.h"
#include "expr/diagnostics.h"
#include "expr/pattern.h"
#include "expr/pattern_code.h"
#include "util/strings.h"

namespace tarv {

namespace {

using namespace pattern;
using enum PatternError;

/// Nothing when all is well.
using Fault = std::optional<PatternError>;

// A warning sets expr_err as well, so the return value, not expr_err, tells whether a pattern
// compiled.
void report(const char* severity, PatternError error, std::string_view text) {
    expr_err() = static_cast<int32_t>(error);
    yy_log("Regular expression %s nr %d (%s) in '%s'\n", severity, static_cast<int>(error), yy_regerror_text(error),
           std::string(text).c_str());
}

void append_count(std::string& code, size_t count) {
    std::array<char, sizeof(uint32_t)> bytes;
    code.append(bytes.data(), TSSput_be32(bytes, static_cast<uint32_t>(count)));
}

void append_character_item(std::string& code, tss_char c) {
    code += kCharacter;
    append_character(code, c);
}

/// What stands between '[' and ']'.
class Bracket {
public:
    /// Takes the members and the closing ']' off `rest`.
    Fault read(std::string_view& rest) {
        negated_ = rest.starts_with('^');
        if (negated_) rest.remove_prefix(1);
        // The first member is taken before ']' is looked for, so "[]a]" holds ']' and 'a'.
        do {
            // A '-' that comes first, last or behind a backslash is a member. Otherwise the range
            // starts at the upper end of the one before it, so "a-c-e" gives a to c and c to e.
            const bool is_range = !ranges_.empty() && rest.starts_with('-') && !rest.starts_with("-]");
            if (is_range) rest.remove_prefix(1);
            const tss_char member = next_member(rest);
            if (member == 0) return kUnclosedBracket;
            add(is_range ? ranges_.back().second : member, member);
        } while (!rest.starts_with(']'));
        rest.remove_prefix(1);
        return std::nullopt;
    }

    /// Such a range has become its two ends.
    bool had_reversed_range() const { return had_reversed_range_; }

    // Stored ranges run upwards, so testing the upper end covers both. This must be false before
    // append_bitmap, whose bits stand for single bytes.
    bool needs_list() const {
        return std::ranges::any_of(ranges_, [](const Range& range) { return !is_single_byte(range.second); });
    }

    void append_list(std::string& code) const {
        std::string list;
        for (const auto& [from, to] : ranges_) {
            append_character(list, from);
            append_character(list, to);
        }
        code += negated_ ? kNegatedList : kList;
        append_count(code, ranges_.size());
        // The size in bytes lets the matcher step over the list, whose characters differ in width.
        append_count(code, list.size());
        code += list;
    }

    void append_bitmap(std::string& code) const {
        std::array<uint8_t, kBitmapSize> bits{};
        for (const auto& [from, to] : ranges_) {
            for (tss_char c = from; c <= to; ++c) bits[c / 8] |= 1 << c % 8;
        }
        code += kBitmap;
        // No member is 0, so bit 0 is clear until negation sets it. A negated bitmap therefore
        // accepts four-byte characters, and a plain one refuses them.
        for (const uint8_t byte : bits) code += static_cast<char>(negated_ ? ~byte : byte);
    }

private:
    using Range = std::pair<tss_char, tss_char>;

    /// 0 at the end of the pattern or of its line.
    static tss_char next_member(std::string_view& rest) {
        const bool escaped = rest.starts_with('\\');
        if (escaped) rest.remove_prefix(1);
        const tss_char c = next_character(rest);
        // A real newline ends the pattern even behind a backslash, while an 'n' there gives a
        // newline as a member.
        if (c == '\n') return 0;
        return escaped && c == 'n' ? U'\n' : c;
    }

    // The lower end of a range is already stored as a member: for "a-c", the pair a-a is stretched
    // to a-c. A reversed "c-a" keeps c-c and adds a-a. For a single member from equals to, so
    // back() is not called on an empty vector.
    void add(tss_char from, tss_char to) {
        had_reversed_range_ |= to < from;
        if (from < to && ranges_.back().first == from) {
            ranges_.back().second = to;
        } else {
            ranges_.emplace_back(std::min(from, to), to);
        }
    }

    std::vector<Range> ranges_;
    bool negated_ = false;
    bool had_reversed_range_ = false;
};

// Holds the state of one pass, so an object compiles one pattern. The code goes straight into the
// caller's string, which is cleared first; the text must therefore not lie in it.
class RegexCompiler {
public:
    RegexCompiler(std::string_view text, std::string& code) : text_(text), rest_(text), code_(code) {}

    Fault compile(size_t max_size) {
        code_.clear();
        if (accept('^')) code_ += kAnchored;
        // The size is checked before each item and before the end mark: "ab" takes 5 bytes with
        // its kEnd, so it fits a limit of 5 and fails at 4. An item may go past the limit, but the
        // loop then stops with an error.
        while (code_.size() < max_size) {
            if (at_end()) {
                code_ += kEnd;
                return std::nullopt;
            }
            if (const Fault fault = compile_item(next_character(rest_))) return fault;
        }
        return kBufferOverflow;
    }

private:
    bool at_end() const { return rest_.empty() || rest_.starts_with('\n'); }

    bool accept(char c) {
        if (!rest_.starts_with(c)) return false;
        rest_.remove_prefix(1);
        return true;
    }

    Fault compile_item(tss_char c) {
        if (c == '*' && repeatable_) {
            code_[*repeatable_] |= kStarred;
            return std::nullopt;
        }
        // A count replaces a star, but neither changes an item that is already counted: a second
        // '{' is a plain character, and a '*' adds a bit that is set. So the two count bytes land
        // right behind the item they belong to.
        if (c == '{' && repeatable_ && (code_[*repeatable_] & kCounted) != kCounted) return compile_counts();

        // A '*' or '{' that stands for itself repeats nothing and can be repeated by nothing: the next '*' or '{'
        // finds what the last one found.
        if (c != '*' && c != '{') repeatable_ = code_.size();
        switch (c) {
            case '[': return compile_bracket();
            case '(': return open_group();
            case ')': return close_group();
            case '\\': return compile_escape();
            case '.': code_ += kAny; break;
            default:
                if (c == '$' && at_end()) {
                    code_ += kSubjectEnd;
                } else {
                    append_character_item(code_, c);
                }
        }
        return std::nullopt;
    }

    Fault compile_bracket() {
        Bracket bracket;
        if (const Fault fault = bracket.read(rest_)) return fault;
        if (bracket.had_reversed_range()) {
            if (al_dt_version_flag3()) return kRangeReversed;
            if (bracket.needs_list()) report("warning", kRangeReversed, text_);
        }
        bracket.needs_list() ? bracket.append_list(code_) : bracket.append_bitmap(code_);
        return std::nullopt;
    }

    Fault open_group() {
        if (opened_groups_ == kMaxGroups) return kTooManyGroups;
        append_group_item(kGroupStart, opened_groups_++);
        // A group cannot be repeated: the '*' in "(*" or "(a)*" stands for itself.
        repeatable_.reset();
        return std::nullopt;
    }

    Fault close_group() {
        // Catches both a ')' without its '(' and nesting. At the first ')' of "(a(b)c)", two
        // groups were opened and none closed, and 2 is not 0 + 1.
        if (opened_groups_ != closed_groups_ + 1) return kUnmatchedParenthesis;
        append_group_item(kGroupEnd, closed_groups_++);
        repeatable_.reset();
        return std::nullopt;
    }

    Fault compile_escape() {
        const tss_char c = rest_.empty() ? U'\\' : next_character(rest_);
        if (c == '\n') return kEscapedNewline;
        if (c < '1' || c > '9') {
            append_character_item(code_, c == 'n' ? U'\n' : c);
            return std::nullopt;
        }
        // A group must be closed before it is referred to, as the matcher knows its length from
        // then on; "(a\1)" is refused. Groups count from 1 in the pattern and from 0 in the code.
        if (c - '0' > closed_groups_) return kUnknownGroup;
        append_group_item(kBackReference, c - '1');
        return std::nullopt;
    }

    // Starts behind the '{'. "{3}" gives 3 and 3, "{2,4}" gives 2 and 4, and "{2,}" gives 2 and
    // kNoMaximum.
    Fault compile_counts() {
        uint8_t minimum = 0;
        if (const Fault fault = read_count(minimum)) return fault;
        uint8_t maximum = minimum;
        if (accept(',')) {
            maximum = kNoMaximum;
            if (const Fault fault = rest_.starts_with('}') ? std::nullopt : read_count(maximum)) return fault;
        }
        // Each count read ends before a ',' or a '}', so anything but '}' here is a second comma.
        if (!accept('}')) return kTooManyCommas;
        if (maximum < minimum) return kCountsReversed;

        code_[*repeatable_] |= kCounted;
        code_ += {static_cast<char>(minimum), static_cast<char>(maximum)};
        return std::nullopt;
    }

    /// Stops before the ',' or '}' that must follow.
    Fault read_count(uint8_t& count) {
        const std::string_view digits = rest_.substr(0, rest_.find_first_not_of("0123456789"));
        rest_.remove_prefix(digits.size());
        if (digits.empty() || !(rest_.starts_with(',') || rest_.starts_with('}'))) return kCountNotANumber;
        const std::optional<uint8_t> value = parse_integer<uint8_t>(digits);
        if (!value) return kCountOverflow;
        count = *value;
        return std::nullopt;
    }

    void append_group_item(Opcode opcode, size_t group) {
        code_ += {static_cast<char>(opcode), static_cast<char>(group)};
    }

    std::string_view text_;
    std::string_view rest_;
    std::string& code_;
    std::optional<size_t> repeatable_;  // the opcode of the last item, if that matches characters
    size_t opened_groups_ = 0;
    size_t closed_groups_ = 0;
};

// kAnchored and kSubjectEnd make the pattern cover the whole subject. "a%" takes 6 bytes:
// kAnchored, kCharacter, 'a', a starred kAny, kSubjectEnd and kEnd. The size is checked once, at
// the end.
Fault compile_like(std::string_view rest, std::string& code, tss_char escape, size_t max_size) {
    code.assign(1, kAnchored);
    while (const tss_char c = next_character(rest)) {
        // An escape of 0 has no effect, since a 0 ends the loop. The test comes before the
        // wildcards, so with '%' as the escape "%%" is a plain '%'. An escape at the end of the
        // pattern is followed by 0 and refused.
        if (c == escape) {
            const tss_char escaped = next_character(rest);
            if (escaped != escape && escaped != '%' && escaped != '_') return kInvalidEscape;
            append_character_item(code, escaped);
        } else if (c == '%' || c == '_') {
            code += static_cast<char>(c == '%' ? kAny | kStarred : kAny);
        } else {
            append_character_item(code, c);
        }
    }
    code += {kSubjectEnd, kEnd};
    return code.size() > max_size ? Fault(kBufferOverflow) : std::nullopt;
}

// An emptied program matches nothing in yy_regexec, and a later empty pattern does not find it
// worth keeping.
bool conclude(Fault fault, std::string_view text, std::string& program) {
    if (!fault) return true;
    program.clear();
    if (fault == kInvalidEscape) {
        expr_err() = static_cast<int32_t>(*fault);
    } else {
        report("error", *fault, text);
    }
    return false;
}

}  // namespace

const char* yy_regerror_text(PatternError error) {
    switch (error) {
        case kCountOverflow: return "Overflow in {n,m}";
        case kCountNotANumber: return "Non-digit in {n,m}";
        case kUnknownGroup: return "\\<nr> not found";
        case kEscapedNewline: return "Newline error";
        case kEmptyPattern: return "NUL (\\0) character";
        case kUnmatchedParenthesis: return "non-matching ')'";
        case kTooManyGroups: return "number of '(' larger than 9";
        case kTooManyCommas: return "{n,m} too much comma's";
        case kCountsReversed: return "{n,m} range error n > m";
        case kUnclosedBracket: return "\\0 or \\n in bracket RE";
        case kBufferOverflow: return "Buffer overflow";
        case kRangeReversed: return "Range error in bracket (start>end)";
        case kInvalidEscape: return "Invalid escape sequence";
    }
    return "";
}

bool yy_regcomp(std::string_view pattern, std::string& program, size_t max_size) {
    pattern = up_to_nul(pattern);
    // Decided before the compiler is run, as that would clear the program to be kept.
    if (pattern.empty() || pattern.starts_with('\n'))
        return !program.empty() || conclude(kEmptyPattern, pattern, program);
    return conclude(RegexCompiler(pattern, program).compile(max_size), pattern, program);
}

bool yy_likecomp(std::string_view pattern, std::string& program, char escape, size_t max_size) {
    pattern = up_to_nul(pattern);
    // An empty LIKE pattern is compiled like any other and matches just the empty subject. The
    // cast keeps an escape byte above 127 from being sign-extended.
    return conclude(compile_like(pattern, program, static_cast<unsigned char>(escape), max_size), pattern, program);
}

}  // namespace tarv
