#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/strings.h"

namespace tarv {

/// A definition file: which directories hold the components whose names begin in some way. Its lines are
/// `[{user,...}]key,...:directory:...`, with a company code and a colon after the keys in the files for tables.
class DefinitionTable {
public:
    struct Format {
        bool with_company = false;
        bool local_only = false;
        bool unknown_variables_are_empty = false;
    };

    /// Reads a file below the root. Nothing when it does not open, which is logged, or is remote but must be local.
    static std::optional<DefinitionTable> al_load_definition_file(std::string_view name, Format format);

    /// The host that has the file, and so must do the lookups; empty when it is ours.
    const std::string& host() const { return host_; }

    /// The directories for the most specific key that fits. With a company, '#' in them stands for its number.
    std::vector<std::string> directories(std::string_view name, std::optional<int32_t> company = std::nullopt) const;

private:
    void add_line(std::string_view line, bool with_company);
    const std::string* find(const std::vector<std::string>& keys) const;

    std::string host_;
    StringMap<std::string> lists_;
};

/// The environment's tables, each read at first use. Null when the file cannot be read.
const DefinitionTable* package_definitions(const std::string& package);
const DefinitionTable* table_definitions();
const DefinitionTable* audit_definitions();

}  // namespace tarv
