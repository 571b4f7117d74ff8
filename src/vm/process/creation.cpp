/*
 * Starts processes: the root process once through init_process, the others as children of the
 * current one through exec_process_ext. A new process inherits its creator's settings, enters the
 * process table and is made current while its main object is loaded, its names are settled and its
 * predefined variables are filled. Only when all of that has worked is it counted as a child and
 * made running or sleeping; otherwise it is taken out of the table again. Detached processes and
 * shown texts use the same path with the root process as creator.
 */
#include "vm/process/creation.h"

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/texts/data_languages.h"
#include "memory/report.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/expression_hooks.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/objects/predefined.h"
#include "vm/objects/quick_access.h"
#include "vm/objects/symbol_storage.h"
#include "vm/process/globals.h"
#include "vm/process/groups.h"
#include "vm/process/scheduler.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

constexpr size_t kMaxStartName = 255;
constexpr size_t kMaxMenuName = 17;
constexpr size_t kMaxShownText = 8191;
constexpr std::string_view kDirectorySeparators = "/\\";
constexpr std::string_view kMenuProgram = "ottstpmenu";
constexpr std::string_view kAuthorisationManager = "tgwfm0800m000";
constexpr std::string_view kShells[] = {"ottstpshell", "ttdskbbrowser"};

std::string_view last_component(std::string_view name) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    return name.substr(name.find_last_of(kDirectorySeparators) + 1);
}

/// Without the machine and the directories.
std::string_view program_name_of(std::string_view name) {
    // For "host!/dir/prog" the part up to the '!' goes first, then the directory, leaving "prog",
    // which is cut to kMaxProcessName.
    return last_component(name.substr(name.find('!') + 1)).substr(0, kMaxProcessName);
}

/// What is to be started: a menu is run by the menu program.
struct StartName {
    // Members are initialised in the order of their declaration, and the later two read given, so
    // it must stay first. "/dir/mmain" is a menu: given keeps that text while program becomes the
    // menu program.
    explicit StartName(std::string_view name)
        : given(without_trailing_blanks(name.substr(0, kMaxStartName))),
          // Every name that begins with 'm' is taken for a menu, on purpose: that is how applications name their menus.
          is_menu(last_component(given).starts_with('m')),
          program(is_menu ? kMenuProgram : given) {}

    std::string given;
    bool is_menu;
    std::string program;
};

void time_session_start(const mir_process& process, const mir_process& creator, const StartName& name) {
    SessionStartTiming& timing = machine().start_timing;
    // The first shell to be started is remembered by its pid. After that, each process that this
    // shell creates replaces the one measured before; children of other processes are not timed.
    if (timing.shell_pid == creator.pid) {
        timing.started = get_hires_time();
        timing.measured_pid = process.pid;
        timing.measured_session = name.given;
    } else if (timing.shell_pid == 0 && std::ranges::count(kShells, name.given) > 0) {
        timing.shell_pid = process.pid;
    }
}

// A flag meant for the process itself or for its children becomes the child's own flag. Since that
// one is passed on in the same way, kChildrenLoadDebugVersions on a process reaches its
// grandchildren too, as kLoadDebugVersions.
uint8_t load_flags_for_children(uint8_t flags) {
    return (flags & (kLoadDebugVersions | kChildrenLoadDebugVersions) ? kLoadDebugVersions : 0) |
           (flags & (kLoadFromDisk | kChildrenLoadFromDisk) ? kLoadFromDisk : 0);
}

void inherit(mir_process& process, const mir_process& creator, const mir_process& load_source) {
    process.parent = creator.pid;
    // The debugger of the creator may name another group for the children; without a debugger or
    // such a group the child joins its creator's.
    process.group = (creator.debugger ? creator.debugger->group_for_children() : std::nullopt).value_or(creator.group);
    process.process_flags = creator.process_flags | kProcessCreated;
    process.nice = creator.nice;
    process.time_slice = settings().timeslice;
    process.bonus_slice = settings().bonus_enable ? settings().bonus_time_slice : 0;
    process.package = creator.package;
    process.zoom_field = creator.zoom_field;
    process.zoom_return = creator.zoom_return;
    process.zoom_value = creator.zoom_value;
    process.ams_disabled = creator.ams_disabled;
    process.default_printer = creator.default_printer;
    process.time_zone = creator.time_zone;
    process.company = creator.company;
    process.data_language = creator.data_language;
    process.dyn_path_elems = creator.dyn_path_elems;
    // Load flags may come from another process than the rest: for a detached process they are
    // those of the process that asked for it, not of the root.
    process.load_flags = load_flags_for_children(load_source.load_flags);
}

