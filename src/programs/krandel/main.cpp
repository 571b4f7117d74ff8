// krandel converts text between the internal encoding and a native character set or UTF-8.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "env/files/paths.h"
#include "env/streams/stream.h"
#include "env/system/version.h"
#include "platform/descriptor.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/native.h"
#include "text/tool_startup.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kExitCannotOpen = 2;
constexpr const char* kUtf8 = "utf-8";

constexpr const char* kUsage =
    "Usage: %s [-vdow][-l locale]\n\n"
    "This program converts multibyte character strings into TSS strings\n"
    "or vice versa. The input/output characterset is determined by setting the\n"
    "locale with the -l flag or will be read from the userfile. The default\n"
    "mode is to convert to the characterset of the vekta and may be reversed\n"
    "with the -o flag. Some additional flags are:\n\n"
    "\t-v:\t\tshow the program's version\n"
    "\t-d:\t\tshow some additional (debug) information\n"
    "\t-w:\t\tDON'T accept any (conversion) warnings,\n"
    "\t\t\tbut exit(1) instead\n"
    "\t-s <charset>:\tUse <charset> for input/output conversion\n"
    "\t\t\tThis may be used to import from <charset> to TSS\n"
    "\t\t\tor to export from TSS to <charset> (this may be\n"
    "\t\t\tused when different charactersets have been unified\n"
    "\t\t\tin TSS, like KANJI-EUC and SJIS)\n"
    "                       use utf-8 to export to utf-8\n"
    "\t-L:\t\tShow the available charactersets\n"
    "\t-I <filename>:\tuse <filename> for input instead of 'stdin'\n"
    "\t-O <filename>:  use <filename> for output instead of 'stdout'\n";

struct Request {
    bool debug = false;
    bool from_tss = false;
    bool strict = false;
    bool list_sets = false;
    std::string locale{kDefaultLocaleName};
    std::optional<std::string> character_set;
    StreamPtr input;
    StreamPtr output;

    bool uses_utf8() const { return character_set && equal_ignoring_case(*character_set, kUtf8); }
};

constinit bool warned = false;

void print_message(TssErrorKind kind, std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    if (kind == TssErrorKind::kFatal) std::exit(EXIT_FAILURE);
    warned = true;
}

bool open_file(StreamPtr& stream, const std::string& path, const char* mode) {
    StreamPtr file = sopen_path(path, mode);
    if (!file) {
        std::fprintf(stderr, "cannot open input file %s, errno %d\n", path.c_str(), errno);
        return false;
    }
    stream = std::move(file);
    return true;
}

/// The exit status, when the command line ends the program.
std::optional<int> read_command_line(std::span<char* const> arguments, Request& request) {
    ShortOptions options{arguments, "vVdowl:Ls:I:O:"};
    options.usage = [&](std::FILE* stream) {
        std::fprintf(stream, kUsage, std::string(al_base_name(arguments[0])).c_str());
    };
    for (int letter; (letter = al_getopt(options)) != kEndOfOptions;) {
        switch (letter) {
            case 'v':
            case 'V': print_version(); return EXIT_SUCCESS;
            case 'd': request.debug = true; break;
            case 'o': request.from_tss = true; break;
            case 'w': request.strict = true; break;
            case 'l': request.locale = options.value; break;
            case 'L': request.list_sets = true; break;
            case 's': request.character_set = options.value; break;
            case 'I':
                if (!open_file(request.input, std::string(options.value), "r")) return kExitCannotOpen;
                break;
            case 'O':
                if (!open_file(request.output, std::string(options.value), "w")) return kExitCannotOpen;
                break;
            default: std::fprintf(stderr, kUsage, std::string(al_base_name(arguments[0])).c_str()); return EXIT_FAILURE;
        }
    }
    return std::nullopt;
}

int list_character_sets() {
    for (uint8_t converter = 0; converter < TssGetConverterCount(); ++converter) {
        std::printf("%s\n", TssGetConverterName(converter));
    }
    std::printf("%s\n", kUtf8);
    return EXIT_SUCCESS;
}

/// A malformed byte becomes a '?', so that it does not take the rest of its line with it.
std::string convert_line(const CirvantEntry<BytesToBytes>& conversion, std::string_view line) {
    constexpr int32_t kPieceSize = 4095;
    std::string converted;
    while (!line.empty()) {
        char piece[kPieceSize];
        ConversionControl control{.source_length = static_cast<int32_t>(std::min<size_t>(line.size(), INT32_MAX)),
                                  .capacity = kPieceSize};
        const int32_t result = conversion(line.data(), piece, &control);
        converted.append(piece, control.written);
        line.remove_prefix(control.consumed);
        if (result == kIllegalSequence) {
            converted += '?';
            line.remove_prefix(1);
        }
    }
    return converted;
}

int convert_lines(Request& request) {
    const auto& conversion = request.uses_utf8() ? (request.from_tss ? CirvantTssToUtf8 : CirvantUtf8ToTss)
                                                 : (request.from_tss ? CirvantTssToNative : CirvantNativeToTss);
    if (!request.input) request.input = sdopen(platform::kStandardInput, "r");
    if (!request.output) request.output = sdopen(platform::kStandardOutput, "w");

    int count = 0;
    for (std::string line; !request.input->at_end() && !request.input->failed(); line.clear()) {
        if (request.input->read_until('\n', line, kNoLengthLimit)) line += '\n';
        if (line.empty()) break;
        const std::string converted = convert_line(conversion, line);
        if (warned && request.strict) return EXIT_FAILURE;
        sputs(converted, *request.output);
        ++count;
    }

    if (request.input->failed() || sclose(request.output) != 0) {
        std::fprintf(stderr, "cannot %s, errno %d\n", request.input->failed() ? "read input" : "write output", errno);
        return EXIT_FAILURE;
    }
    if (request.debug) std::fprintf(stderr, "Converted %d lines\n", count);
    return EXIT_SUCCESS;
}

int krandel_main(std::span<char* const> arguments) {
    Request request;
    if (const std::optional<int> status = read_command_line(arguments, request)) return *status;
    start_text_tool(arguments[0]);
    TSSchange_locale(request.locale, print_message);
    if (warned && request.strict) return EXIT_FAILURE;
    if (request.list_sets) return list_character_sets();

    std::optional<uint8_t> converter = current_locale().converter;
    if (request.character_set && !request.uses_utf8()) converter = TSSfind_converter(*request.character_set);
    if (!converter) {
        std::fprintf(stderr, "Unknown characterset: %s\n", request.character_set->c_str());
        return EXIT_FAILURE;
    }

    const ConverterScope scope(*converter);
    if (request.debug) {
        std::fprintf(stderr, "Locale = %s\nSet    = %s\n", request.locale.c_str(), TssGetCurrentConverterName());
    }
    return convert_lines(request);
}

}  // namespace
}  // namespace tarv

int main(int argc, char** argv) {
    return tarv::krandel_main({argv, static_cast<size_t>(argc)});
}
