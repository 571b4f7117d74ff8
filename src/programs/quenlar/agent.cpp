#include "programs/quenlar/agent.h"

#include <chrono>
#include <optional>

#include "cluster/resource_names.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "ipc/shared_memory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "service/kinds.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;
using platform::ServiceState;

/// How long a service may take to start or to stop before the action gives up on it.
constexpr auto kServiceLimit = 100s;
/// Without the shared memory the job daemon cannot run the session that ends its job session, and would wait for it.
constexpr auto kOrphanedJobsLimit = 3s;

std::optional<std::string> name_of(tarv_service_kind kind, std::string_view environment) {
    return svc_name({kind, environment});
}

bool installed(const std::optional<std::string>& service) {
    return service && platform::find_service(*service).has_value();
}

ServiceState state_of(const std::string& service) {
    return platform::service_status(service).state;
}

bool start_service(const std::string& service) {
    if (state_of(service) == ServiceState::running) return true;
    log_mesg("cluster", kLogInfo, "Starting service %s", service.c_str());
    const platform::ServiceError started = platform::start_service(service);
    if (started != platform::ServiceError::none && started != platform::ServiceError::already_running) {
        log_mesg("cluster", 0, "Service %s does not start: %s", service.c_str(), platform::describe(started));
        return false;
    }
    if (platform::settle_service(service, kServiceLimit) != ServiceState::running) {
        log_mesg("cluster", 0, "Service %s did not come up", service.c_str());
        return false;
    }
    return true;
}

/// Stops it, and ends its process when it does not stop in time: a resource that the cluster stops must be down.
bool stop_service(const std::string& service, std::chrono::milliseconds limit = kServiceLimit) {
    if (state_of(service) == ServiceState::stopped) return true;
    log_mesg("cluster", kLogInfo, "Stopping service %s", service.c_str());
    (void)platform::stop_service(service);
    if (platform::settle_service(service, limit) == ServiceState::stopped) return true;
    const int32_t process = platform::service_status(service).process_id;
    log_mesg("cluster", 0, "Service %s did not stop: its process %d is ended", service.c_str(), process);
    if (process > 0) platform::end_process(process);
    return platform::settle_service(service, 5s) == ServiceState::stopped;
}

}  // namespace

EnvironmentAgent::EnvironmentAgent(std::string environment) : environment_(std::move(environment)) {
    if (!environment_.empty()) {
        directory_ = reg_query_value(environment_, {}, "QRV", kRegView64).value_or("");
    }
}

OcfStatus EnvironmentAgent::validate() const {
    if (environment_.empty()) {
        log_mesg("cluster", 0, "The parameter '%s' names no environment", cluster::kEnvironmentParameter.data());
        return kOcfNotConfigured;
    }
    if (directory_.empty()) {
        log_mesg("cluster", 0, "Environment '%s' is not in the registry", environment_.c_str());
        return kOcfNotConfigured;
    }
    if (!platform::file_exists(directory_)) {
        log_mesg("cluster", 0, "The directory %s of environment '%s' is not there", directory_.c_str(),
                 environment_.c_str());
        return kOcfNotInstalled;
    }
    if (!installed(name_of(tarv_service_kind::shared_memory, environment_))) {
        log_mesg("cluster", 0, "Environment '%s' has no shared memory service", environment_.c_str());
        return kOcfNotInstalled;
    }
    return kOcfSuccess;
}

OcfStatus EnvironmentAgent::start() const {
    if (const OcfStatus valid = validate(); valid != kOcfSuccess) return valid;
    const std::optional<std::string> login = name_of(tarv_service_kind::login, environment_);
    if (installed(login) && state_of(*login) == ServiceState::stopped && !start_service(*login)) {
        return kOcfGenericError;
    }
    if (!start_service(*name_of(tarv_service_kind::shared_memory, environment_))) return kOcfGenericError;
    const std::optional<std::string> jobs = name_of(tarv_service_kind::job_daemon, environment_);
    if (installed(jobs) && !start_service(*jobs)) return kOcfGenericError;
    return monitor(0);
}

OcfStatus EnvironmentAgent::stop() const {
    if (directory_.empty()) return kOcfSuccess;  // an environment that is not here runs nothing here
    const std::optional<std::string> jobs = name_of(tarv_service_kind::job_daemon, environment_);
    const std::optional<std::string> memory = name_of(tarv_service_kind::shared_memory, environment_);
    const bool memory_runs = memory && state_of(*memory) == ServiceState::running;
    const bool stopped = (!jobs || stop_service(*jobs, memory_runs ? kServiceLimit : kOrphanedJobsLimit)) &
                         (!memory || stop_service(*memory));
    return stopped ? kOcfSuccess : kOcfGenericError;
}

OcfStatus EnvironmentAgent::monitor(int depth) const {
    if (directory_.empty()) return kOcfNotRunning;
    const std::optional<std::string> memory = name_of(tarv_service_kind::shared_memory, environment_);
    const std::optional<std::string> jobs = name_of(tarv_service_kind::job_daemon, environment_);
    const bool memory_runs = installed(memory) && state_of(*memory) == ServiceState::running;
    const bool jobs_run = installed(jobs) && state_of(*jobs) == ServiceState::running;
    if (!memory_runs && !jobs_run) return kOcfNotRunning;
    if (!memory_runs || (installed(jobs) && !jobs_run)) {
        log_mesg("cluster", 0, "Environment '%s' runs only in part: shared memory %s, job daemon %s",
                 environment_.c_str(), memory_runs ? "running" : "stopped", jobs_run ? "running" : "stopped");
        return kOcfGenericError;
    }
    if (depth >= kDeepMonitor) {
        if (link_shm() != 0) {
            log_mesg("cluster", 0, "The shared memory of environment '%s' cannot be attached", environment_.c_str());
            return kOcfGenericError;
        }
        unlink_shm();
    }
    return kOcfSuccess;
}

std::string agent_metadata() {
    return R"(<?xml version="1.0"?>
<!DOCTYPE resource-agent SYSTEM "ra-api-1.dtd">
<resource-agent name="environment" version="1.0">
  <version>1.0</version>
  <longdesc lang="en">Runs the services of a Tarv environment: the login service when it is installed, the shared
memory server and the job daemon. The environment's directory must lie on a file system of the same group.</longdesc>
  <shortdesc lang="en">Tarv Environment</shortdesc>
  <parameters>
    <parameter name="environment" unique="1" required="1">
      <longdesc lang="en">The name under which the environment is entered in the machine's registry.</longdesc>
      <shortdesc lang="en">Environment</shortdesc>
      <content type="string"/>
    </parameter>
  </parameters>
  <actions>
    <action name="start" timeout="120s"/>
    <action name="stop" timeout="120s"/>
    <action name="monitor" depth="0" interval="5s" timeout="20s"/>
    <action name="monitor" depth="10" interval="60s" timeout="30s"/>
    <action name="meta-data" timeout="5s"/>
    <action name="validate-all" timeout="20s"/>
  </actions>
</resource-agent>
)";
}

}  // namespace tarv
