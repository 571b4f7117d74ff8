/*
 * Splits a script into queries, reading it byte by byte. Everything goes through next, which
 * counts lines and can take one byte back through pending_. A query starts with optional action
 * words and then runs to a semicolon outside quotes, parentheses and comments. A read error or a
 * NUL sets the refusal, and from then on the stream is not read again.
 */
#include "programs/nemtor/script_reader.h"

#include <cerrno>
#include <utility>

#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kEnd = -1;
constexpr int kNothingAhead = -2;

bool is_white_space(int c) {
    return c >= 0 && kWhiteSpace.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<ScriptQuery> ScriptReader::qpc_read_query() {
    ScriptQuery query;
    skip_white_space();
    int c = next();
    // Several action words may precede a query; the last one counts, since each read clears the
    // word.
    while (c == '@') {
        if (read_action_word(query.actions) == kEnd) return std::nullopt;
        skip_white_space();
        c = next();
    }
    if (c == kEnd || !refusal_.empty()) return std::nullopt;
    pending_ = c;
    // The pushed-back byte is not a newline, so line_ is still the line on which the query begins.
    query.line = line_;
    read_query_text(query);
    if (!refusal_.empty()) return std::nullopt;
    return query;
}

int ScriptReader::next() {
    // The end can be pushed back too, which is why "nothing ahead" needs a number of its own.
    if (pending_ != kNothingAhead) return std::exchange(pending_, kNothingAhead);
    if (!refusal_.empty()) return kEnd;
    const int c = sgetc(script_);
    if (c < 0) {
        if (script_.failed()) refusal_ = formatted("Read of the script failed (errno %d)\n", errno);
        return kEnd;
    }
    if (c == '\0') {
        refusal_ = formatted("The script has a NUL byte at line %d\n", line_);
        return kEnd;
    }
    if (c == '\n') ++line_;
    return c;
}

void ScriptReader::skip_white_space() {
    int c = next();
    while (is_white_space(c)) c = next();
    pending_ = c;
}

int ScriptReader::read_action_word(std::string& word) {
    word.clear();
    for (int c = next();; c = next()) {
        if (c == kEnd || c == ';' || is_white_space(c)) {
            pending_ = c;
            return c;
        }
        word += static_cast<char>(c);
    }
}

void ScriptReader::read_query_text(ScriptQuery& query) {
    int depth = 0;
    for (int c = next(); c != kEnd; c = next()) {
        if (c == ';' && depth == 0) return;
        query.text += static_cast<char>(c);
        if (c == '(') ++depth;
        // A surplus ')' is ignored; a negative depth would keep later semicolons from ending the
        // query.
        if (c == ')' && depth > 0) --depth;
        if (c != '\'' && c != '"' && c != '|') continue;
        const int closing = c == '|' ? '\n' : c;
        for (c = next(); c != kEnd; c = next()) {
            query.text += static_cast<char>(c);
            if (c == closing) break;
        }
        if (c == kEnd) return;
    }
}

}  // namespace tarv
