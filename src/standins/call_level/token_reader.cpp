#include "standins/call_level/token_reader.h"

namespace tarv::call_level {

using Kind = postgres::Token::Kind;

std::string literal_text(std::string_view literal) {
    std::string text;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        text += literal[i];
        if (literal[i] == '\'') ++i;
    }
    return text;
}

bool TokenReader::take(std::string_view pattern) {
    if (!postgres::begins_with(tokens_.subspan(at_), pattern)) return false;
    at_ += static_cast<size_t>(std::ranges::count(pattern, ' ')) + 1;
    return true;
}

std::optional<std::string> TokenReader::name() {
    if (done() || (tokens_[at_].kind != Kind::kWord && tokens_[at_].kind != Kind::kName)) return std::nullopt;
    return tokens_[at_++].text;
}

std::optional<std::string> TokenReader::quoted_name() {
    if (done() || tokens_[at_].kind != Kind::kName) return std::nullopt;
    return tokens_[at_++].text;
}

std::optional<std::string> TokenReader::literal() {
    if (done() || tokens_[at_].kind != Kind::kString) return std::nullopt;
    return literal_text(tokens_[at_++].text);
}

}  // namespace tarv::call_level
