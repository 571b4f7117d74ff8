#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/expression.h"
#include "vm/interpreter/state.h"
#include "vm/user_messages.h"

// What the machine needs of the layers above it. The program plugs these in before it makes the root process, and
// keeps them alive. While one is absent, whatever needs it fails with its ordinary error.

namespace tarv {

struct mir_process;
enum class ExitReason;

/// The kinds of waiting that a profile tells apart, by the numbers that its reports show.
enum class ProfileWaitKind : int32_t {
    kUiEvents = 0,
    kDatabaseFlush = 1,
    kProcessSleep = 3,
    kProcessZoom = 4,
    kInterprocess = 5,
    kRunProgram = 6,
    kMessageQueues = 7,
    kJavaCalls = 8,
    kHttpCalls = 9,
};

struct DomainInfo {
    enum class Type {
        kOther,
        kBoolean,
        kByte,
        kShort,
        kLong,
        kFloat,
        kDouble,
        kDate,
        kTime,
        kEnumerated,  // an enumeration or a set
        kString,
        kMultibyteString,
    };

    Type type = Type::kOther;
    int32_t length = 0;  // of a string, as a variable of this domain is declared
    int32_t digits = 0;  // before the point; 0 for no limit
    int32_t decimals = 0;
    char convert = 0;  // 'u' upper case, 0 none, anything else lower case
    yy_expr range;
    int32_t lowest_constant = 0;
    int32_t highest_constant = 0;
};

/// The data dictionary, the table fields of a process, and the database.
class DatabasePort {
public:
    virtual ~DatabasePort() = default;

    virtual void load_domains(std::string_view package) = 0;
    /// The name begins with the package code.
    virtual std::optional<DomainInfo> find_domain(std::string_view name) = 0;
    /// Of a table field, "ppmmm123.column".
    virtual std::optional<DomainInfo> domain_of_field(std::string_view name) = 0;
    /// Of an enumeration, or of one of its constants, "domain.constant".
    virtual std::optional<DomainInfo> domain_of_enum(std::string_view name) = 0;
    /// The value of "domain.constant", where the dot may be any of those in the name. Nothing for a value of 0.
    virtual std::optional<int32_t> enum_constant(std::string_view name) = 0;

    /// The symbol of a table field or a record buffer, made at its first use; null when there is no such thing.
    virtual mir_symbol* find_record_buffer(mir_process& process, std::string_view name) = 0;

    /// The session of all processes whose main object wants no transactions of its own; started at the first call.
    virtual int32_t common_session() = 0;

    /// The keyword of a value of an enumeration or set domain named with its package code; nothing when the domain is
    /// none of those or has no such value.
    virtual std::optional<std::string> enum_keyword(std::string_view /*domain*/, int32_t /*value*/) { return {}; }
    /// The domain of a table field, with its package code, when it is an enumeration or a set.
    virtual std::optional<std::string> enum_domain_of_field(std::string_view /*name*/) { return {}; }

    struct OpenTable {
        std::string name;
        const void* cursor;
    };
    /// For the information block of a process.
    virtual std::vector<OpenTable> open_tables(mir_process& /*process*/) { return {}; }

    struct TableColumn {
        std::string field;   // "ttttt999.column"
        std::string domain;  // with its package code; empty for a combined column
    };
    struct TableDescription {
        std::string name;
        std::vector<TableColumn> columns;  // without those that the dictionary adds for locks and companies
    };
    /// The table of a handle of the process; nothing for 0 or an unknown handle.
    virtual std::optional<TableDescription> describe_table(mir_process& /*process*/, int32_t /*handle*/) { return {}; }
    /// Writes the description of the dictionary that is loaded, a line at a time. False when there is no dictionary.
    virtual bool dump_dictionary(const std::function<void(std::string_view line)>& /*output*/) { return false; }
};

class PermissionPort {
public:
    virtual ~PermissionPort() = default;

    virtual bool lib_permission(std::string_view library) = 0;
    virtual bool allowed_to_start_session_in_company(std::string_view session, int32_t company) = 0;
    /// Whether the process may start as this session or program. Sets its session_name and program_name, which names
    /// the object to load, and whatever else the session's record says.
    virtual bool chk_perm_session_record(mir_process& process, std::string_view name) = 0;
    /// For the process that manages the authorisations.
    virtual void ams_init(mir_process& process) = 0;
};

/// The user-interface client. A server has none.
class DisplayPort {
public:
    virtual ~DisplayPort() = default;

    /// Opens the link, and gives the root process its main window. False when there is no display to be had.
    virtual bool connect(mir_process& root) = 0;
    virtual void send_message(int32_t pid, MessageKind kind, std::string_view text) = 0;

    /// Before the main object is loaded: the client learns of the process, which takes its creator's windows. `name` is
    /// the one that it was started by.
    virtual void inherit_windows(mir_process& process, mir_process& creator, std::string_view name) = 0;
    /// When it has started: its main window, if it has one, is now its own.
    virtual void take_main_window(mir_process& process) = 0;

    /// The name of the current form's current field.
    virtual std::optional<std::string> current_field(mir_process& process) = 0;

    /// Before each wait for input, and after one that found some. The second says whether that was the display's.
    virtual void flush() {}
    virtual bool read_input() { return false; }
    /// Whether input of the display's has been read into memory already, where no wait sees it.
    virtual bool input_buffered() { return false; }
    /// Whether the answer to the process's request has come.
    virtual bool has_reply(mir_process& /*process*/) { return false; }

    struct WindowsClient {
        std::string user_text;  // user@host:...
        std::string address;
    };
    /// Nothing for a client of another kind.
    virtual std::optional<WindowsClient> windows_client() { return std::nullopt; }

