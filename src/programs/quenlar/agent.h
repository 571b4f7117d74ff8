// The actions of the cluster's agent for an environment. The cluster names the environment in the parameter
// `environment`; the agent finds its directory in the machine's registry and runs its services: the login service
// when it is installed and stopped, the shared memory server and, when it is installed, the job daemon.
#pragma once

#include <string>

namespace tarv {

/// The exit statuses that the cluster knows.
enum OcfStatus : int {
    kOcfSuccess = 0,
    kOcfGenericError = 1,
    kOcfBadArguments = 2,
    kOcfUnimplemented = 3,
    kOcfNoPermission = 4,
    kOcfNotInstalled = 5,
    kOcfNotConfigured = 6,
    kOcfNotRunning = 7,
};

/// How deep a monitor looks: at 10 it also attaches the shared memory.
inline constexpr int kDeepMonitor = 10;

class EnvironmentAgent {
public:
    /// `environment` as the cluster gives it, empty when it gives none.
    explicit EnvironmentAgent(std::string environment);

    OcfStatus validate() const;
    OcfStatus start() const;
    OcfStatus stop() const;
    OcfStatus monitor(int depth) const;

private:
    std::string environment_;
    std::string directory_;  // empty when the registry does not name it
};

/// The agent's description for the cluster.
std::string agent_metadata();

}  // namespace tarv
