/*
 * Writes trace blocks that show the state of one process or of all living ones. process_info makes
 * its process the current one and then runs the helpers in a fixed order: session, observers,
 * reports, tables, variables and stack. The helpers print from the process itself or from ports
 * that may be absent, in which case their part shrinks or stays empty. process_list_dump repeats
 * that block for each living process and adds the display's screen.
 */
#include "vm/diagnostics.h"

#include <cctype>

#include "vm/objects/instance.h"
#include "vm/ports.h"
#include "vm/process/scheduler.h"
#include "vm/stack_traces.h"
#include "vm/symbol_texts.h"

namespace tarv {
namespace {

void trace_session(const mir_process& process) {
    trace_print("session code : '%s' pid %d parent %d\n", process.session_name.c_str(), process.pid, process.parent);
    const std::pair<const char*, const std::string&> details[] = {
        {"object", process.program_name},
        {"main table", process.main_table},
        {"zoomed field", process.zoom_field},
        {"ret zoomed field", process.zoom_return},
        {"default printer", process.default_printer},
    };
    for (const auto& [label, text] : details) {
        if (!text.empty()) trace_print("%s : '%s'\n", label, text.c_str());
    }
    if (!process.instances.empty()) trace_print("Objects in process:\n");
    for (const auto& instance : process.instances) trace_print("\t%s\n", instance->name());
}

/// The entries of the report list, each its name and its text in its width.
void trace_reports(const mir_process& process) {
    constexpr size_t kLead = 3;
    constexpr size_t kName = 12;
    constexpr size_t kWidth = 2;
    std::string_view list = process.report_list;
    // Only the part before the first NUL counts; without one, find gives npos and the whole list
    // stays.
    list = list.substr(0, list.find('\0'));
    if (list.empty() || list.front() == '+') return;
    trace_print("reports:\n");
    // An entry needs 17 characters before its text: 3 that are skipped, 12 of name and 2 digits of
    // width. A shorter rest or a '+' ends the list.
    while (list.size() >= kLead + kName + kWidth && list.front() != '+') {
        const std::string_view name = list.substr(kLead, kName);
        const std::string_view digits = list.substr(kLead + kName, kWidth);
        if (!std::isdigit(static_cast<unsigned char>(digits[0])) ||
            !std::isdigit(static_cast<unsigned char>(digits[1])))
            break;
        const size_t width = static_cast<size_t>((digits[0] - '0') * 10 + (digits[1] - '0'));
        list.remove_prefix(kLead + kName + kWidth);
        const std::string_view text = list.substr(0, width);
        // A text cut short by the end of the list is padded on the left: with width 08 and 5
        // characters left, it prints 3 blanks and those 5. The name is copied because a
        // string_view has no NUL at its end.
        trace_print("report name 'r%12.12s' : %*.*s\n", std::string(name).c_str(), static_cast<int>(width),
                    static_cast<int>(text.size()), text.data());
        list.remove_prefix(text.size());
    }
}

void trace_tables(mir_process& process) {
    trace_print("Tables:\n");
    if (!ports().database) return;
    for (const auto& [name, cursor] : ports().database->open_tables(process)) {
        trace_print("      table name '%s' cursor %p\n", name.c_str(), cursor);
    }
}

void trace_variables(const mir_process& process) {
    trace_print("variables:\n");
    for (const auto& instance : process.instances) {
        for (const mir_symbol* symbol : instance->symbols) {
            // The line goes in as an argument, so a percent sign in a variable's value is not read
            // as a format.
            if (symbol) debug_survey_symbol(*symbol, [](const std::string& line) { trace_print("%s", line.c_str()); });
        }
    }
}

const char* state_name(ProcessState state) {
    constexpr const char* kStateNames[] = {"Init", "Run", "Block", "Sleep", "Term"};
    // A negative state becomes a huge size_t, so the one comparison below catches both ends of the
    // range.
    const auto number = static_cast<size_t>(state);
    return number < std::size(kStateNames) ? kStateNames[number] : "Unknown";
}

}  // namespace

void process_info(mir_process& process) {
    // debug_stack_trace is given no process, so this one must stay the current one until the block
    // is done.
    const CurrentProcessScope as_that_process(process);
    trace_print("**** S T A R T  Proces Information: ****\n");
    trace_print("Pid %d Parent %d Pstate %s cpu.flags %o name '%s' line %d current_data_lang %d\n", process.pid,
                process.parent, state_name(process.state), process.cpu.flags, process.session_name.c_str(),
                process.cpu.line, process.data_language);
    trace_session(process);
    for (ProcessObserver* observer : ports().observers) observer->trace_process(process);
    trace_reports(process);
    trace_tables(process);
    trace_variables(process);
    trace_print("stack trace:\n");
    debug_stack_trace(ArgumentMode::kValues);
    trace_print("**** E N D  Proces Information ****\n");
}

void process_list_dump() {
    trace_print("**** S T A R T  Proces list: ****\n");
    for (mir_process* process : living_processes()) process_info(*process);
    trace_print("**** E N D  Proces list ****\n");
    trace_print("**** S T A R T  Screen dump: ****\n");
    if (ports().display) ports().display->screen_dump();
    trace_print("**** E N D  Screen dump ****\n");
}

}  // namespace tarv