void report_memory_at_start(const mir_process& process) {
    const char* const session = process.session_name.c_str();
    const char* const program = process.program_name.c_str();
    m_help_ex(kReportTotals, __FILE__, __LINE__, "New Process: session %s object %s pid %d", session, program,
              process.pid);
    for (const ProcessState state : {ProcessState::kRun, ProcessState::kSleep, ProcessState::kBlock}) {
        for (const mir_process* other : processes_in(state)) {
            trace_print("proc info: pid %5d parent %5d %.14s ticks %8d alloc %lld\n", other->pid, other->parent,
                        other->session_name.c_str(), other->ticks,
                        static_cast<long long>(malloc_totals(other->pool.id())));
        }
    }
    trace_print("NEW PROCESS: session %s, object %s, pid %d\n", session, program, process.pid);
}

// Called twice for a new process: with the object's name before its instance is made, and with the
// final program name when it starts. Each answer replaces the one before, so the second can also
// clear CPU_PROFILE. Without a profiler the flag is cleared.
void settle_profiling(mir_process& process, const mir_process& creator, const std::string& name, uint32_t object_flags,
                      const char* stage) {
    const bool profiled = ports().profiler && ports().profiler->init_profile_mode(name, object_flags, process, creator);
    process.cpu.flags = profiled ? process.cpu.flags | CPU_PROFILE : process.cpu.flags & ~CPU_PROFILE;
    if (trace_level() <= 3) return;
    trace_print("%s: init_profile_mode returns %d for pid %d '%s' obj '%s'\n", stage, process.cpu.flags & CPU_PROFILE,
                process.pid, process.session_name.c_str(), name.c_str());
}

/// Gives the process its first names, and returns that of the object to load; nothing when it may not start.
std::optional<std::string> admit(mir_process& process, const std::string& name) {
    // A name with a directory is itself the object to load, and its last component serves as both
    // session and program name.
    if (name.find_first_of(kDirectorySeparators) != std::string::npos) {
        process.session_name = process.program_name = program_name_of(name);
        return name;
    }
    // For other names the permission port sets the names, and program_name then says which object
    // to load. Without that port the start is refused.
    if (ports().permissions && ports().permissions->chk_perm_session_record(process, name)) return process.program_name;
    log_mesg(process.session_name.c_str(), 0, mr_text(MR_NO_PERMS), name.c_str());
    tell_user(MessageKind::kFatal, mr_text(MR_NO_PERMS), name.c_str());
    return std::nullopt;
}

/// Loads and attaches the main object of the new process, which is the current one.
bool exec_start_object(mir_process& process, const mir_process& creator, const std::string& name, Quiet quiet) {
    const std::optional<std::string> object_name = admit(process, name);
    if (!object_name) return false;
    if (debug_flags() & (dbg::kObjects | dbg::kMemory)) report_memory_at_start(process);

    const LoadResult loaded = machine().objects.oic_find_or_load(*object_name, {quiet, quiet == Quiet::kYes});
    // The reader leaves this failure unreported, so the user is told here; damage has had its
    // message during the load.
    if (loaded.failure == LoadFailure::kNotAnObject && quiet == Quiet::kNo) {
        tell_user(MessageKind::kError, mr_text(MR_ILL_OBJ1), object_name->c_str());
    }
    if (!loaded.object) return false;

    if (!process.package.empty() && ports().database) ports().database->load_domains(process.package);
    settle_profiling(process, creator, loaded.object->name, loaded.object->file.header.object_flags,
                     "init_prochead4mainobj");
    oic_new_instance(loaded.object);
    // Making the instance gives no result of its own here; a failure shows in the flag.
    return !(process.cpu.flags & CPU_START_FAILED);
}

void settle_names(mir_process& process, const StartName& name) {
    // Menus and names that begin with 'r' go by the name they were started with, cut to 17
    // characters. This test looks at the whole given name, so a directory in front hides the 'r'
    // but not the 'm' of a menu.
    if (name.is_menu || name.given.starts_with('r')) {
        process.session_name = without_trailing_blanks(std::string_view(name.given).substr(0, kMaxMenuName));
    }
    // Replaces the object name that admit left here, which is no longer needed for loading. A menu
    // "mmain" becomes session "mmain" with program "ottstpmenu", or "mmain" for both under
    // kNamedAfterSession. The session name must be final before this line.
    process.program_name =
        process.program_mode & kNamedAfterSession ? process.session_name : program_name_of(name.program);
    process.start_session = process.session_name;
}

bool hand_on_predefined(mir_process& process, const mir_process& creator) {
    put_global_sval("prog.name$", process.program_name);
    if (creator.state != ProcessState::kInit) inherit_predefined(creator);
    // Marks a process that shares the group of its creator, unless that is the root process.
    if (&creator != machine().root.get() && creator.group == process.group) put_global_lval("background", 1);
    return !(process.cpu.flags & CPU_START_FAILED);
}

