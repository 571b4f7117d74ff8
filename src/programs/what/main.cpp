// Prints the version markers that a file contains.
#include <cerrno>
#include <cstdio>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "env/system/startup.h"
#include "util/short_options.h"

using namespace tarv;

namespace {

void print_markers(al_stream& file) {
    constexpr std::string_view kMarker = "@(#)";
    size_t matched = 0;
    for (int byte; (byte = sgetc(file)) != EOF;) {
        matched = byte == kMarker[matched] ? matched + 1 : byte == kMarker.front();
        if (matched < kMarker.size()) continue;
        matched = 0;
        std::putchar('\t');
        while ((byte = sgetc(file)) > 0 && byte != '\n') std::putchar(byte);
        std::putchar('\n');
    }
}

void print_usage(std::FILE* stream) {
    const char* program = al_get_program_name().c_str();
    std::fprintf(stream, "%s: grep ASCII strings starting with @(#)\nusage   : %s <file>\n", program, program);
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogStderr);
    al_display_alloc_symbols();
    answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    if (argc != 2) {
        print_usage(stdout);
        return 1;
    }
    const StreamPtr file = sopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "Cannot open '%s' (errno %d)\n", argv[1], errno);
        return 1;
    }
    std::printf("%s:\n", argv[1]);
    print_markers(*file);
    if (!file->failed()) return 0;
    // Markers after the fault would go unseen: that is no answer.
    std::fprintf(stderr, "Cannot read '%s' (errno %d)\n", argv[1], errno);
    return 1;
}
