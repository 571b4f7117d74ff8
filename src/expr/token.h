#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

/// A character that is no token has its own code as its kind.
enum class ExprTokenKind : int32_t {
    kEnd = 0,
    kString = 258,
    kName,
    kInteger,
    kReal,
    kRegex,
    kOperand,  // $$
    kTrue,
    kFalse,
    kAssign,
    kVal = 268,
    kAbs,
    kAcos,
    kAnd,
    kAsc,
    kAsin,
    kAtan,
    kChr,
    kCos,
    kCosh,
    kDate,
    kUtc,
    kEdit,
    kExp,
    kIn,
    kInt,
    kLen,
    kLog,
    kLog10,
    kMax,
    kMin,
    kNot,
    kOr,
    kPi,
    kPos,
    kPow,
    kRound,
    kRpos,
    kStr,
    kStrip,
    kTan,
    kTanh,
    kTime,
    kSin,
    kSinh,
    kSqrt,
    kComma = 304,
    kOpenParenthesis,
    kCloseParenthesis,
    kOpenBracket,
    kCloseBracket,
    kSemicolon,
    kFmin,
    kFmax,
    kColon,
    kQuestionMark,
    kGreater = 314,
    kLess,
    kGreaterOrEqual,
    kLessOrEqual,
    kNotEqual,
    kEqual,
    kMinus,
    kPlus,
    kConcatenate,
    kRemainder,
    kDivide,
    kMultiply,
    kPower = 326,
};

/// Plain data, as compiled expressions may live in shared memory.
struct ExprToken {
    ExprTokenKind kind = ExprTokenKind::kEnd;
    uint32_t length = 0;  // of the text
    union {
        int32_t integer;
        double real;
        const char* characters = nullptr;  // followed by a NUL
        uintptr_t offset;                  // of the text in the string area, until the token is relocated
    };

    bool has_text() const {
        return kind == ExprTokenKind::kString || kind == ExprTokenKind::kName || kind == ExprTokenKind::kRegex;
    }

    /// A string, a name in lower case, or a compiled pattern.
    std::string_view text() const { return {characters, length}; }
};

}  // namespace tarv
