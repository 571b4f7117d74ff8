/*
 * Builds the private world in which tests log on to the daemon: account, group, host and PAM files
 * are written into the environment, and the wrapper libraries that read them reach a program only
 * through the variables it is started with. Constructing a world first moves the calling thread to
 * its own /tmp, then writes the files and registry keys. Starting the daemon stores its switches,
 * launches it with those variables and polls the kernel's socket table until the port listens or
 * the process ends. Destruction runs backwards: daemon, leftover PAM folders, then /tmp.
 */
#include "support/login_daemon.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/registry.h"
#include "support/paths.h"
#include "util/strings.h"

namespace tarv::test {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLibraryFolders[] = {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64",
                                           "/usr/lib"};

// Takes the first folder that holds the library, so the multiarch folders win over /usr/lib. When
// none has it, the bare name is returned, which leaves the search to the loader.
std::string system_library(const std::string& name) {
    for (const char* folder : kLibraryFolders) {
        const std::string path = std::string(folder) + "/" + name;
        if (fs::exists(path)) return path;
    }
    return name;
}

/// Whether this process is root of the first user namespace, which may really switch ids.
bool is_real_root() {
    if (::geteuid() != 0) return false;
    std::ifstream map("/proc/self/uid_map");
    // The starting values make an unreadable map answer false. The first namespace reads "0 0
    // 4294967295", its whole id range mapped onto itself, while a namespace that maps one user to
    // root reads for example "0 1000 1" and fails on the second number.
    uint64_t inside = 1, outside = 1, count = 0;
    map >> inside >> outside >> count;
    return inside == 0 && outside == 0 && count == 4294967295u;
}

void store_number(const std::string& name, uint32_t value) {
    // The name decides the key: "RexecDebug" and "RexecLostrel" go to Services, while
    // "RexecEnabled" or "ListeningPort" go to Services\Protocols. A new switch whose name holds
    // either word lands in Services as well.
    const std::string key = name.find("Lostrel") != std::string::npos || name.find("Debug") != std::string::npos
                                ? "SOFTWARE\\Tarv\\Services"
                                : "SOFTWARE\\Tarv\\Services\\Protocols";
    (void)platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& tree) {
        tree.set(key, name, value);
        return platform::Status();
    });
}

void store_text(const std::string& name, const std::string& value) {
    (void)platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& tree) {
        tree.set("SOFTWARE\\Tarv\\Services", name, value);
        return platform::Status();
    });
}

std::string hex_address(const std::string& dotted, int port) {
    unsigned parts[4] = {};
    std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X:%04X", parts[3], parts[2], parts[1], parts[0], port);
    return text;
}

constexpr std::string_view kMachineTemporary = "/tmp/";

/// The folders of the machine's /tmp that a world's programs must still see: the temporary directories that live in
/// this process now, and the checkout and the build tree when they lie in /tmp (the environment's programs are
/// links into the build tree). Each is named by its entry right under /tmp.
std::set<std::string> machine_temporary_folders() {
    std::vector<std::string> wanted = temporary_directories();
    wanted.push_back(fs::weakly_canonical(source_path("")).string());
    wanted.push_back(fs::weakly_canonical(build_path("")).string());
    // A set, because several wanted paths may share one entry, and making the same mount point
    // twice would fail the whole setup.
    std::set<std::string> folders;
    for (const std::string& path : wanted) {
        if (!path.starts_with(kMachineTemporary)) continue;
        const size_t end = path.find('/', kMachineTemporary.size());
        // Cuts the path after its first component below /tmp: "/tmp/build/x/y" gives "/tmp/build".
        // Without a further slash, end is npos and the whole path is kept.
        const std::string entry = path.substr(0, end);
        // A path that is just "/tmp/" names no entry and is dropped.
        if (entry.size() > kMachineTemporary.size()) folders.insert(entry);
    }
    return folders;
}

