#include "util/short_options.h"

#include <cstdio>
#include <cstdlib>

namespace tarv {

namespace {

int bad_option(const ShortOptions& options, const char* problem) {
    if (options.report_errors) {
        const std::string_view named = options.named();
        std::fprintf(stderr, "%s: %s -- %.*s\n", options.arguments[0], problem, static_cast<int>(named.size()),
                     named.data());
    }
    return kBadOption;
}

}  // namespace

void answer_help(std::span<char* const> arguments, const UsagePrinter& usage) {
    if (arguments.size() < 2 || std::string_view(arguments[1]) != "--help") return;
    usage(stdout);
    std::exit(std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

int al_getopt(ShortOptions& options) {
    if (options.usage && options.index == 1 && options.offset == 1) answer_help(options.arguments, options.usage);
    if (options.index >= options.arguments.size()) return kEndOfOptions;
    const std::string_view argument = options.arguments[options.index];
    if (options.offset >= argument.size() || !argument.starts_with('-')) return kEndOfOptions;
    if (argument == "--") {
        ++options.index;
        return kEndOfOptions;
    }
    options.word = {};
    if (options.offset == 1 && argument.starts_with("--")) {
        // Read letter by letter, "--name" would be taken for the options it happens to spell.
        ++options.index;
        options.letter = '-';
        options.word = argument;
        return bad_option(options, "illegal option");
    }

    options.letter = argument[options.offset++];
    const std::string_view rest = argument.substr(options.offset);
    const size_t listed = options.letter == ':' ? std::string_view::npos : options.letters.find(options.letter);
    const bool takes_value = listed != std::string_view::npos && options.letters.substr(listed + 1).starts_with(':');
    if (rest.empty() || takes_value) {
        ++options.index;
        options.offset = 1;
    }

    if (listed == std::string_view::npos) return bad_option(options, "illegal option");
    if (takes_value) {
        if (rest.empty() && options.index == options.arguments.size()) {
            return bad_option(options, "option requires an argument");
        }
        options.value = rest.empty() ? options.arguments[options.index++] : rest;
    }
    return static_cast<unsigned char>(options.letter);
}

}  // namespace tarv
