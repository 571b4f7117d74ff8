// Starts the GNU diff that lies beside this program, after taking our own options off the command line.
#include <cstdio>
#include <span>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "platform/process.h"

using namespace tarv;

namespace {

constexpr int kTrouble = 2;

struct Redirection {
    std::string_view option;
    std::FILE* stream;
    const char* name;
    bool done = false;

    /// The file's name is the rest of the first word, or the second word.
    bool apply(std::span<char*>& words) {
        done = true;
        const char* file = words.front() + option.size();
        if (*file == '\0' && words.size() > 1) {
            words = words.subspan(1);
            file = words.front();
        }
        if (std::freopen(file, "w", stream)) return true;
        log_mesg("Redirect", 0, "Can not redirect %s to '%s'", name, file);
        return false;
    }
};

std::optional<std::vector<std::string>> words_to_pass(const char* program, std::span<char*> words) {
    Redirection output{"-O", stdout, "stdout"}, errors{"-E", stderr, "stderr"};
    std::vector<std::string> passed;
    for (; !words.empty() && words.front() != std::string_view("--"); words = words.subspan(1)) {
        const std::string_view word = words.front();
        if (Redirection& asked = word.starts_with(output.option) ? output : errors;
            word.starts_with(asked.option) && !asked.done) {
            if (!asked.apply(words)) return std::nullopt;
        } else if (word == "-u" || word == "-U" || word == "--help") {
            std::printf("Usage: %s -[uUvV] [-O file ] [-E file] <GNU diff options>\n\nGNU diff options:\n", program);
            passed.emplace_back("--help");
        } else if (word == "-v" || word == "-V" || word == "--version") {
            print_version();
            passed.emplace_back("--version");
        } else {
            passed.emplace_back(word);
        }
    }
    passed.insert(passed.end(), words.begin(), words.end());
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();

    std::string path = platform::program_path();
    const size_t name = path.rfind("diff");
    if (name == path.npos || name < path.rfind('/')) {
        log_mesg("program name", 0, "Unexpected program name '%s'", path.c_str());
        return kTrouble;
    }
    const auto arguments = words_to_pass(argv[0], std::span(argv, argc).subspan(1));
    if (!arguments) return kTrouble;

    std::fflush(nullptr);
    const auto status = platform::run({.program = path.insert(name, "g"), .arguments = *arguments});
    if (status) return status->code;
    log_mesg("start GNU diff", 0, "Can not start program '%s'", path.c_str());
    return -1;
}
