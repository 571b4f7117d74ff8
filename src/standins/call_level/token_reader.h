#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "standins/call_level/token_spans.h"

namespace tarv::call_level {

/// The text of a string literal, its doubled quotes made single.
std::string literal_text(std::string_view literal);

/// Walks the tokens of one statement from the front, as the administrative statements of a dialect are read. Each
/// read that does not match takes nothing.
class TokenReader {
public:
    explicit TokenReader(TokenSpan tokens) : tokens_(tokens) {}

    /// The words and symbols of the pattern, blank-separated, in any case.
    bool take(std::string_view pattern);
    /// A quoted name, or a plain word.
    std::optional<std::string> name();
    /// A quoted name only.
    std::optional<std::string> quoted_name();
    /// A string literal's text.
    std::optional<std::string> literal();
    bool done() const { return at_ == tokens_.size(); }

protected:
    TokenSpan tokens_;
    size_t at_ = 0;
};

}  // namespace tarv::call_level
