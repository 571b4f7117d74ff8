// The command line of qdmpost, in its current and its legacy form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table_tools/tool_options.h"

namespace tarv {

struct PostOptions {
    bool current = true;
    bool separated = false;             // -t: separated ASCII files
    bool fast = false;                  // -f: rows first, indexes after the load
    bool fixed = false;                 // -x
    bool list_only = false;             // -l
    bool append = false;                // -A, -R
    bool skip_duplicates = false;       // -A
    bool replace_duplicates = false;    // -R
    bool drop = false;                  // -k, -K
    bool drop_backup = false;           // -K
    bool no_references = false;         // -n
    bool ignore_domain_errors = false;  // -i
    bool stamp_rows = false;            // -T: new times for the rcd_utc columns
    bool skip_logical = false;          // -g
    bool skip_logical_quietly = false;  // -G
    bool show_duplicates = false;       // -a
    bool no_domain_checks = false;      // -m
    bool quiet = false;                 // -s
    bool no_high_ascii = false;         // -H

    std::optional<Compnr> create_company;  // -c
    std::optional<CompanySelection> companies;
    std::optional<std::string> error_list;  // -e
    std::optional<std::string> input;       // -I
    std::optional<std::string> directory;   // -D
    char separator = '\0';
    std::optional<std::string> server;  // -d
    int32_t rows_per_transaction = 100;
    int32_t progress_interval = 100;
    std::optional<std::string> language;  // -L, five characters
    std::vector<std::string> patterns;
};

/// Reads the options; every fault ends the program, and so do the usage texts.
PostOptions qdmpost_options(std::span<char* const> arguments, bool current, int32_t rows_per_transaction);

/// Whether the whole text matches the pattern: '*', '?', [set] with ranges and '^', and '\' for a literal.
bool post_match_pattern(std::string_view text, std::string_view pattern);

}  // namespace tarv
