/*
 * Runs a one-node Pacemaker cluster from the machine's own daemons, with folders of the test's
 * laid over the system paths that these use. The constructor checks what is needed,
 * enter_namespace prepares and mounts the folders, and start launches the daemons and waits for
 * node1; a step that fails keeps the later ones from running. The mounts have to be in place
 * before the daemons start, because these find their configuration, state and sockets by fixed
 * paths. A reason left in unavailable_ marks the failure, and the destructor reads it to tell
 * whether the cluster can still take orders.
 */
#include "support/pacemaker_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/captured_run.h"
#include "platform/cluster_node.h"
#include "support/network.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

constexpr const char* kAgentsDirectory = "/usr/lib/ocf/resource.d";

// Both addresses are loopback ones, so the traffic stays in the network namespace. Each listed
// node has one vote by default: a majority of two votes is two, so node1 alone never has quorum,
// and start tells Pacemaker to ignore that.
constexpr const char* kCorosyncConfiguration = R"(totem {
    version: 2
    cluster_name: tarvtest
    crypto_cipher: none
    crypto_hash: none
}
logging {
    to_stderr: no
    to_logfile: yes
    logfile: /var/log/corosync/corosync.log
    to_syslog: no
}
quorum {
    provider: corosync_votequorum
}
nodelist {
    node {
        name: node1
        nodeid: 1
        ring0_addr: 127.0.0.1
    }
    node {
        name: node2
        nodeid: 2
        ring0_addr: 127.0.0.2
    }
}
)";

// Call it straight after the call that failed, since it reads errno.
std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool bind_folder(const std::string& from, const std::string& onto) {
    return ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

/// Changes to `directory` land in `upper`, a folder of the test's.
bool overlay(const std::string& directory, const std::string& upper, const std::string& work) {
    // The kernel wants the upper and the work folder to exist when it mounts the overlay.
    std::filesystem::create_directories(upper);
    std::filesystem::create_directories(work);
    // The merged directory shows the mode of the upper folder, so the mode of the directory
    // underneath is copied to it.
    std::filesystem::permissions(upper, std::filesystem::status(directory).permissions());
    // The directory is its own lower layer: what it held stays readable through the mount that
    // covers it.
    const std::string options = "lowerdir=" + directory + ",upperdir=" + upper + ",workdir=" + work;
    return ::mount("overlay", directory.c_str(), "overlay", 0, options.c_str()) == 0;
}

std::optional<platform::ChildProcess> start_daemon(const std::string& program, const std::string& log) {
    // Both daemons log to the same file through descriptors of their own; O_APPEND keeps one from
    // writing over the other's lines.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // With -f the daemon stays in the foreground, so the child started here is the daemon itself
    // and can be ended and waited for.
    platform::Command command{.program = platform::cluster_tool_path(program), .arguments = {"-f"}};
    command.input = platform::Command::kNowhere;
    command.output = output;
    command.errors = output;
    auto started = platform::ChildProcess::start(command);
    ::close(output);
    if (!started) return std::nullopt;
    return std::move(*started);
}

}  // namespace

PacemakerCluster::PacemakerCluster() {
    if (::geteuid() != 0) {
        unavailable_ = "a cluster needs root";
    } else if (!platform::find_program("corosync") && !std::filesystem::exists("/usr/sbin/corosync")) {
        unavailable_ = "corosync is not installed (scripts/setup installs it)";
    } else if (enter_namespace()) {
        start();
    }
}

