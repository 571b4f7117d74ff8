// LIKE in its two pattern languages, and the null test.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sql/exec/conditions/search_condition.h"

namespace tarv {

/// The usable size of the work area that a pattern is compiled into: one byte short of its 16384.
inline constexpr size_t kLikeProgramSize = 16383;

/// Compiles `pattern` into `program`: an ANSI LIKE pattern (up to its NUL) with the escape byte (0 for none) when
/// `mode` is non-zero, else a regular expression anchored at both ends, which `anchored` holds while it is compiled.
/// Raises "22025" (325) for an escape before anything but "%", "_" or itself, and "QP999" (215) for any other
/// pattern that does not compile, a program longer than `size` included.
void sql_like_compile(int mode, std::string_view pattern, char escape, std::string& program, std::string& anchored,
                      size_t size = kLikeProgramSize);

/// `tested` LIKE `pattern` [ESCAPE `escape`]. In ANSI mode the pattern is SQL's ("%" any sequence, "_" any one
/// character); otherwise it is a regular expression of the text subsystem that must match the whole value, and
/// the escape is evaluated and checked but not used. A constant pattern is compiled once, at its first evaluation
/// with a tested value that is not NULL; any other is compiled at every evaluation.
class SQLRSSCLike final : public SQLRSSCSearchCond {
public:
    /// `escape` may be null. `ansi` is non-zero for ANSI LIKE.
    SQLRSSCLike(SQLValueExprPtr tested, SQLValueExprPtr pattern, SQLValueExprPtr escape, int ansi);

    bool IsAnsi() const { return ansi_ != 0; }
    const SQLRSSCValueExpr& Tested() const { return *tested_; }
    const SQLRSSCValueExpr& Pattern() const { return *pattern_; }
    const SQLRSSCValueExpr* Escape() const { return escape_.get(); }

    /// `Evaluate` raises "22019" (319) for an escape that is not one byte long, "22025" (325) for an ANSI pattern
    /// with the escape before anything but "%", "_" or itself, and "QP999" (215) for any other pattern that does
    /// not compile. After a failure a constant pattern is compiled again at the next evaluation.
    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    // The escape byte (0 without an escape), or nothing when the escape value is NULL.
    std::optional<char> EvaluateEscape();

    SQLValueExprPtr tested_;
    SQLValueExprPtr pattern_;
    SQLValueStore* tested_store_ = nullptr;
    SQLValueStore* pattern_store_ = nullptr;
    int constant_pattern_ = 0;
    std::optional<std::string> compiled_;  // of a constant pattern
    SQLValueExprPtr escape_;
    SQLValueStore* escape_store_ = nullptr;
    int ansi_;
    std::string work_;      // the program of a pattern that is not constant, for one evaluation
    std::string anchored_;  // a regular expression with "^" and "$" around it
};

/// Whether a database reads the escapes of an ANSI LIKE as `Evaluate` does. A database reads any character after the
/// escape as that character, where the engine takes only '%', '_' and the escape itself there and refuses the rest
/// with "22025". Only a constant pattern with a one-byte constant escape can be told before the run, and a LIKE
/// without an escape always reads alike; where this is false, the engine evaluates the condition.
bool sql_like_escapes_read_alike(const SQLRSSCLike& like);

/// `operand` IS NULL: TRUE or FALSE, never UNKNOWN. An ARRAY value is never NULL.
class SQLRSSCIsNull final : public SQLRSSCSearchCond {
public:
    explicit SQLRSSCIsNull(SQLValueExprPtr operand);

    const SQLRSSCValueExpr& Operand() const { return *operand_; }

    SQL_RS_SEARCH_COND_OVERRIDES;

private:
    SQLValueExprPtr operand_;
    SQLValueStore* operand_store_ = nullptr;
};

}  // namespace tarv
