// zuv_explode tells where a component of an application is stored: it derives the component's logical file name from
// its first letter, explodes it along the environment's search path and prints the first file that opens.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "env/files/file_names.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/options.h"
#include "env/streams/standard_streams.h"
#include "env/streams/stream.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "ipc/remote_file_servers.h"
#include "util/short_options.h"
#include "util/strings.h"

using namespace tarv;

namespace {

constexpr size_t kPaddedNameWidth = 15;

void zuv_explode_usage(const std::string& program, std::FILE* to = stderr) {
    std::fprintf(to, "\nUsage: %s [-V] [-qo stdout-file] [-qe stderr-file] object\n", program.c_str());
}

/// The alternatives of the component's logical file name; the component itself for a kind that has none.
std::string logical_name(std::string_view component) {
    const size_t bang = component.find('!');
    const std::string_view prefix = bang == component.npos ? std::string_view() : component.substr(0, bang + 1);
    std::string_view name = bang == component.npos ? component : component.substr(bang + 1);
    if (name.empty()) return std::string(component);
    const auto logical = [&](const char* type) { return std::string(prefix) + type; };
    switch (name.front()) {
        case 'b': return formatted("%s:%.*s", logical("F_ADDF").c_str(), static_cast<int>(name.size()), name.data());
        case 'd': return formatted("%s:%.*s", logical("F_BRDD").c_str(), static_cast<int>(name.size()), name.data());
        case 'i':
        case 'p': return formatted("%s:%.*s", logical("F_SRC").c_str(), static_cast<int>(name.size()), name.data());
        case 'o': return formatted("%s:%.*s", logical("F_OBJ").c_str(), static_cast<int>(name.size()), name.data());
        case 'r': {
            std::string_view ending;
            if (name.ends_with(".dbg")) {
                ending = ".dbg";
                name.remove_suffix(ending.size());
            }
            const std::string type = logical("F_OBJ");
            const std::string stem(name), tail(ending);
            return formatted("%s:%s%s;%s:%s0%s;%s:%s%c%s", type.c_str(), stem.c_str(), tail.c_str(), type.c_str(),
                             stem.c_str(), tail.c_str(), type.c_str(), stem.c_str(), user_record().language,
                             tail.c_str());
        }
        case 'f':
        case 'm': {
            const std::string type = logical(name.front() == 'f' ? "F_FORM" : "F_MENU");
            const std::string stem(name);
            if (stem.size() > kPaddedNameWidth) return formatted("%s:%s", type.c_str(), stem.c_str());
            return formatted("%s:%-*s0;%s:%s", type.c_str(), static_cast<int>(kPaddedNameWidth), stem.c_str(),
                             type.c_str(), stem.c_str());
        }
        default: return std::string(component);
    }
}

void zuv_explode_path(const std::string& program, std::string_view component) {
    PathContext context(program, logical_name(component));
    std::optional<std::string> first, last, found;
    int last_error = 0;
    while (const std::optional<std::string> candidate = _explode_fname(context)) {
        if (!first) first = candidate;
        last = candidate;
        errno = 0;
        if (const StreamPtr stream = sopen(*candidate, "r")) {
            found = sopen_last_name();
            last_error = 0;
            break;
        }
        last_error = errno;
    }
    if (!found) {
        std::fprintf(stderr, "First exploded '%s' errno %d\n", first.value_or("").c_str(), last_error);
        std::fprintf(stderr, "Last  exploded '%s' errno %d\n", last.value_or("").c_str(), last_error);
        return;
    }
    std::printf("%s\n", found->c_str());
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    al_display_alloc_symbols();
    const std::string program = al_get_program_name();
    answer_help({argv, static_cast<size_t>(argc)}, [&](std::FILE* to) { zuv_explode_usage(program, to); });

    std::string standard_output, standard_error;
    const Action version{[] { print_version(); }, true};
    const Option options[] = {
        {"V", version},
        {"v", version},
        {"qo", &standard_output},
        {"qe", &standard_error},
    };
    const int first = al_parse_args(std::span<char* const>(argv, static_cast<size_t>(argc)), options);
    if (first < 0) {
        zuv_explode_usage(program);
        return EXIT_FAILURE;
    }
    for (const auto& [which, path, name] :
         {std::tuple('o', &standard_output, "stdout"), std::tuple('e', &standard_error, "stderr")}) {
        if (path->empty() || redirect_std_stream(which, *path) == 0) continue;
        std::fprintf(stderr, "Cannot redirect %s: %s open failed errno %d\n", name, path->c_str(), errno);
        return EXIT_FAILURE;
    }
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);
    // A component named with a host is looked for there.
    plug_in_remote_files();
    if (argc - first > 1) {
        zuv_explode_usage(program);
        return EXIT_FAILURE;
    }
    if (argc - first < 1) {
        std::fputs("No file specified\n", stderr);
        zuv_explode_usage(program);
        return EXIT_FAILURE;
    }
    zuv_explode_path(program, argv[first]);
    return EXIT_SUCCESS;
}
