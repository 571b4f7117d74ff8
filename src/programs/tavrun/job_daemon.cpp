#include "programs/tavrun/job_daemon.h"

#include <array>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/users/users.h"
#include "ipc/object_cache.h"
#include "platform/file.h"
#include "platform/stop_signals.h"
#include "platform/wait.h"
#include "service/framework.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "tavrun";
constexpr const char* kTimeoutValue = "Tavrun DB timeout";
constexpr uint32_t kStopWaitHintMs = 3000;

/// The service's own variables, and over them those that the registry gives the environment of this root; nothing
/// when those cannot be built.
std::optional<EnvironmentBlock> build_environment_block() {
    const std::string root = al_get_qrv();
    if (const std::optional<std::string> name = reg_find_env_name(root)) return al_env_block_copy(*name, root);
    return platform::all_variables();
}

/// The product user that the sessions run as: the one that the block names, else the service's account.
std::optional<std::string> product_user(const EnvironmentBlock& block) {
    for (const char* variable : {"QRV_USER", "USER"}) {
        if (std::optional<std::string> name = al_env_block_get(block, variable); name && !name->empty()) return name;
    }
    const std::optional<platform::Account> account = platform::current_account();
    return account ? std::optional(account->name) : std::nullopt;
}

bool is_known_user(const std::string& name) {
    al_setenv("QRV_USER", name);
    if (!initTarvUserName(false)) return false;
    ldres_load_defaults();
    return al_read_user_file() == kUserOk;
}

int database_timeout() {
    const std::optional<uint32_t> stored = tavrun_db_timeout();
    const auto seconds = static_cast<int32_t>(stored.value_or(0));
    return seconds < 1 ? kDefaultDatabaseTimeout : seconds;
}

/// The first of NAME.0, NAME.1, ... in the temporary directory that does not exist yet.
std::optional<std::string> free_marker_path() {
    const std::optional<std::string> directory = al_get_qrv_tmp();
    if (!directory) return std::nullopt;
    for (int number = 0;; ++number) {
        std::string path = formatted("%s/%s.%d", directory->c_str(), kDatabaseWaitObject, number);
        if (!platform::file_exists(path)) return path;
    }
}

std::string quoted_command_line(const std::string& runtime, const std::vector<std::string>& name_and_arguments) {
    return '"' + runtime + "\" -server " + join(name_and_arguments, " ");
}

}  // namespace

std::optional<uint32_t> tavrun_db_timeout() {
    return reg_get_env_dword("", kTimeoutValue);
}

bool JobDaemon::tavrun_init() {
    runtime_ = al_get_qrv() + "/bin/" + kRuntime;
    if (!platform::open_file(runtime_)) {
        log_mesg(kArea, 0, "Required file '%s' does not exist. Tavrun will terminate", runtime_.c_str());
        return false;
    }
    environment_ = build_environment_block();
    if (!environment_) {
        log_mesg(kArea, 0, "Could not create environment settings. Tavrun will terminate");
        return false;
    }

    const std::optional<std::string> user = product_user(*environment_);
    if (!user) {
        log_mesg(kArea, 0, "Could not retrieve username for the Job daemon! Tavrun will terminate");
        return false;
    }
    if (!is_known_user(*user)) {
        log_mesg(kArea, 0, "Could not validate user %s as a valid Tarv user, Tavrun will terminate", user->c_str());
        return false;
    }
    has_wait_object_ = find_object_file(kDatabaseWaitObject).has_value();
    has_clean_up_object_ = has_wait_object_ && find_object_file(kJobLockCleanUpObject).has_value();
    return true;
}

bool JobDaemon::wait_for_database() {
    const int seconds = database_timeout();
    const std::optional<std::string> marker = free_marker_path();
    if (marker) StartSession({kDatabaseWaitObject, *marker, std::to_string(seconds)}, true);
    if (!marker || !platform::file_exists(*marker)) {
        log_mesg(kArea, 0, "Job daemon failed to start, database not up within %d seconds", seconds);
        return false;
    }
    (void)platform::remove_file(*marker);
    if (has_clean_up_object_) StartSession({kJobLockCleanUpObject}, true);
    return true;
}

bool JobDaemon::tavrun_start_job_session() {
    if (has_wait_object_ && !wait_for_database()) return false;
    job_session_ = StartSession({kJobDaemonSession}, false);
    if (job_session_) log_mesg(kArea, kLogInfo, "Job Daemon Session '%s' has been started.", kJobDaemonSession);
    return true;
}

bool JobDaemon::tavrun_init_service() {
    return tavrun_init() && tavrun_start_job_session();
}

std::optional<platform::ChildProcess> JobDaemon::StartSession(const std::vector<std::string>& name_and_arguments,
                                                              bool wait) {
    platform::Command command{
        .program = runtime_,
        .arguments = {"-server"},
        .variables = environment_.value_or(EnvironmentBlock()),
        .input = platform::Command::kNowhere,
        .output = platform::Command::kNowhere,
        .errors = platform::Command::kNowhere,
        .own_session = true,
    };
    command.arguments.insert(command.arguments.end(), name_and_arguments.begin(), name_and_arguments.end());
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    if (!child) {
        log_mesg(kArea, 0, "Failed to start '%s' - %s", quoted_command_line(runtime_, name_and_arguments).c_str(),
                 child.error().text().c_str());
        return std::nullopt;
    }
    if (!wait) return std::move(*child);
    child->wait();
    return std::nullopt;
}

void JobDaemon::stop_job_session() {
    svc_report_stop_progress(kStopWaitHintMs);
    std::optional<platform::ChildProcess> stopper = StartSession({kJobDaemonStopSession}, false);
    if (!stopper) {
        log_mesg(kArea, kLogWarning,
                 "Failed to start session '%s' in order to terminate Job Daemon session. You will have to remove the "
                 "application lock left by the JobDaemon manually using session 'ttstpdellocks'",
                 kJobDaemonStopSession);
        return;
    }
    svc_report_stop_progress(kStopWaitHintMs);
    stopper->wait();
    svc_report_stop_progress(kStopWaitHintMs);
    job_session_->wait();
    log_mesg(kArea, kLogInfo, "Job Daemon session '%s' returned", kJobDaemonSession);
}

void JobDaemon::tavrun_run() {
    if (!job_session_) return;
    const platform::Event* stop = platform::stop_event();
    while (true) {
        std::array<platform::Watch, 2> watches{{{stop ? stop->descriptor() : -1}, {job_session_->exit_descriptor()}}};
        const platform::Result<int> waited = platform::wait_for_any(watches, platform::Timeout());
        if (platform::stop_requested()) {
            stop_job_session();
            served_until_stopped_ = true;
            break;
        }
        if (waited && watches[1].ready) {
            log_mesg(kArea, 0, "Job Daemon session returned");
            break;
        }
        if (!waited && waited.error().number == EINTR) continue;
        log_mesg(kArea, kLogWarning, "WaitForMultipleObjects returned unexpected value %d",
                 waited ? *waited : -waited.error().number);
        break;
    }
    job_session_.reset();
}

}  // namespace tarv
