#include "cluster/agent_type.h"

#include <cerrno>

#include "platform/file.h"
#include "platform/process.h"

namespace tarv::cluster {
namespace {

constexpr const char* kAgentProgram = "quenlar";

std::string agent_directory() {
    const char* root = platform::get_variable("OCF_ROOT");
    return std::string(root && *root ? root : "/usr/lib/ocf") + "/resource.d/tarv";
}

}  // namespace

std::string agent_link_path() {
    return agent_directory() + "/environment";
}

platform::Status create_agent_type(const std::string& bin_directory) {
    const std::string agent = bin_directory + '/' + kAgentProgram;
    if (!platform::check_access(agent, platform::kMayExecute)) return platform::Error{ENOENT};
    if (const platform::Status made = platform::make_directories(agent_directory()); !made) return made;
    const platform::Status linked = platform::make_symbolic_link(agent, agent_link_path());
    if (!linked && linked.error().number == EEXIST) return {};
    return linked;
}

platform::Status remove_agent_type() {
    const platform::Status removed = platform::remove_file(agent_link_path());
    if (!removed && removed.error().number != ENOENT) return removed;
    (void)platform::remove_directory(agent_directory());  // stays while other links are in it
    return {};
}

bool agent_type_installed() {
    return static_cast<bool>(platform::check_access(agent_link_path(), platform::kMayExecute));
}

}  // namespace tarv::cluster
