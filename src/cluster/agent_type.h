// The resource type "Tarv Environment": the agent program quenlar of the machine-wide bin directory, linked into the
// directory where the cluster looks for its agents ($OCF_ROOT/resource.d, /usr/lib/ocf by default) as
// tarv/environment. Each node's installation links its own.
#pragma once

#include <string>

#include "platform/result.h"

namespace tarv::cluster {

/// Where the cluster looks for the agent.
std::string agent_link_path();

/// Links the agent of `bin_directory`; a link that is there already is accepted. ENOENT when the agent is missing.
platform::Status create_agent_type(const std::string& bin_directory);
/// Takes the link away; one that is not there is accepted.
platform::Status remove_agent_type();
/// Whether the cluster finds a program behind the link.
bool agent_type_installed();

}  // namespace tarv::cluster
