#pragma once

#include "vm/builtin_registry.h"
#include "vm/ports.h"

namespace tarv::builtins {

class ToolsTable;

/// Answers the machine's questions from the user's session roles.
class RolePermissions : public PermissionPort {
public:
    /// Where the records of sessions are; it must outlive this.
    void use_tools_table(ToolsTable& table) { tools_table_ = &table; }

    bool lib_permission(std::string_view library) override;
    bool allowed_to_start_session_in_company(std::string_view session, int32_t company) override;
    bool chk_perm_session_record(mir_process& process, std::string_view name) override;
    void ams_init(mir_process& process) override { ams_init(true, process); }

    /// Switches the checks of a process off, if that is wanted and the installation leaves them to its own programs.
    static void ams_init(bool disable, mir_process& process);

private:
    ToolsTable* tools_table_ = nullptr;
};

/// get.session.permission and ams.control.
BuiltinFamily permission_builtins();

}  // namespace tarv::builtins
