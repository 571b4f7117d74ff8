#include "support/environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/account.h"
#include "platform/process.h"
#include "support/environment_template.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettings[] = {"QRV_USER",         "USE_LOGFILE", "TARV_REGISTRY",
                                     "TARV_SKIP_PAUSES", "ODBCSYSINI",  "ODBCINI"};

/// The driver manager reads ODBCSYSINI at its first use in a process and keeps that folder for the process's life, so
/// every environment of one process names the same folder, which outlives them all: a case after the first still
/// finds the driver "SQL Server" once the first environment is gone. It holds the drivers that each environment's
/// lib/odbc holds; the data sources stay each environment's own, in the file that ODBCINI names.
class OdbcFolder {
public:
    OdbcFolder() {
        std::string pattern = (fs::temp_directory_path() / "tarv-odbc-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the ODBC files");
        path = pattern;
        write("odbcinst.ini", "[SQL Server]\nDriver = " + build_path("shlib/sqlserver_odbc.so") + "\n");
        write("odbc.ini", "");
    }
    ~OdbcFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    OdbcFolder(const OdbcFolder&) = delete;
    OdbcFolder& operator=(const OdbcFolder&) = delete;

    std::string path;

private:
    void write(const char* name, const std::string& text) const {
        std::FILE* file = std::fopen((path + "/" + name).c_str(), "w");
        if (!file || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0)
            throw std::runtime_error(std::string("cannot write ") + name + " for the driver manager");
    }
};

const std::string& odbc_folder() {
    static const OdbcFolder folder;
    return folder.path;
}

bool is_ours(const std::string& setting) {
    const std::string name = setting.substr(0, setting.find('='));
    return name.starts_with("QRV") || name.starts_with("PG") || name == "TARV_POSTGRES" ||
           std::ranges::find(kSettings, name) != std::end(kSettings);
}

std::string name_of(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

/// Unsets the variables that an environment sets or that would point its programs elsewhere.
void forget_callers_environment() {
    for (const std::string& setting : platform::all_variables()) {
        if (is_ours(setting)) platform::unset_variable(name_of(setting));
    }
}

/// Makes the process's variables `settings` (NAME=VALUE) again, whatever was set or unset since.
void put_back_variables(const std::vector<std::string>& settings) {
    for (const std::string& setting : platform::all_variables()) {
        if (std::ranges::find(settings, setting) != settings.end()) continue;
        const std::string name = name_of(setting);
        const bool named =
            std::ranges::any_of(settings, [&](const std::string& kept) { return name_of(kept) == name; });
        if (!named) platform::unset_variable(name);
    }
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        const char* now = ::getenv(setting.substr(0, equals).c_str());
        if (now == nullptr || setting.compare(equals + 1, std::string::npos, now) != 0) {
            ::setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
        }
    }
}

constexpr char kDropped = 'd';

