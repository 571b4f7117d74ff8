#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "db/classic/query.h"

namespace tarv::classic {

struct qpc_token {
    int code;  // one of the grammar's tokens; 0 at the end of the text
    std::string text;
};

/// Cuts the text of a query into tokens, counting its lines in the query. Names are folded to lower case.
/// Errors go to the current query, and only a string without end stops the scan.
class Scanner {
public:
    Scanner(qp_query& query, std::string_view text);

    /// The next token. It lives as long as the scanner.
    const qpc_token& qpc_lex();

    /// The token last returned.
    const qpc_token& current() const { return tokens_.back(); }

private:
    char peek(size_t ahead = 0) const { return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0'; }
    bool take(char wanted);
    size_t take_digits();
    void skip_layout();

    // Each reads a token, or gives none after an error or for a character that is dropped.
    std::optional<qpc_token> scan();
    qpc_token scan_name(std::string text);
    std::optional<qpc_token> scan_host_variable();
    std::optional<qpc_token> scan_number();
    qpc_token scan_string();
    std::optional<qpc_token> scan_operator();

    qp_query& query_;
    std::string_view text_;
    size_t position_ = 0;
    std::deque<qpc_token> tokens_;
};

}  // namespace tarv::classic
