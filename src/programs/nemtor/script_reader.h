#pragma once

#include <optional>
#include <string>

#include "env/streams/stream.h"

namespace tarv {

struct ScriptQuery {
    std::string actions;  // empty when it has none of its own
    std::string text;
    int line = 0;  // where it begins
};

/// Takes a script apart as it reads it: [ '@'<actions> ] <query> [ ';' ... ]. A semicolon within quotes, parentheses
/// or a comment belongs to the query. A script is text: a NUL ends it, as one that cannot be read.
class ScriptReader {
public:
    /// `script` must outlive it.
    explicit ScriptReader(al_stream& script) : script_(script) {}

    /// Nothing at the end, or when the script cannot be read on: see refusal.
    std::optional<ScriptQuery> qpc_read_query();
    /// Why the script ended before its end, or empty.
    const std::string& refusal() const { return refusal_; }

private:
    /// The next byte, or -1 at the end.
    int next();
    void skip_white_space();
    /// Reads up to a blank, a newline or a semicolon, and returns what ended the word (-1 for the end).
    int read_action_word(std::string& word);
    void read_query_text(ScriptQuery& query);
    al_stream& script_;
    int pending_ = -2;  // a byte read ahead, or -2
    int line_ = 1;
    std::string refusal_;
};

}  // namespace tarv
