#include "command_server/stream/option_table.h"

#include <strings.h>

#include <cctype>

#include "command_server/stream/trace.h"
#include "util/strings.h"

namespace tarv::Application {
namespace {

using TokenKind = OptionTable::TokenKind;

constexpr std::string_view kMask = "********";
constexpr std::string_view kTicketMark = "PGT:";

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool ends_entry(TokenKind kind) {
    return kind == TokenKind::kEnd || kind == TokenKind::kSemicolon;
}

/// Passes over tokens up to the entry's end; the kind of the token that ended it.
TokenKind skip_entry(std::string_view text, size_t& position, TokenKind current) {
    while (!ends_entry(current)) current = OptionTable::hollin_next_option_token(text, position).kind;
    return current;
}

}  // namespace

OptionTable::Token OptionTable::hollin_next_option_token(std::string_view text, size_t& position) {
    while (position < text.size() && text[position] == ' ') ++position;
    Token token{.begin = position, .end = position};
    if (position >= text.size()) return token;
    const char first = text[position];
    if (first == ';' || first == '=') {
        token.kind = first == ';' ? TokenKind::kSemicolon : TokenKind::kEquals;
        token.end = ++position;
        return token;
    }
    token.kind = TokenKind::kWord;
    if (first == '\'') {
        for (++position; position < text.size(); ++position) {
            if (text[position] != '\'') {
                token.word += text[position];
            } else if (position + 1 < text.size() && text[position + 1] == '\'') {
                token.word += '\'';
                ++position;
            } else {
                ++position;
                break;
            }
        }
    } else {
        while (position < text.size() && text[position] != ';' && text[position] != '=') token.word += text[position++];
        while (!token.word.empty() && token.word.back() == ' ') token.word.pop_back();
    }
    token.end = position;
    return token;
}

void OptionTable::register_name(std::string_view name) {
    values_.emplace(lowered(name), std::nullopt);
}

void OptionTable::hollin_parse_option_text(std::string_view text) {
    size_t position = 0;
    for (;;) {
        Token name = hollin_next_option_token(text, position);
        if (name.kind == TokenKind::kEnd) return;
        if (name.kind == TokenKind::kSemicolon) continue;
        if (name.kind != TokenKind::kWord) {
            if (skip_entry(text, position, name.kind) == TokenKind::kEnd) return;
            continue;
        }
        const Token equals = hollin_next_option_token(text, position);
        if (equals.kind != TokenKind::kEquals) {
            if (skip_entry(text, position, equals.kind) == TokenKind::kEnd) return;
            continue;
        }
        const Token value = hollin_next_option_token(text, position);
        std::optional<std::string> accepted;
        TokenKind after = value.kind;
        if (value.kind == TokenKind::kWord) {
            after = hollin_next_option_token(text, position).kind;
            if (!ends_entry(after)) {
                if (skip_entry(text, position, after) == TokenKind::kEnd) return;
                continue;
            }
            accepted = value.word;
        } else if (value.kind == TokenKind::kEquals) {
            if (skip_entry(text, position, after) == TokenKind::kEnd) return;
            continue;
        }
        const std::string shown_value =
            accepted ? (hollin_secret_option(name.word) ? hollin_masked_value(name.word, *accepted) : *accepted)
                     : "nul";
        hollin_trace("key=<%s> value=<%s>\n", name.word.c_str(), shown_value.c_str());
        if (auto known = values_.find(lowered(name.word)); known != values_.end()) {
            known->second = std::move(accepted);
            hollin_trace("Set key=<%s> value=<%s>\n", name.word.c_str(), shown_value.c_str());
        }
        if (after == TokenKind::kEnd) return;
    }
}

const std::optional<std::string>* OptionTable::find(std::string_view name) const {
    const auto known = values_.find(lowered(name));
    return known == values_.end() ? nullptr : &known->second;
}

std::optional<std::string> OptionTable::value(std::string_view name) const {
    const std::optional<std::string>* found = find(name);
    return found ? *found : std::nullopt;
}

bool hollin_secret_option(std::string_view name) {
    return same_name(name, "QRV_OSPASSWORD") || same_name(name, "QRV_SSOCREDENTIALS");
}

std::string hollin_masked_value(std::string_view name, std::string_view value) {
    if (same_name(name, "QRV_SSOCREDENTIALS") && value.starts_with(kTicketMark))
        return std::string(kTicketMark) + std::string(kMask);
    return std::string(kMask);
}

std::string hollin_mask_option_text(std::string_view text) {
    std::string masked;
    size_t position = 0;
    size_t copied = 0;
    bool expect_name = true;
    std::string name;
    for (;;) {
        const OptionTable::Token token = OptionTable::hollin_next_option_token(text, position);
        if (token.kind == TokenKind::kEnd) break;
        if (token.kind == TokenKind::kSemicolon) {
            expect_name = true;
            continue;
        }
        if (expect_name) {
            expect_name = false;
            name = token.kind == TokenKind::kWord ? token.word : std::string();
            continue;
        }
        if (token.kind != TokenKind::kEquals || !hollin_secret_option(name)) continue;
        // Everything up to the entry's end, whatever its form, stands for the secret.
        size_t scan = position;
        size_t stop = position;
        OptionTable::Token rest = OptionTable::hollin_next_option_token(text, scan);
        const size_t first = rest.begin;
        const std::string first_word = rest.kind == TokenKind::kWord ? rest.word : std::string();
        const bool has_value = !ends_entry(rest.kind);
        while (!ends_entry(rest.kind)) {
            stop = rest.end;
            rest = OptionTable::hollin_next_option_token(text, scan);
        }
        if (has_value) {
            masked.append(text.substr(copied, first - copied));
            masked += hollin_masked_value(name, first_word);
            copied = stop;
        }
        position = stop;
        name.clear();
    }
    masked.append(text.substr(copied));
    return masked;
}

}  // namespace tarv::Application
