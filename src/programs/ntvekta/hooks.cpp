/*
 * Connects the allocator, log, file, role, database and XML layers with the machine, by handing
 * them callbacks that look up the current process when they are called. Each install function
 * registers the callbacks of one group, and these share the small lookups at the top. The two
 * message functions at the end work the other way: they take an error text from below, record it
 * in the XML log and send it to the user.
 */
#include "programs/ntvekta/hooks.h"

#include "builtins/database/statements.h"
#include "builtins/xml/message_log.h"
#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "db/query/monitor.h"
#include "env/files/file_names.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/trace/trace_position.h"
#include "env/users/roles.h"
#include "memory/report.h"
#include "platform/clock.h"
#include "programs/ntvekta/shutdown.h"
#include "vm/machine.h"
#include "vm/stack_traces.h"
#include "vm/trace_lines.h"
#include "xml/node.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;

// Pid 0 stands for work done while no process is current.
int32_t current_process_id() {
    return current_process() ? current_process()->pid : 0;
}

// The static string keeps the text alive for the C-style callers. The returned pointer holds good
// only until the next call, which overwrites it.
const char* process_position_short() {
    static std::string text;
    return (text = process_position_text(PositionForm::kShort)).c_str();
}

// Empty when no process is current or the root is, so log entries made then get no context.
std::string db_trace_context() {
    const mir_process* const process = current_process();
    if (!process || process == machine().root.get()) return {};
    // Takes a reference and may return a pointer into that string, so it must be given strings
    // that outlive the formatting, as the process's members do.
    const auto or_unknown = [](const std::string& name) { return name.empty() ? "unknown" : name.c_str(); };
    std::string text =
        formatted("session: \"%s\";object: \"%s\"; company number: %d\n", or_unknown(process->session_name),
                  or_unknown(process->program_name), process->company);
    const std::string_view query = builtins::current_query_text();
    if (!query.empty()) text.append("query: \"").append(query).append("\"\n");
    return text;
}

// A process's own path elements go before the environment variable, and the choice is made anew at
// each call.
std::optional<std::string> current_dyn_path_elems() {
    if (current_process() && current_process()->dyn_path_elems) return current_process()->dyn_path_elems;
    return al_getenv("DYN_PATH_ELEMS");
}

// One object plays two parts: the database client asks it about the current process, and the
// machine tells it about retry points, which it passes on only while the query monitor's retry
// tracing is on.
class DatabaseHost : public ClientHost, public ProcessObserver {
    void server_died() override { db_server_terminated(); }
    std::string position_text() const override { return process_position_text(PositionForm::kLong); }
    int32_t process_id() const override { return current_process_id(); }
    int32_t max_retry() const override { return settings().max_retry; }

    void retry_point_set(mir_process& process, int32_t number) override {
        if (qmon_retry_enabled()) qmon_retry_point(process.pid, process.database_session.id, number);
    }
    void retry_point_jump(mir_process& process, int32_t number) override {
        if (qmon_retry_enabled()) qmon_retry_jump(process.pid, number);
    }
};

void count_dictionary_load(const DictionaryLoad& load) {
    machine().object_counters.object_counter_add(load.kind, load.file_name, load.from_shared_memory,
                                                 static_cast<int64_t>(load.allocated));
}

}  // namespace

void install_log_hooks() {
    mal_set_m_help_callbacks(current_process_id, process_position_short);
    log_set_extra_info_callback(db_trace_context);
}

void install_file_hooks() {
    al_set_trace_to_process([](std::string_view text) { trace_line(TraceChannel::kFiles, text); });
    role_set_printer([](const std::string& line) { trace_line(TraceChannel::kRoles, line); });
    al_use_process_dyn_path_elems(current_dyn_path_elems);
}

void install_database_hooks(bool counts_objects) {
    // Static because its address is handed to the client and to the observers, which use it after
    // this function has returned.
    static DatabaseHost host;
    c_set_host(&host);
    ports().observers.push_back(&host);
    blat_set_position_hook(process_position_short);
    if (counts_objects) qpd_set_load_report(count_dictionary_load);
}

void install_xml_hooks() {
    xml_debugging().mark_freed_ids = true;
    // The trace level is looked at once, here: if it is raised later, this function must run again
    // for XML lines to appear.
    if (trace_level() > 0)
        xml_debugging().trace = [](const std::string& line) { trace_line(TraceChannel::kXml, line); };
}

void trace_message_sender(std::string_view text) {
    builtins::xml_log_message(current_process_id(), text);
    ds_send_message(current_process_id(), MessageKind::kError, text);
}

// Kinds other than kFatal are reported as errors and the runtime goes on. A fatal one is shown for
// five seconds before the stop, since the user could not read it afterwards.
void tss_error_handler(TssErrorKind kind, std::string_view text) {
    if (kind != TssErrorKind::kFatal) return trace_message_sender(text);
    builtins::xml_log_message(current_process_id(), text);
    ds_send_message(current_process_id(), MessageKind::kFatal, text);
    platform::pause(5s);
    stop(StopCause::kFailure);
}

}  // namespace tarv
