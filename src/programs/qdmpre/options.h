// The command line of qdmpre, in its current and its legacy form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table_tools/dump_fields.h"
#include "table_tools/dump_file.h"
#include "table_tools/tool_options.h"

namespace tarv {

struct PreOptions {
    bool current = true;  // the interface that the development tools select
    int version = kNewestDumpVersion;
    std::vector<std::string> tables;
    std::optional<std::string> list_file;  // -I
    std::optional<CompanySelection> companies;
    std::string dump_name = std::string(kStandardOutputName);
    bool per_table_variable = false;  // -t
    bool per_table_fixed = false;     // -x
    std::string directory;            // -o
    char separator = '\0';
    int64_t part_limit = kLargestDumpPart;
    bool sorted = false;                                   // -S
    bool drop = false;                                     // -k
    bool drop_backup = false;                              // -K
    bool skip_logical = false;                             // -g
    std::optional<int32_t> single_language;                // -L lang
    std::vector<std::pair<int32_t, std::string>> aliases;  // -L code=alias,...
    std::optional<std::string> server;                     // -d

    bool per_table() const { return per_table_variable || per_table_fixed; }
};

/// Reads the options; every fault ends the program, and so do the usage texts.
PreOptions qdmpre_options(std::span<char* const> arguments, bool current);

/// The dump's languages: the one of -L, or all data languages in their order, with their aliases.
std::vector<LanguageSlot> qdmpre_languages(const PreOptions& options);

}  // namespace tarv