/// Moves this thread into a mount namespace of its own, in which /tmp is a file system in memory where only the
/// folders that machine_temporary_folders() names are the machine's own, at their paths. Returns the namespace left,
/// or an empty descriptor when none could be made, and then nothing has changed.
platform::Descriptor enter_private_temporary_files() {
    // Opened before the thread leaves, since this descriptor is the only way back to the old
    // namespace.
    platform::Descriptor outer(::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC));
    if (!outer || ::unshare(CLONE_NEWNS) != 0) return {};
    // What is mounted here stays here; what the machine mounts still comes in. The machine's /tmp is opened in the
    // new namespace, as a bind takes its source only from there.
    const platform::Descriptor machine(::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The order matters: the mounts become slaves first, so that the tmpfs put over /tmp does not
    // spread to the machine, and the machine's /tmp is already held open, since its path leads to
    // the tmpfs from here on.
    bool made = machine && ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0 &&
                ::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
    for (const std::string& root : machine_temporary_folders()) {
        if (!made) break;
        // Reaches the hidden folder through the open descriptor: with descriptor 7, "/tmp/build"
        // is taken from "/proc/self/fd/7/build".
        const std::string machines =
            "/proc/self/fd/" + std::to_string(machine.number()) + "/" + root.substr(kMachineTemporary.size());
        // The new directory is only a mount point; the bind covers it, so the mode and owner seen
        // there are those of the machine's folder.
        made =
            ::mkdir(root.c_str(), 0700) == 0 && ::mount(machines.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    // One failed step gives up the whole attempt. The half-made mounts belong to the new namespace
    // and are not seen from the old one.
    if (!made) {
        (void)::setns(outer.number(), CLONE_NEWNS);
        return {};
    }
    return outer;
}

/// Back into the namespace that enter_private_temporary_files() left, in the same working directory.
void leave_private_temporary_files(const platform::Descriptor& outer) {
    std::error_code unknown;
    // Read before the switch, because setns() on a mount namespace moves the working directory to
    // the root of that namespace.
    const fs::path directory = fs::current_path(unknown);
    if (::setns(outer.number(), CLONE_NEWNS) == 0 && !directory.empty()) fs::current_path(directory, unknown);
}

}  // namespace

void remove_abandoned_pam_folders() {
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/tmp", failed)) {
        const std::string name = entry.path().filename().string();
        // Matches "pam." and exactly one more character, so other entries that merely begin alike
        // are left alone.
        if (!name.starts_with("pam.") || name.size() != 5) continue;
        const std::string pid = read_file(entry.path() / "pid");
        // A folder whose pid cannot be read yet is kept, as its owner may still be setting it up.
        if (pid.empty() || platform::process_exists(std::atoi(pid.c_str()))) continue;
        fs::remove_all(entry.path(), failed);
    }
}

bool tcp_listening(const std::string& address, int port) {
    // The kernel's code for the state LISTEN, so a connection that merely uses the port does not
    // count.
    constexpr const char* kListen = "0A";
    std::ifstream table("/proc/net/tcp");
    std::string line;
    const std::string wanted = hex_address(address, port);
    const std::string everywhere = hex_address("0.0.0.0", port);
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        // A row begins like "0: 0200007F:0200 00000000:0000 0A", so four fields are enough. Only
        // IPv4 sockets are in this table.
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if ((local == wanted || local == everywhere) && state == kListen) return true;
    }
    return false;
}

int processes_of(uint32_t user_id) {
    std::error_code gone;
    const auto own_network = fs::read_symlink("/proc/self/ns/net", gone);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (!std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0]))) continue;
        // Processes may end while /proc is walked. A link that cannot be read sets the error code,
        // and that process is skipped, even if our own link was unreadable and both paths are
        // empty.
        if (fs::read_symlink(entry.path() / "ns/net", gone) != own_network || gone) continue;
        const std::string text = read_file(entry.path() / "status");
        const size_t line = text.find("\nUid:\t");
        // The marker is six characters long, and the number after it is the real user id; parsing
        // stops at the next tab. This is the kernel's view, so an id that uid_wrapper only
        // simulates is not found here.
        if (line != std::string::npos && std::stoul(text.substr(line + 6)) == user_id) ++count;
    }
    return count;
}

