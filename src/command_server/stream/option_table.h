// Option texts: entries NAME=VALUE separated by ";". Names ignore case; a value in single quotes keeps ";", "=" and
// blanks, a doubled quote standing for one. Only names registered beforehand take a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql/base/hash_table.h"

namespace tarv::Application {

class OptionTable {
public:
    enum class TokenKind { kEnd, kSemicolon, kEquals, kWord };
    struct Token {
        TokenKind kind = TokenKind::kEnd;
        std::string word;
        size_t begin = 0;  // the token's bytes in the text, quotes included
        size_t end = 0;
    };

    /// Makes `name` known, without a value.
    void register_name(std::string_view name);
    /// Parses the text into the table; a later entry for a name replaces an earlier one. The accepted entries are
    /// traced, secrets masked.
    void hollin_parse_option_text(std::string_view text);
    /// The value, or nothing when the name is unknown, was not given, or was given without a value.
    const std::optional<std::string>* find(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
    bool given(std::string_view name) const { return value(name).has_value(); }

    /// The next token of `text` from `position`.
    static Token hollin_next_option_token(std::string_view text, size_t& position);

private:
    std::unordered_map<std::string, std::optional<std::string>, SQLStringCrc32Hash> values_;
};

/// Whether the value of an option with this name is a secret: QRV_OSPASSWORD, QRV_SSOCREDENTIALS.
bool hollin_secret_option(std::string_view name);
/// How a secret value is shown: "********", and "PGT:********" for a ticket that is marked so.
std::string hollin_masked_value(std::string_view name, std::string_view value);
/// The option text with what follows "=" of every secret name, up to its entry's end, replaced by "********".
std::string hollin_mask_option_text(std::string_view text);

}  // namespace tarv::Application
