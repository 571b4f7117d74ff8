#include "programs/valmord/service_manager.h"

#include <memory>

#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "platform/process.h"
#include "programs/valmord/asm/connection.h"
#include "programs/valmord/asm/debug_log.h"
#include "programs/valmord/asm/instances.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/logon.h"
#include "programs/valmord/protocols.h"

namespace tarv {
namespace {

std::unique_ptr<asm_manager::ServiceManager>& manager() {
    static std::unique_ptr<asm_manager::ServiceManager> the_manager;
    return the_manager;
}

bool is_this_host(const std::string& name) {
    return asm_manager::CompareHostName(name) == 0;
}

/// CheckUserInfo with the stored password, and the account's session.
std::optional<asm_manager::InstanceLogon> log_on(const std::string& user, const std::string& password) {
    std::unique_ptr<platform::PamLogon> token;
    if (!CheckUserInfo(user, password, "", token, std::nullopt)) return std::nullopt;
    int code = 0;
    std::optional<std::vector<std::string>> session = token->open_session(code);
    if (!session) {
        log_mesg("asm_execute_command()", 0, "Session for OS user '%s' refused: %s", user.c_str(),
                 token->error_text(code).c_str());
        return std::nullopt;
    }
    asm_manager::InstanceLogon logon{token->account(), token->groups(), std::move(*session), nullptr};
    logon.session = std::shared_ptr<platform::PamLogon>(std::move(token));
    return logon;
}

/// As for the boot program: the daemon's own home is not the account's.
std::string working_directory(const EnvironmentBlock& block, const platform::Account& account, const std::string& qrv) {
    EnvironmentBlock own = block;
    logind_drop_own_home(own);
    return logind_working_directory(own, account, qrv);
}

bool is_directory(const std::string& path) {
    const platform::Result<platform::FileStatus> status = platform::file_status(path);
    return status && status->is_directory();
}

/// The home must be an absolute directory with log, lib and tmp below it.
bool home_is_usable(const std::string& home) {
    if (home.empty() || home.front() != '/' || !is_directory(home)) return false;
    for (const char* folder : {"/log", "/lib", "/tmp"}) {
        if (!is_directory(home + folder)) return false;
    }
    return true;
}

bool start_services(const DaemonOptions& options) {
    if (options.home.empty()) {
        log_mesg("TarvLogindInit()", 0, "Failed to start ASM, -home argument is not specified.\n");
        return false;
    }
    if (!home_is_usable(options.home)) {
        log_mesg("TarvLogindInit()", 0,
                 "Bad directory '%s' specified with -home argument. A relative path was specified or some expected "
                 "subdirectories are not existent. Check provided arguments, or re-install ASM.\n",
                 options.home.c_str());
        return false;
    }
    // The home is where the resource files are read and temporary files go.
    al_set_qrv(options.home);
    if (!platform::set_variable("QRV_TMP", options.home + "/tmp")) {
        log_mesg("TarvLogindInit()", 0, "Cannot set QRV_TMP for the ASM home %s", options.home.c_str());
        return false;
    }
    asm_manager::set_debug_sink([](const std::string& line) { logind_debug_log("%s", line.c_str()); });
    manager() = std::make_unique<asm_manager::ServiceManager>(asm_manager::InstanceHost{log_on, working_directory});
    return manager()->InitializeASM(options.home, options.service_types, options.service_instances, is_this_host);
}

}  // namespace

void ASMRequestProtocol(logind_request& request) {
    if (manager()) asm_manager::ASMRequest(*manager(), request.connection);
}

void logind_install_service_manager(DaemonHooks& hooks) {
    hooks.start_services = start_services;
    hooks.refresh_services = [] {
        if (manager()) manager()->asm_poll_running_instances();
    };
    hooks.stop_services = [] {
        if (manager()) manager()->asm_stop_all_environments();
    };
}

}  // namespace tarv
