// mirvel sets up a locale as the runtime does, and shows what the text support then knows.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "env/files/paths.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "text/cirvant.h"
#include "text/locale_table.h"
#include "text/tool_startup.h"
#include "util/short_options.h"

namespace tarv {
namespace {

constexpr const char* kUsage =
    "Usage: %s [-vs][-l locale]\n\n"
    "This program provides you with information about your locale.\n"
    "Options are:\n"
    " '-V|v': show version\n"
    " '-s'  : show the current characterset\n"
    " '-a'  : show all charactersets\n"
    " '-l'  : select another locale\n";

struct Request {
    std::string locale{kDefaultLocaleName};
    bool current_set = false;
    bool all_sets = false;
};

/// The exit status, when the command line ends the program.
std::optional<int> read_command_line(std::span<char* const> arguments, Request& request) {
    ShortOptions options{arguments, "vVsfl:a"};
    options.usage = [&](std::FILE* stream) {
        std::fprintf(stream, kUsage, std::string(al_base_name(arguments[0])).c_str());
    };
    for (int letter; (letter = al_getopt(options)) != kEndOfOptions;) {
        switch (letter) {
            case 'v':
            case 'V': print_version(); return EXIT_SUCCESS;
            case 's': request.current_set = true; break;
            case 'a': request.all_sets = true; break;
            case 'l': request.locale = options.value; break;
            case 'f': break;
            default: std::fprintf(stderr, kUsage, std::string(al_base_name(arguments[0])).c_str()); return EXIT_FAILURE;
        }
    }
    return std::nullopt;
}

void print_message(TssErrorKind kind, std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    if (kind == TssErrorKind::kFatal) std::exit(EXIT_FAILURE);
}

void print_character_set(uint8_t converter) {
    std::printf(
        "\nCharacter set definition for %s\n"
        "+-----------------+-----------------+\n"
        "|      NATIVE     |        TSS      |\n"
        "|-----------------+-----------------|\n"
        "|  from  |   to   |  from  |    to  |\n"
        "+-----------------+-----------------+\n"
        "+-----------------+-----------------+\n",
        TssGetConverterName(converter));
}

void print_report(const Request& request) {
    std::printf("User               : %s\n%s", user_record().name.c_str(), describe_locale(current_locale()).c_str());
    if ((TSSstate_flags() & kCharacterSetsShared) != 0) std::puts("Charactersets are shared.");
    if ((TSSstate_flags() & kLocalesShared) != 0) std::puts("Locales are shared.");

    if (request.all_sets) {
        for (uint8_t converter = 0; converter < TssGetConverterCount(); ++converter) print_character_set(converter);
    } else if (request.current_set) {
        print_character_set(current_locale().converter);
    }
}

int mirvel_main(std::span<char* const> arguments) {
    start_text_tool(arguments[0]);
    Request request;
    if (const std::optional<int> status = read_command_line(arguments, request)) return *status;

    TSSkeep_error_handler(true);
    TSSchange_locale(request.locale, print_message);
    print_report(request);
    return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::mirvel_main({argv, static_cast<size_t>(argc)});
}
