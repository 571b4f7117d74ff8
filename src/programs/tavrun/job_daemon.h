// The job daemon of an environment: it waits for the database, starts the runtime with the job daemon's session, and
// ends that session through another when the service stops. The sessions do all the work, as processes of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "env/settings/environment_block.h"
#include "platform/process.h"

namespace tarv {

inline constexpr const char* kJobDaemonSession = "ttaad5206m000";
inline constexpr const char* kJobDaemonStopSession = "ttaad5207m000";
inline constexpr const char* kDatabaseWaitObject = "ottiexdbup";
inline constexpr const char* kJobLockCleanUpObject = "ottstpdeljlock";
inline constexpr const char* kRuntime = "ntvekta";

/// Seconds that the database is given when the registry names no time-out, or one below 1.
inline constexpr int kDefaultDatabaseTimeout = 45;

class JobDaemon {
public:
    /// The service's init: the checks, the database wait and the start of the job daemon's session. False ends it.
    bool tavrun_init_service();
    /// The service's work once it runs: until the service is to stop, or the session ends by itself.
    void tavrun_run();

    /// Runs the runtime with `-server` and the session's name and arguments, with the environment block. With
    /// `wait`, returns once it has ended, and nothing; otherwise the process. A failed start is logged.
    std::optional<platform::ChildProcess> StartSession(const std::vector<std::string>& name_and_arguments, bool wait);

    const std::optional<EnvironmentBlock>& tavrun_environment_block() const { return environment_; }

    /// Whether the job daemon's session ran until the service was asked to stop; false when it never started or
    /// ended by itself.
    bool served_until_stopped() const { return served_until_stopped_; }

private:
    bool tavrun_init();
    bool tavrun_start_job_session();
    bool wait_for_database();
    void stop_job_session();

    std::string runtime_;
    std::optional<EnvironmentBlock> environment_;
    bool has_wait_object_ = false;
    bool has_clean_up_object_ = false;
    bool served_until_stopped_ = false;
    std::optional<platform::ChildProcess> job_session_;
};

/// "Tavrun DB timeout" of the current environment's registry key, as it is stored.
std::optional<uint32_t> tavrun_db_timeout();

}  // namespace tarv