/// Waits on `from_owner` and returns when its writer has gone. Only calls that are safe in a forked copy of a
/// process with threads: the command lines are made before the fork.
[[noreturn]] void stand_guard(int from_owner, char* const* stop_cluster, char* const* remove_root,
                              char* const* variables) {
    // Out of reach of what is sent to the owner's process group, such as a time limit's SIGKILL.
    ::setsid();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_IGN);
    // Holding the owner's output open would keep whoever reads it waiting.
    const int nowhere = ::open("/dev/null", O_WRONLY);
    for (const int output : {STDOUT_FILENO, STDERR_FILENO}) ::dup2(nowhere, output);
    ::dup2(from_owner, STDIN_FILENO);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    char byte = 0;
    ssize_t read = 0;
    while ((read = ::read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (read == 1 && byte == kDropped) ::_exit(0);
    for (char* const* command : {stop_cluster, remove_root}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve(command[0], command, variables);
            ::_exit(127);
        }
        int status = 0;
        while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::_exit(0);
}

struct CommandLine {
    std::vector<std::string> words;
    std::vector<char*> pointers;

    explicit CommandLine(std::vector<std::string> given) : words(std::move(given)) {
        for (std::string& word : words) pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    char* const* get() { return pointers.data(); }
};

}  // namespace

Environment::Environment(Store store) {
    const std::string from = environment_template();
    if (template_digest(from) != built_template_digest()) {
        throw std::runtime_error(from + " is not what this test program was built with: build it again");
    }
    fs::copy(from, root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char* folder : {"log", "tmp"}) fs::create_directories(path(folder));
    for (const char* folder : {"bin", "shlib"}) fs::create_directory_symlink(build_path(folder), path(folder));
    fs::create_symlink(build_path("include6.2/zuv_vekta"), path("include6.2/zuv_vekta"));
    write(formatted("lib/user/u%s", kUser),
          formatted("unixuser:%s\nusertype:S\ncompnr:0\npacc:std\n", platform::current_account().value().name.c_str()));
    if (store == Store::kUnicode) write("lib/tss_mbstore6.2", "UTF-T:0\n");
    // As scripts/env writes them: the driver manager knows only the driver "SQL Server", and no data source. The
    // driver is named where the build keeps it, as the process's own copy of these files names it.
    write("lib/odbc/odbcinst.ini", "[SQL Server]\nDriver = " + build_path("shlib/sqlserver_odbc.so") + "\n");
    write("lib/odbc/odbc.ini", "");

    std::error_code unknown;
    callers_directory_ = fs::current_path(unknown).string();
    callers_variables_ = platform::all_variables();
    forget_callers_environment();
    enter();

    CommandLine stop_cluster({build_path("bin/dbcluster"), "stop"}), remove_root({"/bin/rm", "-rf", "--", root()});
    CommandLine variables({"QRV=" + root(), "PATH=/usr/bin:/bin"});
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the guard's pipe");
    guard_ = ::fork();
    if (guard_ < 0) throw std::runtime_error("cannot start the guard");
    if (guard_ == 0) {
        ::close(ends[1]);
        stand_guard(ends[0], stop_cluster.get(), remove_root.get(), variables.get());
    }
    ::close(ends[0]);
    to_guard_ = ends[1];
}

void Environment::own_folder(std::string_view folder) const {
    const fs::path own = path(folder);
    if (!fs::is_symlink(own)) return;
    const fs::path built = fs::read_symlink(own);
    fs::remove(own);
    fs::create_directory(own);
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        fs::create_symlink(entry.path(), own / entry.path().filename());
    }
}

void Environment::replace_program(std::string_view name, std::string_view text) const {
    own_folder("bin");
    const fs::path programs = path("bin");
    const fs::path program = programs / name;
    fs::remove(program);
    if (text.empty()) return;
    write("bin/" + std::string(name), text);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
}

void Environment::use_tools(std::string_view version) const {
    std::string text = read("lib/fd6.2.std");
    const size_t start = text.find("/tools/") + std::string_view("/tools/").size();
    text.replace(start, text.find('\n', start) - start, version);
    write("lib/fd6.2.std", text);
}

Environment::~Environment() {
    if (!is_mine()) return;
    if (fs::exists(path("db"))) {
        run_program({.program = build_path("bin/dbcluster"), .arguments = {"stop"}, .variables = {"QRV=" + root()}});
    }
    const char dropped = kDropped;
    std::ignore = ::write(to_guard_, &dropped, 1);
    ::close(to_guard_);
    int status = 0;
    while (::waitpid(guard_, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code gone;
    if (!callers_directory_.empty()) fs::current_path(callers_directory_, gone);
    put_back_variables(callers_variables_);
    forget_process_state();
}

void Environment::enter() const {
    ::setenv("QRV", root().c_str(), 1);
    ::setenv("QRV_USER", kUser, 1);
    ::setenv("USE_LOGFILE", "1", 1);
    ::setenv("TARV_REGISTRY", path("registry").c_str(), 1);
    ::setenv("TARV_SKIP_PAUSES", "1", 1);
    ::setenv("ODBCSYSINI", odbc_folder().c_str(), 1);
    ::setenv("ODBCINI", path("lib/odbc/odbc.ini").c_str(), 1);
    forget_process_state();
}

ProgramResult Environment::run(std::string_view program, std::vector<std::string> arguments,
                               std::string_view input) const {
    return run_program(
        {.program = path("bin/").append(program), .arguments = std::move(arguments), .directory = root()}, input);
}

std::string Environment::logs() const {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(path("log"))) {
        if (entry.is_regular_file()) text += read_file(entry.path());
    }
    return text;
}

}  // namespace tarv::test
