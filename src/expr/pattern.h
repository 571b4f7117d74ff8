#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Regular expressions and LIKE patterns over TSS text. The dialect has characters, '.', '*', brackets, '^', '$',
// up to nine groups that do not nest, counts in braces and back references; it has no alternation.

namespace tarv {

/// What a failed compilation leaves in `expr_err`.
enum class PatternError : int32_t {
    kCountOverflow = 11,
    kCountNotANumber = 16,
    kUnknownGroup = 25,
    kEscapedNewline = 36,
    kEmptyPattern = 41,
    kUnmatchedParenthesis = 42,
    kTooManyGroups = 43,
    kTooManyCommas = 44,
    kCountsReversed = 46,
    kUnclosedBracket = 49,
    kBufferOverflow = 50,
    kRangeReversed = 60,
    kInvalidEscape = 61,
};

const char* yy_regerror_text(PatternError error);

inline constexpr size_t kAnyProgramSize = SIZE_MAX;

/// Replaces `program` by the compiled pattern, of at most `max_size` bytes. An empty pattern keeps the
/// program that is there. On an error: logs it through `yy_log`, sets `expr_err`, empties `program`, returns false.
bool yy_regcomp(std::string_view pattern, std::string& program, size_t max_size = kAnyProgramSize);

/// The same for a LIKE pattern, which must match a whole subject. `escape` is 0 when there is none; a wrong use
/// of it is not logged.
bool yy_likecomp(std::string_view pattern, std::string& program, char escape, size_t max_size = kAnyProgramSize);

struct PatternMatch {
    size_t start;
    size_t length;

    bool operator==(const PatternMatch&) const = default;
};

/// The leftmost match of a compiled pattern; the subject ends at its first NUL.
std::optional<PatternMatch> yy_regexec(std::string_view subject, std::string_view program);

}  // namespace tarv
