#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"
#include "platform/process.h"
#include "support/environment.h"

namespace tarv::test {

/// An account that only the test's account database and PAM module know.
struct TestAccount {
    std::string name = "remote";
    std::string password = "secret";
    uint32_t user_id = 4711;
    std::optional<uint32_t> group_id;  // empty: this process's group, which may read the environment
};

/// The login daemon's switches, written to the registry before it starts.
struct DaemonSettings {
    bool rexec = true;
    bool login = true;
    bool sspi = true;
    bool named_pipes = false;
    std::optional<int> port;  // the registry's ListeningPort
    bool debug = false;       // RexecDebug, with the debug log in the environment's log/
    bool client_logging = false;
    std::string program = "bin/valmord";  // in the build tree
    /// The resource listenaddress: empty for every interface. Without it the daemon listens on its host's address
    /// only, as a daemon of another machine would.
    std::optional<std::string> listen_address;
    std::optional<int> request_timeout;  // the resource requesttimeout, in seconds
};

/// Remote logons within one test. Make it after isolate_network() and the Environment: hosts A and B are 127.0.0.2
/// and 127.0.0.3 through nss_wrapper, the accounts are pam_matrix's under the PAM services `service` (the daemon's,
/// valmord, unless told), runuser and passwd, and a process that is not really root switches ids through uid_wrapper.
/// Only the programs that are started with variables() see any of it; this process itself keeps the real databases.
///
/// The PAM wrapper copies the configuration of each process that loads it into a folder /tmp/pam.X, which it picks
/// among 62 names without a lock: two wrapped programs that start at once anywhere on the machine may take one
/// folder, and the first to end removes it under the other, whose next logon then fails. So while a world lives,
/// the thread that made it, and all that it starts, see a /tmp of their own, in which the temporary directories
/// that lived when it was made (its environment's root among them) are the machine's.
class LoginWorld {
public:
    static constexpr const char* kHostA = "127.0.0.2";
    static constexpr const char* kHostB = "127.0.0.3";
    /// The name under which the environment is published in the registry.
    static constexpr const char* kEnvironmentName = "remotetest";

    explicit LoginWorld(const Environment& environment, std::vector<TestAccount> accounts = {TestAccount()},
                        std::string_view service = "valmord");
    LoginWorld(const LoginWorld&) = delete;
    /// Stops the daemon if it still runs.
    ~LoginWorld();

    const std::vector<TestAccount>& accounts() const { return accounts_; }
    /// NAME=VALUE for a program that is to see the wrappers, as host `host`.
    std::vector<std::string> variables(std::string_view host = "A") const;
    /// The home directory made for an account.
    std::string home(const TestAccount& account) const;

    /// Starts valmord in the foreground as host `host`, and waits until it listens on `port` there (host "localhost"
    /// is 127.0.0.1). False, with the
    /// daemon's output in daemon_output(), when it does not come up.
    bool start_daemon(const DaemonSettings& settings = {}, std::string_view host = "A", int port = 512);
    /// SIGTERM by its process id, and its exit code.
    int stop_daemon();
    int daemon_id() const { return daemon_ ? daemon_->id() : -1; }
    /// Whether the daemon started last has not ended, which a process id alone cannot tell until it is reaped.
    bool daemon_running();
    std::string daemon_output() const;
    /// The daemon's debug log, when the settings asked for one.
    std::string debug_log() const;

private:
    const Environment& environment_;
    std::vector<TestAccount> accounts_;
    std::string folder_;  // the wrappers' files
    bool real_root_;
    platform::Descriptor outer_mounts_;  // the mount namespace to go back to; empty when /tmp stayed the machine's
    std::optional<platform::ChildProcess> daemon_;
};

/// The PAM wrapper keeps a folder /tmp/pam.X for each process that loads it, which a process that execs another
/// leaves behind, and there is room for few: removes those whose process has gone.
void remove_abandoned_pam_folders();

/// Whether a TCP socket listens on `address` (dotted) and `port` in this network, on that address or on all.
bool tcp_listening(const std::string& address, int port);

/// How many processes of this network run as `user_id`.
int processes_of(uint32_t user_id);

}  // namespace tarv::test
