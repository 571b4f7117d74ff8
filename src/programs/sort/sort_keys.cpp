#include "programs/sort/sort_keys.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace tarv {
void print_sort_usage(std::FILE* to) {
    std::fputs(
        "Usage: sort [-qe error-file] [-funbirdcmt'x'] [+beg_pos[-fnbird]] [-end_pos]] [-{o|qo} outfile] [file] "
        "...\n",
        to);
}

namespace {

int usage() {
    print_sort_usage(stderr);
    return kSortUsage;
}

int fatal(const char* message, int status) {
    std::fprintf(stderr, "%s.\n", message);
    return status;
}

/// A flag letter of a key; false for any other letter.
bool set_flag(SortKey& key, char letter) {
    switch (letter) {
        case 'b': key.blanks = true; return true;
        case 'd': key.dictionary = true; return true;
        case 'f': key.fold = true; return true;
        case 'i': key.ignore = true; return true;
        case 'r': key.reverse = true; return true;
        case 'n': key.numeric = key.blanks = true; return true;
        default: return false;
    }
}

/// m[.n]: the digits at the front of `text`, which move past them.
void read_position(std::string_view& text, int& field, int& offset) {
    const auto number = [&] {
        int value = 0;
        while (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
            if (value < 100'000'000) value = value * 10 + (text.front() - '0');
            text.remove_prefix(1);
        }
        return value;
    };
    field = number();
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        offset = number();
    }
}

void inherit_global_flags(SortSettings& settings) {
    const SortKey& g = settings.global;
    for (SortKey& key : settings.keys) {
        key.reverse |= g.reverse;
        key.blanks |= g.blanks;
        key.dictionary |= g.dictionary;
        key.fold |= g.fold;
        key.ignore |= g.ignore;
        key.numeric |= g.numeric;
    }
}

}  // namespace

std::optional<int> read_sort_command_line(std::span<char* const> arguments, SortSettings& settings) {
    const auto current = [&]() -> SortKey& { return settings.keys.empty() ? settings.global : settings.keys.back(); };
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.size() > 1 && argument[0] == '+') {
            if (settings.keys.size() == kMaxKeys) return fatal("Too many fields", kSortTooManyFields);
            SortKey& key = settings.keys.emplace_back();
            argument.remove_prefix(1);
            read_position(argument, key.start_field, key.start_offset);
            for (const char letter : argument) {
                if (!set_flag(key, letter)) return usage();
            }
            if (i + 1 < arguments.size() && arguments[i + 1][0] == '-' &&
                std::isdigit(static_cast<unsigned char>(arguments[i + 1][1]))) {
                std::string_view end = arguments[++i] + 1;
                read_position(end, key.end_field, key.end_offset);
                if (key.end_field < key.start_field) return fatal("End field is before start field", kSortBadEndField);
            }
            continue;
        }
        if (argument == "-" || argument.empty() || argument[0] != '-') {
            settings.files.emplace_back(argument);
            continue;
        }
        for (size_t at = 1; at < argument.size(); ++at) {
            const char letter = argument[at];
            // The rest of the argument, or else the next one.
            const auto value = [&]() -> std::optional<std::string> {
                const std::string_view rest = argument.substr(at + 1);
                at = argument.size();
                if (!rest.empty()) return std::string(rest);
                if (i + 1 < arguments.size()) return std::string(arguments[++i]);
                return std::nullopt;
            };
            if (set_flag(current(), letter)) continue;
            switch (letter) {
                case 'c': settings.check = true; break;
                case 'm': settings.merge = true; break;
                case 'u': settings.unique = true; break;
                case 't':
                    if (at + 1 < argument.size()) settings.separator = argument[++at];
                    break;
                case 'o':
                    if (std::optional<std::string> name = value()) settings.output = std::move(*name);
                    break;
                case 'q': {
                    const char which = at + 1 < argument.size() ? argument[++at] : '\0';
                    if (which != 'o' && which != 'e') return usage();
                    const std::optional<std::string> name = value();
                    if (!name) break;
                    if (which == 'o') {
                        settings.output = *name;
                    } else {
                        // A failed freopen would close standard error too.
                        std::FILE* file = std::fopen(name->c_str(), "w");
                        if (!file) {
                            std::fprintf(stderr, "Can not redirect%s.\n", name->c_str());
                            return kSortNoRedirect;
                        }
                        std::fclose(file);
                        if (!std::freopen(name->c_str(), "w", stderr)) return kSortNoRedirect;
                    }
                    break;
                }
                default: return usage();
            }
        }
    }
    inherit_global_flags(settings);
    return std::nullopt;
}

}  // namespace tarv
