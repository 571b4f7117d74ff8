// halmot answers questions about the system's users for scripts and 4GL programs: one command a run, answered by the
// exit status and, for some commands, lines on standard output.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/streams/standard_streams.h"
#include "env/system/version.h"
#include "env/users/users.h"
#include "platform/account.h"
#include "platform/file.h"
#include "programs/halmot/password_ageing.h"
#include "util/short_options.h"
#include "util/strings.h"

using namespace tarv;

namespace {

enum class Command {
    none,
    check_user,
    check_group,
    check_password_ageing,
    get_password,
    os_type,
    change_password,
    check_password
};

struct Request {
    Command command = Command::none;
    std::vector<std::string> arguments;
    bool ageing_notification = false;  // -p
};

constexpr int kTestTime = 604'800;
constexpr int kGetPasswordStatus = -8;
constexpr int kChangePasswordStatus = -1;

/// The kind of this platform among those that the command set knows: 1 NT, 3 unix, 5 OS/400.
constexpr int kOsPlatform = 3;

struct OsType {
    const char* name;
    int platform;
};
constexpr OsType kOsTypes[] = {{"unix", 3}, {"NT", 1}, {"os400", 5}};

void print_usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "Usage: %s [-pUuVv] [-qo outfile] [-qe errfile] -getpwd <user> | -chkpwd <user> | -chkuser <user> | "
                 "-chkgroup <group> | -ostype <ostype> | -chkpasswd <user> <password> | -chgpwd <user> <old "
                 "password> <new password>\n\n",
                 program);
    std::fputs(
        "-p                : Tag for Aged Password Notification. Has only effect with some other flags, e.g. "
        "-chkpwd.\n"
        "-U or -u          : Print usage\n"
        "-V or -v          : Print release number\n"
        "-qo outfile       : Redirect standard output to file outfile\n"
        "-qe errfile       : Redirect error output to file errfile\n"
        "-chkuser <user>   : Returns 0 if user exists, else 1.\n"
        "-chkgroup <group> : Returns 0 if group exists, else 1.\n"
        "-chkpwd <user>    : Check password aging: Returns 0 if successful, else 1.\n"
        "-getpwd <user>    : Returns 0 if successful, else 1.\n"
        "-ostype <osname>  : Returns 0 if ostype is osname, else 1.\n"
        "-chkpasswd <user> <password> : Validate password: Returns if 0 if passwd is ok, else 1\n"
        "-chgpwd <user> <old password> <new password> : changes <user> password\n"
        "                    osname can be NT, OS400 or UNIX\n"
        "\n",
        to);
}

struct CommandOption {
    const char* name;
    Command command;
    size_t arguments;
    bool optional;  // without all its arguments it is passed over, not fatal
};

constexpr CommandOption kCommands[] = {
    {"-chkuser", Command::check_user, 1, false},
    {"-chkgroup", Command::check_group, 1, false},
    {"-chkpwd", Command::check_password_ageing, 1, false},
    {"-getpwd", Command::get_password, 1, false},
    {"-ostype", Command::os_type, 1, false},
    {"-chgpwd", Command::change_password, 3, true},
    {"-chkpasswd", Command::check_password, 2, true},
};

void redirect(char stream, const char* option, std::span<char* const> args, size_t& next) {
    if (next + 1 >= args.size()) {
        std::fprintf(stderr, "Missing output file with option %s\n", option);
        std::exit(EXIT_FAILURE);
    }
    const char* path = args[++next];
    if (redirect_std_stream(stream, path) != 0) {
        std::fprintf(stderr, "Cannot redirect output: %s open failed errno %d\n", path, errno);
        std::exit(EXIT_FAILURE);
    }
}

