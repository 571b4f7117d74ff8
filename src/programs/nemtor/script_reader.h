#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

struct ScriptQuery {
    std::string actions;  // empty when it has none of its own
    std::string text;
    int line = 0;  // where it begins
};

/// Takes a script apart: [ '@'<actions> ] <query> [ ';' ... ]. A semicolon within quotes, parentheses or a comment
/// belongs to the query.
class ScriptReader {
public:
    explicit ScriptReader(std::string_view script) : rest_(script) {}

    /// Nothing at the end.
    std::optional<ScriptQuery> qpc_read_query();

private:
    std::string_view take(size_t length);
    void skip_white_space();
    size_t query_length() const;

    std::string_view rest_;
    int line_ = 1;
};

}  // namespace tarv
