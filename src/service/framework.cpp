#include "service/framework.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "env/system/version.h"
#include "platform/service_control.h"
#include "service/message_box.h"
#include "service/service_main.h"
#include "service/verbs.h"
#include "util/short_options.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kNoEnvironment = -1;

struct Verb {
    uint32_t bit;
    const char* name;
    const char* activity;
    bool (*run)(const ServiceIdentity&, const std::vector<std::string>&);
};

constexpr Verb kVerbs[] = {
    {kVerbInstall, "install", "Installing", install_verb},
    {kVerbStart, "start", "Starting", start_verb},
    {kVerbStop, "stop", "Stopping", stop_verb},
    {kVerbRemove, "remove", "Removing", remove_verb},
};

int exit_code(bool succeeded) {
    return succeeded ? EXIT_SUCCESS : EXIT_FAILURE;
}

void svcfwk_usage(std::FILE* stream, const ServiceProgram& program, const char* program_path) {
    std::fprintf(stream, "Usage:\n%s -[V|v]   to print version information\n", program_path);
    for (const Verb& verb : kVerbs) {
        if (program.verbs & verb.bit) {
            std::fprintf(stream, "%s -%-7s to %-7s the service\n", program_path, verb.name, verb.name);
        }
    }
}

const Verb* find_verb(const ServiceProgram& program, std::string_view word) {
    const auto found = std::ranges::find_if(
        kVerbs, [&](const Verb& verb) { return (program.verbs & verb.bit) && equal_ignoring_case(word, verb.name); });
    return found == std::end(kVerbs) ? nullptr : found;
}

int run_verb(const ServiceProgram& program, const Verb& verb, const char* program_path,
             const std::vector<std::string>& arguments) {
    const ServiceIdentity service = identify_service(program);
    if (program.scope != ServiceScope::per_environment) {
        std::printf("%s system-wide service '%s' (%s)\n", verb.activity, service.display_name.c_str(),
                    service.directory.c_str());
    } else if (!service.environment.empty()) {
        std::printf("%s service '%s' for environment '%s' (%s):\n", verb.activity, service.display_name.c_str(),
                    service.environment.c_str(), service.directory.c_str());
    } else {
        std::printf("QRV-path '%s' is not a valid environment\n", service.directory.c_str());
        return kNoEnvironment;
    }
    enter_service_directory(service, program_path);
    return exit_code(verb.run(service, arguments));
}

/// `args` are the program, the service option, the service's name and its start arguments.
bool run_as_started(const ServiceProgram& program, std::span<char* const> args) {
    const std::optional<ServiceIdentity> service = identify_service(program, args[2]);
    if (service) return service_main(program, *service, args[0], {args.begin() + 3, args.end()});
    enter_service_directory(identify_service(program), args[0]);
    svc_message_box("Old-style environment-specific service without environment name not supported anymore");
    return false;
}

}  // namespace

int SvcMainEx(const ServiceProgram& program, std::span<char* const> args) {
    return SvcMainEx2(program, args, nullptr);
}

int SvcMainEx2(const ServiceProgram& program, std::span<char* const> args, const ArgumentHandler& handle_arguments) {
    // A program with arguments of its own reads "--help" as one of them.
    if (!handle_arguments) answer_help(args, [&](std::FILE* stream) { svcfwk_usage(stream, program, args[0]); });
    if (args.size() == 1) return exit_code(service_main(program, identify_service(program), args[0], {}));
    if (args.size() > 2 && args[1] == platform::kServiceOption) return exit_code(run_as_started(program, args));

    std::string_view word = args[1];
    if (word.starts_with('-') || word.starts_with('/')) word.remove_prefix(1);
    if (const Verb* verb = find_verb(program, word)) {
        const bool takes_arguments = verb->bit != kVerbStart || handle_arguments;
        return run_verb(program, *verb, args[0], {takes_arguments ? args.begin() + 2 : args.end(), args.end()});
    }

    if (equal_ignoring_case(word, "V")) {
        print_version();
    } else if (handle_arguments) {
        return handle_arguments(args);
    } else {
        const bool asked = word == "?" || equal_ignoring_case(word, "help");
        if (!asked) std::fprintf(stderr, "Unknown option '%s'\n", args[1]);
        svcfwk_usage(asked ? stdout : stderr, program, args[0]);
        return exit_code(asked);
    }
    return EXIT_SUCCESS;
}

}  // namespace tarv