Request walk(std::span<char* const> args) {
    Request request;
    for (size_t next = 1; next < args.size(); ++next) {
        const std::string_view word = args[next];
        if (word == "-p") {
            request.ageing_notification = true;
        } else if (word == "-U" || word == "-u") {
            request.command = Command::none;
        } else if (word == "-V" || word == "-v") {
            print_version();
            std::exit(EXIT_FAILURE);
        } else if (word == "-qo" || word == "-qe") {
            redirect(word == "-qo" ? 'o' : 'e', args[next], args, next);
        } else if (const auto* option = std::ranges::find(kCommands, word, &CommandOption::name);
                   option != std::end(kCommands)) {
            if (next + option->arguments >= args.size()) {
                std::fprintf(stderr, "Missing parameter with option %s\n", args[next]);
                if (!option->optional) std::exit(EXIT_FAILURE);
                continue;
            }
            request.command = option->command;
            request.arguments.assign(args.begin() + static_cast<long>(next) + 1,
                                     args.begin() + static_cast<long>(next + option->arguments) + 1);
            next += option->arguments;
        } else {
            std::fprintf(stderr, "Invalid option %s\n", args[next]);
        }
    }
    return request;
}

/// Administrators are the superuser and the members of the environment's group.
bool is_administrator() {
    if (platform::is_superuser()) return true;
    const std::string root = get_qrv_dir();
    const platform::Result<platform::FileStatus> status =
        root.empty() ? platform::Result<platform::FileStatus>(platform::Error{ENOENT}) : platform::file_status(root);
    return status && platform::in_group(status->group);
}

int report_ageing(const AgeingAnswer& answer, const std::string& message, bool notification) {
    if (notification) {
        std::printf("%d\n%s\n%lld\n", answer.code, message.c_str(), static_cast<long long>(answer.seconds));
    } else {
        std::printf("%s\n", message.c_str());
    }
    return answer.code < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

int check_password_ageing_command(const std::string& user, bool notification) {
    if (const std::optional<std::string> test_code = al_getenv("CHECK_PASSWORD_DEBUG")) {
        const int code = std::atoi(test_code->c_str());
        const AgeingAnswer answer{code, code >= kCanChange && code <= 4 ? kTestTime : 0};
        report_ageing(answer, test_ageing_message(answer), notification);
        return EXIT_SUCCESS;
    }
    const std::time_t now = std::time(nullptr);
    const AgeingAnswer answer = !is_administrator()                   ? AgeingAnswer{kNotSuperuser}
                                : now == static_cast<std::time_t>(-1) ? AgeingAnswer{kSystemFailure}
                                                                      : check_password_ageing(user, now);
    return report_ageing(answer, ageing_message(answer), notification);
}

int os_type_command(const std::string& name) {
    const auto* type =
        std::ranges::find_if(kOsTypes, [&](const OsType& known) { return equal_ignoring_case(name, known.name); });
    if (type == std::end(kOsTypes)) {
        std::fputs("Invalid parameter with option -ostype. Valid types are: unix, NT, os400\n", stderr);
        return EXIT_FAILURE;
    }
    return type->platform == kOsPlatform ? EXIT_SUCCESS : EXIT_FAILURE;
}

int run(const Request& request) {
    const std::string& first = request.arguments.empty() ? std::string() : request.arguments.front();
    switch (request.command) {
        case Command::check_user: return platform::find_account(first) ? EXIT_SUCCESS : EXIT_FAILURE;
        case Command::check_group: return platform::group_exists(first) ? EXIT_SUCCESS : EXIT_FAILURE;
        case Command::check_password_ageing: return check_password_ageing_command(first, request.ageing_notification);
        case Command::get_password: std::printf("***********\n"); return kGetPasswordStatus;
        case Command::os_type: return os_type_command(first);
        case Command::change_password: std::printf("-1\n-1\n\n"); return kChangePasswordStatus;
        case Command::check_password:
            log_mesg("authenticate_user", 0, "error retrieving system password for user %s", first.c_str());
            std::printf("1\n-1\n");
            return EXIT_FAILURE;
        case Command::none: break;
    }
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogFile | kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)}, [&](std::FILE* to) { print_usage(to, argv[0]); });
    al_display_alloc_symbols();
    ldres_load_defaults();
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);

    const std::span<char* const> args{argv, static_cast<size_t>(argc)};
    const Request request = walk(args);
    if (request.command == Command::none) {
        std::fputs("\nInsufficient or wrong option(s) provided\n\n", stderr);
        print_usage(stderr, argv[0]);
        return EXIT_FAILURE;
    }
    return run(request);
}
