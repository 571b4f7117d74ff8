#include "programs/nemtor/script_reader.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv {

std::optional<ScriptQuery> ScriptReader::qpc_read_query() {
    ScriptQuery query;
    for (skip_white_space(); rest_.starts_with('@'); skip_white_space()) {
        query.actions = take(rest_.find_first_of(" \t\r\n;")).substr(1);
    }
    if (rest_.empty()) return std::nullopt;
    query.line = line_;
    query.text = take(query_length());
    take(1);
    return query;
}

std::string_view ScriptReader::take(size_t length) {
    const std::string_view taken = rest_.substr(0, length);
    rest_.remove_prefix(taken.size());
    line_ += static_cast<int>(std::ranges::count(taken, '\n'));
    return taken;
}

void ScriptReader::skip_white_space() {
    take(rest_.find_first_not_of(kWhiteSpace));
}

size_t ScriptReader::query_length() const {
    int depth = 0;
    for (size_t at = 0; at < rest_.size(); ++at) {
        const char c = rest_[at];
        if (c == ';' && depth == 0) return at;
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == '\'' || c == '"' || c == '|') at = std::min(rest_.find(c == '|' ? '\n' : c, at + 1), rest_.size());
    }
    return rest_.size();
}

}  // namespace tarv
