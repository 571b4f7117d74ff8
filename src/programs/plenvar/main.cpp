// Starts a profiler with the command line that a text file beside this program holds.
#include <cstdio>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "util/strings.h"

using namespace tarv;

namespace {

std::string profile_file() {
    const std::string program = platform::program_path();
    return program.substr(0, program.find('.', std::max(program.rfind('/'), program.rfind('.')))) + ".txt";
}

void print_help(const std::string& file) {
    std::printf(
        "This program will open a file named '%s'.\nThis file must contain at least the following 2 fields on the "
        "first line:\n"
        "(Path)Profiler (Path)ntvekta\n\nThis program can be renamed to allow profiling other executables.\n"
        "Please find more information in remaining lines of the file '%s'.\n",
        file.c_str(), file.c_str());
}

std::optional<std::string> first_line(const std::string& path) {
    // No profiler's command line is longer; a file whose first line is would only start something else.
    constexpr size_t kMaxLine = 1023;
    const StreamPtr file = sopen_path(path, "rt");
    std::string line;
    if (file && sgets(line, *file, kMaxLine + 1) && line.size() <= kMaxLine) return line;
    if (file) {
        log_mesg("Profiler", 0, "Cannot read \"%s\"", path.c_str());
    } else {
        log_mesg(
            "Profiler", 0,
            "File '%s' not found.\nThis file must contain at least the 2 fields:\n(Path)Profiler (Path)ntvekta\n\n",
            path.c_str());
    }
    return std::nullopt;
}

bool start_detached(std::vector<std::string> words) {
    if (words.empty()) return false;
    const std::string program = words.front();
    words.erase(words.begin());
    return static_cast<bool>(platform::ChildProcess::start(
        {.program = program.find('/') == program.npos ? platform::find_program(program).value_or(program) : program,
         .arguments = std::move(words),
         .own_session = true}));
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname("Plenvar", kLogFile);
    al_display_alloc_symbols();

    const std::string file = profile_file();
    if (argc == 1 || (argc == 2 && (argv[1][0] == '-' || argv[1][0] == '/'))) {
        argc == 2 && to_lower(argv[1][1]) == 'v' ? print_version() : print_help(file);
        return 0;
    }
    const auto line = first_line(file);
    if (!line) return -1;

    std::vector<std::string> words = al_split_command_line(*line);
    words.erase(words.begin());  // this program's own path
    words.insert(words.end(), argv + 1, argv + argc);
    if (!start_detached(words)) {
        log_mesg("Profiler", 0, "Could not start profiler with command line '%s' composed from file '%s'",
                 join(words, " ").c_str(), file.c_str());
        return -1;
    }
    platform::pause(std::chrono::seconds(2));
    return 0;
}
