// An environment as a resource of the cluster: registered in the group of the file system that holds its directory,
// at the group's end, so that it starts after the file system and stops before it; taken on- and off-line; removed
// with its type once no environment uses the type. Each answers a ClusterResult; what failed is also an event.
#pragma once

#include <string_view>

namespace tarv::cluster {

/// Registering an environment that is registered already sets its resource up again.
int register_environment(std::string_view environment);
/// An empty name removes only the type, when no resource uses it.
int unregister_environment(std::string_view environment);

int take_environment_online(std::string_view environment);
int take_environment_offline(std::string_view environment);

}  // namespace tarv::cluster
