// Compresses and uncompresses files in the .Z format.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "env/files/compression.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/system/version.h"
#include "platform/descriptor.h"
#include "platform/terminal.h"
#include "util/short_options.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr const char* kUsage = "Usage: compress [-b maxbits] [-cCdDfhuvV] [file ...]\n";
constexpr const char* kHelp =
    "\nInputs:\n"
    "-b:\t\tParameter limits the max number of bits/code.\n"
    "-c:\t\tWrite output on stdout, don't remove original.\n"
    "-C:\t\tTurn off block compress.\n"
    "-d:\t\tDecompress compressed input.\n"
    "-D:\t\tDebug (verbose) output. In case of decompress: only codes are shown.\n"
    "-f:\t\tForces output file to be generated, even if the file already\n"
    "\t\texists, and even if no space is saved by compressing.\n"
    "\t\tIf -f is not used, the user will be prompted for overwrite,\n"
    "\t\totherwise, the output file will not be overwritten.\n"
    "-h:\t\tAdditional usage information\n"
    "-n:\t\tNo header: useful to uncompress old files\n"
    "-q:\t\tQuiet. No compression statistics\n"
    "-u:\t\tUnquiet. Write compression statistics\n"
    "-vV:\t\tVersion information\n"
    "\nfile ...:\tFiles to be compressed. If none specified, stdin is used.\n"
    "\nOutputs:\n"
    "file.Z:\t\tCompressed form of file with same mode, owner, and utimes\n"
    "\t\tor stdout if stdin used as input or -c flag specified\n";

constexpr int kInterrupted = 11;

volatile std::sig_atomic_t uncompressing;

void remove_output_and_exit(int signal) {
    if (const char* output = compress_output_name()) {
        const char* opening = signal != SIGSEGV ? "file " : "uncompress: corrupt input, file ";
        for (const char* piece : {opening, output, " will be removed\n"}) {
            if (signal != SIGSEGV || uncompressing) (void)platform::write_all(platform::kStandardError, piece);
        }
        std::remove(output);
    }
    std::_Exit(kInterrupted);
}

bool FileDoExist(const std::string& path) {
    if (!platform::is_terminal(platform::kStandardInput)) return true;
    std::fprintf(stderr, "%s already exists;", path.c_str());
    for (;;) {
        std::fprintf(stderr, " do you wish to overwrite %s (y or n)? ", path.c_str());
        const int answer = std::getchar();
        for (int skipped = answer; skipped != '\n'; skipped = std::getchar()) {
            if (skipped != EOF) continue;
            log_mesg("FileDoExist", 0, "Failed to read user input from stderr.\n");
            return to_lower(static_cast<char>(answer)) == 'y';
        }
        if (const char letter = to_lower(static_cast<char>(answer)); letter == 'y' || letter == 'n')
            return letter == 'y';
    }
}

void print_help(std::FILE* stream) {
    std::fprintf(stream, "%s%s", kUsage, kHelp);
}

}  // namespace

int main(int argc, char** argv) {
    answer_help({argv, static_cast<size_t>(argc)}, print_help);
    log_start_tool(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();
    ldres_load_defaults();

    auto job = compress_parse_flags({argv, static_cast<size_t>(argc)});
    if (!job) {
        std::fprintf(stderr, "\n%s", kUsage);
        return 1;
    }
    switch (job->request) {
        case CompressJob::Request::kVersion: print_version(); return 0;
        case CompressJob::Request::kHelp: print_help(stderr); return 0;
        case CompressJob::Request::kWork: break;
    }
    uncompressing = job->uncompress;
    for (const int signal : {SIGINT, SIGTERM, SIGSEGV}) std::signal(signal, remove_output_and_exit);
    if (!job->force && !job->debug) job->may_overwrite = FileDoExist;
    return process_compress_filelist(*job);
}