// The private /tmp is entered before the body runs, so the files below are written through the
// mounts that the daemon will see. The world keeps a reference to the environment, which must
// outlive it.
LoginWorld::LoginWorld(const Environment& environment, std::vector<TestAccount> accounts, std::string_view service)
    : environment_(environment),
      accounts_(std::move(accounts)),
      real_root_(is_real_root()),
      outer_mounts_(enter_private_temporary_files()) {
    folder_ = environment.path("wrappers");
    fs::create_directories(folder_ + "/pam");
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string group = "root:x:0:\n";
    std::string passdb;
    for (TestAccount& account : accounts_) {
        // The default is stored back into the account, so accounts() reports the group in use and
        // the lines below can rely on it being set.
        if (!account.group_id) account.group_id = ::getegid();
        const std::string home = environment.path("home/" + account.name);
        fs::create_directories(home);
        ::chmod(home.c_str(), 0700);
        (void)::chown(home.c_str(), account.user_id, *account.group_id);
        // With the defaults this is "remote:x:4711:GID:remote:HOME:/bin/sh", and the matching
        // passdb line ends in the service name, "valmord".
        passwd += account.name + ":x:" + std::to_string(account.user_id) + ":" + std::to_string(*account.group_id) +
                  ":" + account.name + ":" + home + ":/bin/sh\n";
        passdb += account.name + ":" + account.password + ":" + std::string(service) + "\n";
    }
    group += "tarvremote:x:4700:";
    // Puts a comma before every name but the first: two accounts a and b give
    // "tarvremote:x:4700:a,b".
    for (size_t index = 0; index < accounts_.size(); ++index) group += (index ? "," : "") + accounts_[index].name;
    group += "\n";
    environment.write("wrappers/passwd", passwd);
    environment.write("wrappers/group", group);
    environment.write("wrappers/hosts", "127.0.0.1 localhost\n127.0.0.2 A\n127.0.0.3 B\n");
    environment.write("wrappers/passdb", passdb);
    const std::string module = system_library("pam_wrapper/pam_matrix.so") + " passdb=" + folder_ + "/passdb";
    const std::string stack = "auth required " + module + "\naccount required " + module + "\npassword required " +
                              module + "\nsession required " + module + "\n";
    // Each service gets the same stack, in which all four PAM phases go to pam_matrix with this
    // world's passdb.
    for (const std::string_view name : {service, std::string_view("runuser"), std::string_view("passwd")})
        environment.write("wrappers/pam/" + std::string(name), stack);
    // The environment is read by the accounts through its group, and the daemon finds it by its root.
    ::chmod(environment.root().c_str(), 0750);
    (void)platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& tree) {
        // The environment's root is the value QRV of its key, and the variables for what the
        // daemon starts are in a subkey.
        const std::string key = std::string("SOFTWARE\\Tarv\\") + kEnvironmentName;
        tree.set(key, "QRV", environment.root());
        // What the daemon starts inherits the wrappers, but needs no PAM: a process that execs another would leave
        // the PAM wrapper's folder behind.
        tree.set(key + "\\Environment", "PAM_WRAPPER", std::string("0"));
        return platform::Status();
    });
}

// The daemon has to end first, because the folder of a living process is not removed. The sweep
// then still runs in the private /tmp, and the way back comes last. Namespaces belong to threads,
// so destroy the world on the thread that made it.
LoginWorld::~LoginWorld() {
    if (daemon_) stop_daemon();
    remove_abandoned_pam_folders();
    if (outer_mounts_) leave_private_temporary_files(outer_mounts_);
}

