// tolkpack packs, lists and unpacks package archives.

#include <cstdio>

#include "builtins/archive/package_archive.h"
#include "env/log/log.h"
#include "util/short_options.h"

namespace {

void print_usage(std::FILE* to) {
    std::fputs(
        "Usage: tolkpack [-p | -u | -l] -i name [-i name...] [-o name] [-m path | -s path] [-f]\n"
        "  -p       pack the inputs into the archive -o (the default)\n"
        "  -u       unpack the archive -i into the directory -o (default: the current directory)\n"
        "  -l       list the archive -i\n"
        "  -i name  an input: a file or directory to pack, or the archive; at most 32\n"
        "  -o name  the archive to write, or the directory to unpack into\n"
        "  -m path  unpack only the entries at or below path\n"
        "  -s path  unpack everything except the entries at or below path\n"
        "  -f       overwrite an existing archive or existing files\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    tarv::log_set_progname(argv[0], tarv::kLogFile | tarv::kLogStderr);
    tarv::answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    return tarv::tolk_main(argc, argv);
}
