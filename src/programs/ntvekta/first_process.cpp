/*
 * Decides which program the runtime runs first, starts it, and remembers how it ended.
 * start_first_process goes through start(), which weighs the command line against the start
 * program in FirstStart, then records the pid and registers one static observer. That observer
 * compares a terminating process with the recorded pid, and first_process_failed reports what it
 * saw.
 */
#include "programs/ntvekta/first_process.h"

#include "env/users/user_record.h"
#include "util/words.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

constexpr const char* kIdleProgram = "ottmidsleeping";
constexpr const char* kDefaultStartMenu = "mmen00000000";
constexpr std::string_view kManagingPrograms[] = {"tgbrg4260m000", "tgwmsclient"};
/// Parts of the names of programs that no start program takes over from.
constexpr std::string_view kDaemons[] = {"stpoledaem", "boaserver", "boaasmserver", "stpcondaem", "midsleeping"};

struct FirstProcessWatch : ProcessObserver {
    void process_terminating(mir_process& process, ExitReason reason) override {
        if (process.pid == machine().first_pid) failed = reason == ExitReason::kFatalError;
    }

    bool failed = false;
} watch;

// A part inside a longer name is enough: "ottmidsleeping" counts because of "midsleeping".
bool is_daemon(std::string_view name) {
    return std::ranges::any_of(kDaemons, [&](std::string_view part) { return al_strpos(name, part) > 0; });
}

mir_process* start_idle_program() {
    // The masks are set up here and in the remote branch of start(), both for starts that name no
    // program.
    machine().kelm_masks.kelm_mask_init();
    mir_process* const process = exec_process_ext(kIdleProgram, StartState::kRunning);
    if (!process) trace_print("Cannot execute process %s\n", kIdleProgram);
    return process;
}

mir_process* start_with_arguments(std::string_view name, std::span<const std::string> arguments) {
    mir_process* const process = exec_process_ext(name, StartState::kRunning);
    if (process) set_process_argv(*process, {arguments.begin(), arguments.end()});
    return process;
}

/// The part before the first blank is the object, and the words after it are its arguments.
mir_process* start_program(std::string_view text) {
    // For example, "tgwmsclient a b" starts the object tgwmsclient with the arguments a and b.
    const size_t blank = text.find(' ');
    if (blank == text.npos) return start_with_arguments(text, {});
    std::vector<std::string> arguments;
    for (const std::string_view word : al_split_words(text.substr(blank + 1), " \t")) arguments.emplace_back(word);
    return start_with_arguments(text.substr(0, blank), arguments);
}

mir_process* start(std::span<const std::string> program, const FirstStart& how) {
    if (program.empty()) {
        if (!how.remote) return start_idle_program();
        machine().kelm_masks.kelm_mask_init();
        if (how.start_program) return start_program(*how.start_program);
        const std::string& menu = user_record().startmenu;
        return start_with_arguments(menu.empty() ? kDefaultStartMenu : menu, {});
    }
    // For the line "abc x", a managing start program gets both words as its arguments, the name
    // included. Without one, or if abc is a daemon, abc itself starts with x alone.
    if (start_program_manages_permissions(how) && !is_daemon(program.front())) {
        return start_with_arguments(*how.start_program, program);
    }
    return start_with_arguments(program.front(), program.subspan(1));
}

}  // namespace

bool start_program_manages_permissions(const FirstStart& how) {
    // The whole text must match, so a start program with arguments behind its name does not count
    // as managing.
    return how.start_program && std::ranges::count(kManagingPrograms, *how.start_program) > 0;
}

mir_process* start_first_process(std::span<const std::string> program, const FirstStart& how) {
    mir_process* const process = start(program, how);
    if (!process) return nullptr;
    // The observer recognises the first process by this pid alone.
    machine().first_pid = process->pid;
    ports().observers.push_back(&watch);
    return process;
}

bool first_process_failed() {
    return watch.failed;
}

}  // namespace tarv