// The object's wish for no transactions goes first, even when the creator shares its session. A
// shared session is passed on with its original owner: if A owns one, its child B and B's child C
// both name A.
DatabaseSession database_session_for(const mir_process& process, const mir_process& creator, uint32_t object_flags) {
    if (object_flags & object::object_flag::kNoTransactions) {
        return {.id = ports().database ? ports().database->common_session() : 0, .owner = process.pid};
    }
    if (!creator.database_session.shared) return {.owner = process.pid};
    return {.shared = true, .mode = DatabaseSession::kInherited, .owner = creator.database_session.owner};
}

// Runs with the new process as the current one. Display and observers hear of it before the load,
// so they may be told of a process that never starts. False makes exec_process_ext remove it.
bool prepare(mir_process& process, mir_process& creator, const StartName& name, Quiet quiet) {
    if (name.program == kAuthorisationManager && ports().permissions) ports().permissions->ams_init(process);
    if (ports().display) ports().display->inherit_windows(process, creator, name.given);
    for (ProcessObserver* observer : ports().observers) observer->process_created(process, creator);
    if (!exec_start_object(process, creator, name.program, quiet)) return false;
    settle_names(process, name);
    return hand_on_predefined(process, creator);
}

void start(mir_process& process, mir_process& creator, StartState state) {
    // The instance exists by now, because prepare has succeeded.
    const uint32_t object_flags = process.cpu.instance->object->file.header.object_flags;
    // Counted only here, so a failed start leaves the creator's number of children as it was.
    ++creator.children;
    state == StartState::kRunning ? make_running(process) : make_sleeping(process);
    settle_profiling(process, creator, process.program_name, object_flags, "exec_process_ext");
    if (user_record().history) process.creation_time = al_time();
    if (ports().display) ports().display->take_main_window(process);
    // Set before the startup events, so these find the process with its session settled.
    process.database_session = database_session_for(process, creator, object_flags);
    process_startup_events(process, creator);
    if (creator.debugger) creator.debugger->child_started(process);
}

}  // namespace

bool init_process() {
    machine().root = std::make_unique<mir_process>(machine().next_process_id(), "init");
    mir_process& root = *machine().root;
    // The steps below need a current process, as symbols and their storage come from its pool. As
    // it is also machine().root already, give_storage marks that storage as never freed.
    make_current(&root);
    root.group = root.pid;
    root.process_flags = kProcessOfInit;
    root.program_name = "INIT";
    root.start_session = root.session_name = "init";
    root.company = user_record().compnr;
    root.time_zone = user_record().timezone;
    root.data_language = al_current_lang();
    root.dyn_path_elems = al_getenv("DYN_PATH_ELEMS");
    enrol_root_process(root);
    install_expression_hooks();

    std::vector<mir_symbol*> predefined;
    init_extern_ptr(predefined);
    // Storage must exist before the predefined variables are linked for quick access and given
    // their values.
    alloc_symbols(predefined, "init object");
    link_quick_access("init process");
    set_root_predefined_values();
    // Having no display port at all counts as success; only a display that cannot be connected
    // makes this false.
    return !ports().display || ports().display->connect(root);
}

mir_process* exec_process_ext(std::string_view name, StartState state, Quiet quiet, const mir_process* source) {
    mir_process& creator = *current_process();
    const StartName start_name(name);
    auto record = std::make_unique<mir_process>(machine().next_process_id(), start_name.given);
    if (settings().time_session_starts) time_session_start(*record, creator, start_name);
    inherit(*record, creator, source ? *source : creator);
    // The table owns the process from here on, and the reference stays in use until the process is
    // removed.
    mir_process& process = process_table_insert(std::move(record));
    {
        // The scope ends before the removal below, so the creator is current again when a failed
        // process is taken out of the table.
        const CurrentProcessScope as_child(process);
        if (prepare(process, creator, start_name, quiet)) {
            start(process, creator, state);
            return &process;
        }
    }
    process_table_remove(process);
    return nullptr;
}

mir_process* exec_detached_process(std::string_view name) {
    // Must be read before the root process becomes current, or the asking process and its load
    // flags would be lost.
    const mir_process* const source = current_process();
    const CurrentProcessScope as_root(*machine().root);
    mir_process* const process = exec_process_ext(name, StartState::kRunning, Quiet::kNo, source);
    // The process has joined the root's group during its start; now it gets one of its own, named
    // by its pid.
    if (process) set_process_group(*process, process->pid);
    return process;
}

bool shell_print(std::string_view name, std::string_view text) {
    const auto start = [&] {
        mir_process* const process = exec_detached_process(name);
        // The text becomes the only argument, cut to 8191 bytes, and is set only if the process
        // has started.
        if (process) set_process_argv(*process, {std::string(text.substr(0, kMaxShownText))});
        return process;
    };
    DisplayPort* const display = ports().display;
    // With a display the start runs inside start_in_new_window, on behalf of the root process;
    // without one it is called directly. Either way true means that a process was started, not
    // that the text has been shown.
    return (display ? display->start_in_new_window(*machine().root, name, start) : start()) != nullptr;
}

}  // namespace tarv
