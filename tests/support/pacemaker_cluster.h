#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/files.h"

namespace tarv::test {

/// A cluster of Pacemaker on Corosync with one node, node1, on-line, and a second, node2, that is only in the node
/// list and stands for one that is down; no fencing, and no quorum needed. Making one moves this process for good
/// into a mount and network namespace of its own, in which the cluster's state, logs and configuration, the machine's
/// registry, the machine-wide programs (/opt) and the agents' directory are folders of the test's, and /run and
/// /dev/shm, where the daemons lock and meet, are its own, so nothing of the machine's own changes: make it first,
/// before any thread starts. It needs root; without, `unavailable()` says why and nothing is done. Dropping it ends
/// pacemakerd, then corosync.
class PacemakerCluster {
public:
    PacemakerCluster();
    PacemakerCluster(const PacemakerCluster&) = delete;
    ~PacemakerCluster();

    /// Empty once the cluster is on-line.
    const std::string& unavailable() const { return unavailable_; }

    /// Binds `folder` over the machine's registry, /etc/tarv, where the agents that the cluster starts look.
    bool use_registry(const std::string& folder) const;
    /// The machine-wide bin directory of the programs, with the build's agent in it, as an installation puts it there.
    std::string machine_bin() const { return "/opt/tarvx64/bin"; }

    /// Runs one of the cluster's tools; false, with what it said, when it fails.
    bool run(const std::string& tool, std::vector<std::string> arguments, std::string* said = nullptr) const;

    /// The log of the cluster's daemons.
    std::string log() const;

private:
    bool enter_namespace();
    bool start();

    std::string unavailable_;
    TemporaryDirectory state_;
    std::optional<platform::ChildProcess> corosync_;
    std::optional<platform::ChildProcess> pacemaker_;
};

}  // namespace tarv::test