std::vector<std::string> LoginWorld::variables(std::string_view host) const {
    std::string preload = system_library("libnss_wrapper.so") + ":" + system_library("libpam_wrapper.so");
    // Real root can switch ids itself; only other processes have the switch simulated, which takes
    // both this library and the two variables added at the end.
    if (!real_root_) preload += ":" + system_library("libuid_wrapper.so");
    std::vector<std::string> variables = {
        "LD_PRELOAD=" + preload,
        "NSS_WRAPPER_PASSWD=" + folder_ + "/passwd",
        "NSS_WRAPPER_GROUP=" + folder_ + "/group",
        "NSS_WRAPPER_HOSTS=" + folder_ + "/hosts",
        "NSS_WRAPPER_HOSTNAME=" + std::string(host),
        "PAM_WRAPPER=1",
        "PAM_WRAPPER_SERVICE_DIR=" + folder_ + "/pam",
        // Deep binding does not go with the sanitizers; this version of the PAM wrapper reads the second name.
        "PAM_WRAPPER_DISABLE_DEEPBIND=1",
        "NSS_WRAPPER_DISABLE_DEEPBIND=1",
        "UID_WRAPPER_DISABLE_DEEPBIND=1",
        "PAM_MATRIX_PASSWD=" + folder_ + "/passdb",
        // The sanitizers' runtime cannot come first before preloaded libraries.
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
    };
    if (!real_root_) {
        variables.push_back("UID_WRAPPER=1");
        variables.push_back("UID_WRAPPER_ROOT=1");
    }
    return variables;
}

std::string LoginWorld::home(const TestAccount& account) const {
    return environment_.path("home/" + account.name);
}

// Switches without a value, such as an unset port, leave the registry as an earlier start left it.
// The wait below watches the argument `port`, not settings.port.
bool LoginWorld::start_daemon(const DaemonSettings& settings, std::string_view host, int port) {
    store_number("RexecEnabled", settings.rexec);
    store_number("TarvLoginEnabled", settings.login);
    store_number("SSPIEnabled", settings.sspi);
    store_number("NamedPipeEnabled", settings.named_pipes);
    if (settings.port) store_number("ListeningPort", *settings.port);
    store_number("RexecDebug", settings.debug);
    store_number("RexecLostrel", settings.client_logging);
    if (settings.debug) store_text("RexecDebugFile", environment_.path("log/valmord.debug"));

    const std::string own = host == "B" ? kHostB : host == "A" ? kHostA : "127.0.0.1";
    const std::string address = settings.listen_address.value_or("").empty() ? own : *settings.listen_address;
    const std::string output = environment_.path("wrappers/valmord.out");
    // Opened for appending and shared by both output streams, so the text of several starts in one
    // environment adds up.
    const int errors = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    platform::Command command{.program = build_path(settings.program), .variables = variables(host)};
    command.variables.push_back("LISTENADDRESS=" + settings.listen_address.value_or(own));
    if (settings.request_timeout)
        command.variables.push_back(formatted("REQUESTTIMEOUT=%d", *settings.request_timeout));
    command.input = platform::Command::kNowhere;
    command.output = errors;
    command.errors = errors;
    auto started = platform::ChildProcess::start(command);
    ::close(errors);
    if (!started) return false;
    daemon_.emplace(std::move(*started));
    // Also ends when the daemon has exited, so a failed start need not use up the whole waiting
    // time.
    const bool up = eventually([&] { return tcp_listening(address, port) || daemon_->wait_for({}).has_value(); });
    // The port is asked again because the wait also succeeds for a daemon that died. The child is
    // kept even then, so stop_daemon() can still fetch its exit code.
    return up && tcp_listening(address, port);
}

// Returns -1 when no daemon is held, as after an earlier stop. The exit code is taken before the
// child is dropped.
int LoginWorld::stop_daemon() {
    if (!daemon_) return -1;
    daemon_->terminate();
    const int code = daemon_->wait().code;
    daemon_.reset();
    return code;
}

bool LoginWorld::daemon_running() {
    // A zero timeout only polls; no result means that the process is still running.
    return daemon_ && !daemon_->wait_for(std::chrono::milliseconds(0));
}

std::string LoginWorld::daemon_output() const {
    return read_file(environment_.path("wrappers/valmord.out"));
}

std::string LoginWorld::debug_log() const {
    return read_file(environment_.path("log/valmord.debug"));
}

}  // namespace tarv::test
