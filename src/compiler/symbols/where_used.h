#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "compiler/diagnostics.h"
#include "compiler/scanner/scanner_client.h"

namespace tarv::compiler {

/// The components that each source file uses, for the levels that -u selects.
class WhereUsed {
public:
    WhereUsed(LevelMask levels, const Diagnostics& diagnostics) : levels_(levels), diagnostics_(diagnostics) {}

    /// Notes a use in the current file.
    void add_where_used(std::string_view name, WhereUsedKind kind);

    /// To be told of the start of each call's arguments, and then of those for "whereused" parameters. `name` is
    /// nothing when the argument is neither a string constant nor a table.
    void begin_arguments() { previous_argument_.reset(); }
    void add_argument(std::optional<std::string_view> name, int kind);

    /// The contents of the -f file.
    std::string text() const;

private:
    using Key = std::tuple<std::string, WhereUsedKind, std::string>;  // name, kind, source file

    Key key_of(std::string_view name, WhereUsedKind kind) const;

    LevelMask levels_;
    const Diagnostics& diagnostics_;
    std::map<Key, bool> depends_on_language_;
    std::optional<Key> previous_argument_;
};

}  // namespace tarv::compiler