bool PacemakerCluster::enter_namespace() {
    // A new mount namespace still shares its mounts with the old one where these are marked
    // shared. Making the whole tree private keeps the mounts below from spreading back to the
    // machine.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        unavailable_ = failure("no mount namespace of our own");
        return false;
    }
    if (!isolate_network()) {
        unavailable_ = "no network namespace of our own";
        return false;
    }
    const passwd* cluster_user = ::getpwnam("hacluster");
    if (!cluster_user) {
        unavailable_ = "the account hacluster is missing";
        return false;
    }
    const auto folder = [&](const std::string& name) {
        std::filesystem::create_directories(state_.path(name));
        return state_.path(name);
    };
    // Parent folders are made on the way, so pacemaker and pacemaker-log need no entry here; the
    // change of owner does not descend, so its list names them too.
    for (const char* name :
         {"pacemaker/cib", "pacemaker/pengine", "pacemaker/blackbox", "pacemaker/cores", "pacemaker-log/bundles"}) {
        folder(name);
    }
    for (const char* name : {"pacemaker", "pacemaker/cib", "pacemaker/pengine", "pacemaker/blackbox", "pacemaker/cores",
                             "pacemaker-log", "pacemaker-log/bundles"}) {
        ::chown(state_.path(name).c_str(), cluster_user->pw_uid, cluster_user->pw_gid);
    }
    state_.write("corosync/corosync.conf", kCorosyncConfiguration);
    // Gives /etc/tarv a place in the overlay, which use_registry needs as a mount point even on a
    // machine without that folder.
    folder("upper/etc/tarv");
    folder("upper/opt/tarvx64/bin");
    std::filesystem::create_symlink(build_path("bin/quenlar"), state_.path("upper/opt/tarvx64/bin/quenlar"));
    // The modes are set outright because the umask may have narrowed those of the new folders, and
    // other accounts must be able to reach the agent.
    for (const char* name : {"upper/opt/tarvx64", "upper/opt/tarvx64/bin"}) {
        std::filesystem::permissions(state_.path(name), std::filesystem::perms(0755));
    }
    // The overlay of /etc comes before the bind onto /etc/corosync, which it would otherwise
    // cover. The chain stops at the first mount that fails, and failure() then reports that one's
    // errno.
    const bool mounted = overlay("/etc", state_.path("upper/etc"), state_.path("work/etc")) &&
                         overlay("/opt", state_.path("upper/opt"), state_.path("work/opt")) &&
                         overlay(kAgentsDirectory, state_.path("upper/agents"), state_.path("work/agents")) &&
                         bind_folder(state_.path("corosync"), "/etc/corosync") &&
                         bind_folder(folder("corosync-state"), "/var/lib/corosync") &&
                         bind_folder(folder("corosync-log"), "/var/log/corosync") &&
                         bind_folder(state_.path("pacemaker"), "/var/lib/pacemaker") &&
                         bind_folder(state_.path("pacemaker-log"), "/var/log/pacemaker") &&
                         ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0 &&
                         ::mount("tmpfs", "/run", "tmpfs", 0, "mode=755") == 0;
    if (!mounted) unavailable_ = failure("the cluster's folders cannot be mounted");
    return mounted;
}

bool PacemakerCluster::start() {
    // Pacemaker joins the cluster through corosync, so corosync is started first.
    corosync_ = start_daemon("corosync", state_.path("daemons.log"));
    pacemaker_ = start_daemon("pacemakerd", state_.path("daemons.log"));
    if (!corosync_ || !pacemaker_) {
        unavailable_ = "corosync or pacemakerd does not start";
        return false;
    }
    // The tool fails as long as the daemons do not answer, which counts as not yet rather than as
    // an error.
    const bool online = eventually([&] {
        std::string status;
        return run("crm_mon", {"--one-shot", "--output-as=xml"}, &status) &&
               status.find(R"(<node name="node1" id="1" online="true")") != std::string::npos;
    });
    // While fencing is enabled and no fencing device is configured, Pacemaker starts no resources,
    // so it is turned off before a test adds some.
    if (!online || !run("crm_attribute", {"--type", "crm_config", "--name", "stonith-enabled", "--update", "false"}) ||
        !run("crm_attribute", {"--type", "crm_config", "--name", "no-quorum-policy", "--update", "ignore"})) {
        unavailable_ = "the cluster does not come on-line:\n" + log();
        return false;
    }
    return true;
}

PacemakerCluster::~PacemakerCluster() {
    // In maintenance the cluster leaves its resources as they are when it shuts down: a resource that cannot be
    // stopped would keep it up.
    if (unavailable_.empty())
        run("crm_attribute", {"--type", "crm_config", "--name", "maintenance-mode", "--update", "true"});
    // Pacemaker goes first, as it needs corosync to leave the cluster in order. Either may be
    // empty if its start failed or was never reached.
    for (auto* daemon : {&pacemaker_, &corosync_}) {
        if (!*daemon) continue;
        (*daemon)->terminate();
        if (!(*daemon)->wait_for(std::chrono::seconds(60))) {
            (*daemon)->kill();
            (*daemon)->wait();
        }
    }
}

// Bind mounts stack, so a later call covers the folder of an earlier one.
bool PacemakerCluster::use_registry(const std::string& folder) const {
    std::filesystem::create_directories(folder);
    return bind_folder(folder, "/etc/tarv");
}

bool PacemakerCluster::run(const std::string& tool, std::vector<std::string> arguments, std::string* said) const {
    const auto result =
        platform::run_capturing({.program = platform::cluster_tool_path(tool), .arguments = std::move(arguments)});
    // If the tool could not be run at all, the text is the reason for that; otherwise it is the
    // output followed by the errors.
    if (said) *said = result ? result->output + result->errors : result.error().text();
    return result && result->status.succeeded();
}

std::string PacemakerCluster::log() const {
    return state_.read("daemons.log") + read_file("/var/log/pacemaker/pacemaker.log");
}

}  // namespace tarv::test
