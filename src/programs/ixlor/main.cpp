// ixlor builds the label index of a VRC from label dumps, and lists dumps and indexes.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "programs/ixlor/build.h"
#include "programs/ixlor/listing.h"
#include "util/short_options.h"

using namespace tarv;

namespace {

void print_usage(std::FILE* to = stderr) {
    const char* program = al_get_program_name().c_str();
    std::fprintf(to,
                 "\nUsage:\n\t%s -l <language> -t <tsslocale> -p <package> -vrc <VRC> -d <directory> {-a "
                 "<ancestorVRC>} [-i <ancestorIndexVRC>]\n\t%s -rl <labelfile>\n\t%s [-verbose] -ri <indexfile>\n",
                 program, program, program);
}

int refuse_with_usage() {
    print_version();
    print_usage();
    return EXIT_FAILURE;
}

class CommandLine {
public:
    explicit CommandLine(std::span<char* const> arguments) : arguments_(arguments) {}

    /// The exit status when the command line ends the run; nothing when the index is to be built. A run ended by a
    /// message, such as a wrong or missing option, exits 1, never 0: a script that starts the program must not take
    /// a refused command line for a built index.
    std::optional<int> read(BuildOptions& options);

private:
    /// The rest of the argument after `skip` characters, else the next argument.
    std::optional<std::string> value(size_t skip, const char* name) {
        const std::string_view argument = arguments_[position_];
        if (argument.size() > skip) return std::string(argument.substr(skip));
        if (position_ + 1 < arguments_.size()) return std::string(arguments_[++position_]);
        std::fprintf(stderr, "additional <%s> argument expected\n", name);
        return std::nullopt;
    }

    std::span<char* const> arguments_;
    size_t position_ = 1;
};

std::optional<int> CommandLine::read(BuildOptions& options) {
    bool verbose = false;
    bool have_index = false, have_language = false, have_package = false, have_locale = false, have_vrc = false;
    const auto once = [](bool& given, const char* option) {
        if (given) std::fprintf(stderr, "%s option already defined\n", option);
        return !std::exchange(given, true);
    };
    const char* program = al_get_program_name().c_str();
    for (; position_ < arguments_.size(); ++position_) {
        const std::string_view argument = arguments_[position_];
        if (argument.empty() || argument[0] != '-') {
            std::fprintf(stderr, "%s: unknown argument %c\n", program, argument.empty() ? ' ' : argument[0]);
            return refuse_with_usage();
        }
        const char letter = argument.size() > 1 ? argument[1] : '\0';
        std::optional<std::string> text;
        switch (letter) {
            case 'a':
                if (!(text = value(2, "AncestorVRC"))) return EXIT_FAILURE;
                options.ancestors.push_back(*text);
                break;
            case 'b': options.trace = true; break;
            case 'd':
                if (!(text = value(2, "Directory"))) return EXIT_FAILURE;
                options.directories.push_back(*text);
                break;
            case 'i':
                if (!once(have_index, "-i") || !(text = value(2, "AncestorIndexVRC"))) return EXIT_FAILURE;
                options.ancestor_index = *text;
                break;
            case 'l':
                if (!once(have_language, "-l") || !(text = value(2, "Language"))) return EXIT_FAILURE;
                options.language = text->substr(0, 1);
                break;
            case 'p':
                if (!once(have_package, "-p") || !(text = value(2, "Package"))) return EXIT_FAILURE;
                options.package = text->substr(0, 2);
                break;
            case 't':
                if (!once(have_locale, "-t") || !(text = value(2, "TssLocale"))) return EXIT_FAILURE;
                options.locale = text->substr(0, 14);
                break;
            case 'v':
                if (argument == "-verbose") {
                    verbose = true;
                } else if (argument.starts_with("-vrc")) {
                    if (!once(have_vrc, "-vrc") || !(text = value(4, "VRC"))) return EXIT_FAILURE;
                    options.vrc = *text;
                } else {
                    print_version();
                    return EXIT_SUCCESS;
                }
                break;
            case 'V': print_version(); return EXIT_SUCCESS;
            case 'r':
                if (argument.size() > 2 && argument[2] == 'l') {
                    if (!(text = value(3, "LabelFile"))) return EXIT_FAILURE;
                    return list_label_dump(*text) ? EXIT_SUCCESS : EXIT_FAILURE;
                }
                if (argument.size() > 2 && argument[2] == 'i') {
                    if (!(text = value(3, "IndexFile"))) return EXIT_FAILURE;
                    return list_label_index(*text, verbose) ? EXIT_SUCCESS : EXIT_FAILURE;
                }
                std::fprintf(stderr, "%s: illegal option %c\n", program, letter);
                return refuse_with_usage();
            default:
                // The letter after the dash, also of a long option ("--name" names '-').
                std::fprintf(stderr, "%s: illegal option %c\n", program, letter);
                return refuse_with_usage();
        }
    }
    if (options.vrc.empty()) {
        std::fputs("-vrc <VRC> arguments missing\n", stderr);
        return EXIT_FAILURE;
    }
    if (options.directories.empty()) {
        std::fputs("-d <directoy> arguments missing\n", stderr);
        return EXIT_FAILURE;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)}, [](std::FILE* to) { print_usage(to); });
    al_display_alloc_symbols();
    ldres_load_defaults();
    BuildOptions options;
    if (const std::optional<int> status = CommandLine({argv, static_cast<size_t>(argc)}).read(options)) return *status;
    if (al_init_user(kUserAnyAccount | kUserReadDataLanguages) != kUserOk) return EXIT_FAILURE;
    return build_label_index(std::move(options)) ? EXIT_SUCCESS : EXIT_FAILURE;
}
