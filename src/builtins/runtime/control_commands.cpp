/*
 * Carries out control commands inside the runtime, whether they come from a user or from the
 * runtime itself. shell_command writes a heading, checks the version and then either passes the
 * command to the combo driver or lets carry_out act on its number. Text for the caller goes
 * through the PipeOutput, while the outcome is written back into the same command: done, a path in
 * text, and the status. The text is thus both argument and answer, and must be used before it is
 * replaced.
 */
#include "builtins/runtime/control_commands.h"

#include "builtins/display/forms/form_listing.h"
#include "db/client/client.h"
#include "env/files/directories.h"
#include "env/settings/resources.h"
#include "env/users/users.h"
#include "ipc/combo.h"
#include "ipc/combo_command.h"
#include "memory/report.h"
#include "platform/process.h"
#include "vm/debug_flags.h"
#include "vm/objects/instance.h"
#include "vm/process/creation.h"
#include "vm/process/listing.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"
#include "vm/trace_lines.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

// Writes one block for each process. The headings for instances and forms appear only if there are
// some.
void list_processes(const PipeOutput& output) {
    output(formatted("%s\n", kProcessListHeading));
    for (mir_process* process : all_processes()) {
        output(formatted("%s %lld\n", process_list_columns(*process).c_str(), process_memory(*process)));
        output(formatted("object: %s\n", process->program_name.c_str()));
        if (!process->instances.empty()) output("oic:\n");
        for (const auto& instance : process->instances) output(formatted("\t%s\n", instance->name()));
        const std::vector<std::string> forms = form_list(*process);
        if (!forms.empty()) output("forms:\n");
        for (const std::string& form : forms) output(formatted("\t%s\n", form.c_str()));
    }
}

// The user is compared only when the command asks for it with check_user; otherwise killing is
// allowed. A refusal is written to the output here, so callers just return false.
bool may_kill(const ControlCommand& command, const PipeOutput& output) {
    if (!command.check_user || command.user == al_os_user_name()) return true;
    output("No permission\n");
    return false;
}

bool kill_process(int32_t pid, const PipeOutput& output) {
    mir_process* const process = find_process(pid);
    if (process) {
        process_terminate(*process, ExitReason::kKilled);
    } else {
        output(formatted("%d: No such process\n", pid));
    }
    return process != nullptr;
}

bool show_message(const ControlCommand& command) {
    const std::string& program = settings().message_program;
    return shell_print(program.empty() ? kMessageProgram : program,
                       formatted("Message from %s: '%s'", command.user.c_str(), command.text.c_str()));
}

// The result says whether the command succeeded and ends up in done. A number without a case
// counts as done.
bool carry_out(const ControlCommand& command, const PipeOutput& output) {
    switch (command.number) {
        case kListProcesses: list_processes(output); return true;
        case kReportMemory:
            m_help_ex(kReportTotals | kReportRanges, __FILE__, __LINE__, "vekcmd triggered: memory dump");
            return true;
        case kSetDebugLevel:
            // Replaces the whole set of debug flags and does not add to it.
            debug_flags() = static_cast<uint32_t>(ldres_to_unsigned(command.text, kResourceOctal));
            return true;
        // Permission comes first, so without it the caller does not learn whether the process
        // exists.
        case kKillProcess: return may_kill(command, output) && kill_process(leading_long(command.text), output);
        case kKillAllProcesses:
            if (!may_kill(command, output)) return false;
            for (mir_process* process : all_processes()) process_terminate(*process, ExitReason::kKilled);
            return true;
        case kShowMessage: return show_message(command);
        case kUpdateResources: return dbc_update_resources(command.text) == 0;
        default: return true;
    }
}

void pass_to_combo_driver(ControlCommand& command, const PipeOutput& output) {
    // The symbol comes as an untyped address, so the compiler cannot check that the driver's
    // function really has the signature of DriverCommand.
    const auto serve = reinterpret_cast<DriverCommand>(ipc_combo_symbol(kDriverCommandExport));
    // The exported function alone is not enough, the driver must be active too. Otherwise done and
    // text stay as they came.
    if (!serve || !ipc_combo_active()) {
        output("Command is intended for combo driver, which is not started. Command ignored and deleted.\n");
        return;
    }
    serve(command, output);
    // Such a driver has no error file but that of its host.
    if (command.text.empty()) command.text = trace_output().log_file;
}

}  // namespace

void shell_command(ControlCommand& command, const PipeOutput& output) {
    output(formatted("\nCommand %d (arg '%s') issued %s%s\n", command.number, command.text.c_str(),
                     command.user.empty() ? "internally" : "by user ", command.user.c_str()));
    // Tested before the number is looked at, so a command of another version is not acted on.
    if (command.version != ControlCommand::kVersion) {
        output(formatted("Incompatible command version: %d\n", command.version));
        command.done = false;
        command.text = trace_output().log_file;
    } else if (command.number & ControlCommand::kForComboDriver) {
        pass_to_combo_driver(command, output);
    } else {
        command.done = carry_out(command, output);
        // Only now may the text go, as carry_out has read its argument from it. The caller gets
        // the path of the file to look in: the allocator's report after a memory dump, else the
        // log.
        command.text = command.number == kReportMemory ? mal_report_path() : trace_output().log_file;
    }
    // Set on each path, also after a refusal, and only once the answer is complete.
    command.status = ControlCommand::kTaken;
}

}  // namespace tarv::builtins
