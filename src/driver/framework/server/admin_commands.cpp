#include "driver/framework/server/admin_commands.h"

#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "env/users/user_record.h"
#include "ipc/combo.h"
#include "memory/report.h"

namespace tarv::driver {
namespace {

bool carry_out(int32_t number, const std::string& argument, const PipeOutput& reply) {
    switch (number) {
        case kReportMemory:
            m_help_ex(kReportTotals | kReportFreeLists | kReportUsedLists | kReportRanges, __FILE__, __LINE__,
                      "dbs_server");
            return true;
        case kSetDebugLevel:
            user_record().debug_level = static_cast<uint32_t>(ldres_to_unsigned(argument, kResourceOctal));
            return true;
        case kUpdateResources: return dbs_res_command(argument) == 0;
        default: reply("Unsupported command (ignored).\n"); return true;
    }
}

}  // namespace

void dbs_handle_command(ControlCommand& command, const PipeOutput& reply, const std::string& error_file) {
    const bool for_combo = (command.number & ControlCommand::kForComboDriver) != 0;
    const int32_t number = command.number & ~ControlCommand::kForComboDriver;
    if (ipc_is_combo_driver() && !for_combo) return;
    command.status = ControlCommand::kTaken;
    if (for_combo && !ipc_is_combo_driver()) {
        dbs_log_trace(
            "Command %d (arg '%s') issued by user %s is intended for combo driver. This is a standalone driver. "
            "Command ignored and deleted.\n",
            number, command.text.c_str(), command.user.c_str());
        return;
    }
    dbs_log_trace("Command %d (arg '%s') issued by user %s\n", number, command.text.c_str(), command.user.c_str());
    command.done = carry_out(number, command.text, reply);
    // The answer names the file that holds the report, where the allocator has written it.
    command.text = number == kReportMemory ? std::string(mal_report_path()) : error_file;
}

}  // namespace tarv::driver