    /// Into the process's current window, if it has one.
    virtual void print(mir_process& /*process*/, std::string_view /*text*/) {}
    /// Traces the text of the current process's main window.
    virtual void screen_dump() {}
    /// Hands the main window of the process's group over, as the two values say.
    virtual void grab_main_window(int32_t /*pid*/, int32_t /*first*/, int32_t /*second*/) {}
    /// Starts the sessions that the user's session file names, on behalf of the process.
    virtual void execute_session_file(mir_process& /*process*/) {}
    /// Runs `start` on behalf of the process in a new main window titled `title`, which the group of the program that
    /// it starts takes over; the process then has its own window back. What `start` gives.
    virtual mir_process* start_in_new_window(mir_process& /*process*/, std::string_view /*title*/,
                                             const std::function<mir_process*()>& start) {
        return start();
    }
    /// Drops the link without a word to the client, as a time-out does before the runtime ends.
    virtual void close_link() {}
};

/// The debugger's hold on one process: see mir_process::debugger.
class ProcessDebugger {
public:
    virtual ~ProcessDebugger() = default;

    /// A source line is about to run. The debugger may move the process elsewhere, or stop it here by setting
    /// CPU_REPEAT and ending its slice.
    virtual void debug_line(int32_t line, std::string_view source) = 0;
    /// The variables of a function have come into being, so conditions may mean more than they did.
    virtual void function_prepared() = 0;
    /// Only from the checked loop.
    virtual void before_builtin() = 0;
    /// Makes the process stop at its next line.
    virtual void debug_reset_step() = 0;
    /// Whether the debugger must see each line that the process runs; while it need not, the process may run traces.
    virtual bool needs_lines() const = 0;
    /// Whether the process must come to the debugger at the line of the source while it runs traces, which are
    /// made anew (`forget_traces`) whenever the answer changes.
    virtual bool has_breakpoint(int32_t /*line*/, std::string_view /*source*/) const { return false; }
    /// Whether the debugger has come to the process: its field inputs then end on the debugger's keys and buttons.
    virtual bool active() const = 0;

    virtual void object_attached(oic_instance& instance) = 0;
    virtual void child_started(mir_process& child) = 0;
    /// The process group of the debugger's own window, if it has one; and the same when children are to join that.
    virtual std::optional<int32_t> window_group() const = 0;
    virtual std::optional<int32_t> group_for_children() const = 0;
    /// The debugger's main window, which the process's children are shown in; 0 while there is none.
    virtual int32_t window() const { return 0; }

    /// Where the process goes on after a fatal error; nothing to let it end.
    virtual std::optional<ResumePoint> take_return_point() = 0;

    /// What a program tells the debugger about the process: a short and a long text.
    virtual void set_trace_texts(std::string_view /*short_text*/, std::string_view /*long_text*/) {}
};

class ProfilerPort {
public:
    virtual ~ProfilerPort() = default;

    /// Whether calls in a new process are to be profiled. Asked before its main object is read, and again after.
    virtual bool init_profile_mode(std::string_view name, uint32_t object_flags, mir_process& process,
                                   const mir_process& creator) = 0;

    // Only while the process has CPU_PROFILE. The frame is still its top one.
    virtual void open_arc(mir_process& process, const FunctionEntry& function) = 0;
    virtual void close_arc(mir_process& process, const CallFrame& frame) = 0;

    /// The scheduler gives the processor to another process; either may have no profile.
    virtual void switched(mir_process& /*from*/, mir_process& /*to*/) {}

    // A wait of a process that has CPU_PROFILE, of one of the kinds that the reports tell apart, which the process
    // is then current for. Its end names a key and a text; one that ends with another process links to its report.
    virtual void wait_begins(mir_process& /*process*/, ProfileWaitKind /*kind*/) {}
    virtual void wait_ends(mir_process& /*process*/, ProfileWaitKind /*kind*/, std::string_view /*name*/,
                           std::string_view /*key*/, std::string_view /*text*/) {}
    virtual void wait_ends_with(mir_process& /*process*/, ProfileWaitKind /*kind*/, std::string_view /*name*/,
                                std::string_view /*key*/, int32_t /*partner*/, std::string_view /*text*/) {}

    /// First thing when a process ends, whether it was profiled or not.
    virtual void process_ending(mir_process& /*process*/, ExitReason /*reason*/) {}
};

/// For whoever has state that passes from a process to its children, or takes note of what happens to it.
class ProcessObserver {
public:
    virtual ~ProcessObserver() = default;

    /// Before the main object is loaded, which may still fail.
    virtual void process_created(mir_process& /*process*/, mir_process& /*creator*/) {}
    virtual void fatal_error(mir_process& /*process*/, std::string_view /*text*/) {}
    /// Once, while it still has all that it owns.
    virtual void process_terminating(mir_process& /*process*/, ExitReason /*reason*/) {}
    /// A child of the process has ended and woken it.
    virtual void child_ended(mir_process& /*parent*/) {}
    /// Adds its lines to the process's information block, after the loaded objects.
    virtual void trace_process(mir_process& /*process*/) {}
    /// It has been made running, or blocking after it slept: it is about to run again.
    virtual void process_comes_to_run(mir_process& /*process*/) {}

    virtual void retry_point_set(mir_process& /*process*/, int32_t /*number*/) {}
    virtual void retry_point_jump(mir_process& /*process*/, int32_t /*number*/) {}
};

struct Ports {
    DatabasePort* database = nullptr;
    PermissionPort* permissions = nullptr;
    DisplayPort* display = nullptr;
    ProfilerPort* profiler = nullptr;
    std::vector<ProcessObserver*> observers;
};

/// Those of the machine.
Ports& ports();

}  // namespace tarv
