#pragma once

// The command line of sort: its keys, switches and file operands.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarv {

struct SortKey {
    int start_field = 0;   // fields skipped before the key starts
    int start_offset = 0;  // characters skipped after them
    int end_field = -1;    // fields skipped from the line's start to its end; -1: to the end of the line
    int end_offset = 0;
    bool reverse = false;
    bool blanks = false;
    bool dictionary = false;
    bool fold = false;
    bool ignore = false;
    bool numeric = false;
};

inline constexpr size_t kMaxKeys = 127;

struct SortSettings {
    SortKey global;             // the flags before the first +pos, for the whole-line comparison
    std::vector<SortKey> keys;  // in command-line order, each with the global flags added
    char separator = 0;         // 0: fields are separated by runs of blanks
    bool check = false;
    bool merge = false;
    bool unique = false;
    std::optional<std::string> output;  // none: standard output
    std::vector<std::string> files;     // "-" is standard input
};

/// The usage line, which a wrong command line also gets on standard error.
void print_sort_usage(std::FILE* to);

// Exit statuses.
inline constexpr int kSortUsage = 1;
inline constexpr int kSortNoRedirect = 2;
inline constexpr int kSortAborted = 3;
inline constexpr int kSortTooManyFields = 4;
inline constexpr int kSortBadEndField = 5;
inline constexpr int kSortCannotCreate = 6;
inline constexpr int kSortReadError = 7;
inline constexpr int kSortWriteError = 8;

/// Reads the arguments after the program's name; an exit status when they end the program, after its message.
std::optional<int> read_sort_command_line(std::span<char* const> arguments, SortSettings& settings);

}  // namespace tarv
