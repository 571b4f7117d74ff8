// quenlar, the cluster's agent for a Tarv environment: `quenlar ACTION`, with the environment's name in
// OCF_RESKEY_environment, as the cluster runs its agents.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/process.h"
#include "programs/quenlar/agent.h"

namespace {

using namespace tarv;

constexpr const char* kUsage = "usage: %s {start|stop|monitor|validate-all|meta-data}\n";

std::string variable(const char* name) {
    const char* value = platform::get_variable(name);
    return value ? value : "";
}

int depth() {
    std::string level = variable("OCF_CHECK_LEVEL");
    if (level.empty()) level = variable("OCF_RESKEY_OCF_CHECK_LEVEL");
    return std::atoi(level.c_str());
}

/// The cluster runs its agents with nothing of the environment set: the services that the agent starts, and the
/// agent's own log, are the environment's.
void enter_environment(const std::string& environment) {
    if (environment.empty()) return;
    const std::optional<std::string> directory = reg_query_value(environment, {}, "QRV", kRegView64);
    if (!directory) return;
    (void)platform::set_variable("QRV", *directory);
    (void)platform::set_variable("QRV_NAME", environment);
    if (!platform::get_variable("USE_LOGFILE")) (void)platform::set_variable("USE_LOGFILE", "1");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? argv[1] : "";
    if (action == "meta-data") {
        std::fputs(agent_metadata().c_str(), stdout);
        return kOcfSuccess;
    }
    if (action == "--help" || action == "usage" || action == "help") {
        std::printf(kUsage, argv[0]);
        return kOcfSuccess;
    }
    if (action != "start" && action != "stop" && action != "monitor" && action != "validate-all") {
        std::fprintf(stderr, "%s: unknown action '%s'\n", argv[0], argv[1] ? argv[1] : "");
        std::fprintf(stderr, kUsage, argv[0]);
        return action.empty() ? kOcfBadArguments : kOcfUnimplemented;
    }

    const std::string environment = variable("OCF_RESKEY_environment");
    enter_environment(environment);
    log_start_tool("quenlar", kLogFile | kLogStderr);
    const EnvironmentAgent agent(environment);
    if (action == "start") return agent.start();
    if (action == "stop") return agent.stop();
    if (action == "monitor") return agent.monitor(depth());
    return agent.validate();
}
