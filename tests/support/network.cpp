/*
 * Gives a test its own network and the peers to talk to in it. The process enters new namespaces
 * and raises loopback, and peers started afterwards inherit that network and report their port
 * through a pipe. Certificates and extra interfaces come from running openssl and ip, whose
 * failures are recorded as test failures.
 */
#include "support/network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/wait.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

/// Maps the caller's ids onto root of a new user namespace, which then may make a network.
bool map_to_root(uid_t user, gid_t group) {
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so this write comes
    // first.
    write_file("/proc/self/setgroups", "deny");
    // The fields are the id inside, the id outside and the count: "0 1000 1" makes user 1000 root
    // here and maps nobody else.
    write_file("/proc/self/uid_map", "0 " + std::to_string(user) + " 1\n");
    write_file("/proc/self/gid_map", "0 " + std::to_string(group) + " 1\n");
    return true;
}

bool loopback_up() {
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the present flags first, so that setting them below only adds to them.
    bool done = ::ioctl(socket, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    done = done && ::ioctl(socket, SIOCSIFFLAGS, &request) == 0;
    ::close(socket);
    return done;
}

}  // namespace

bool isolate_network() {
    // Both ids are read before unshare(), because in a new user namespace they show as the
    // overflow id until the maps are written.
    uid_t user = ::geteuid();
    gid_t group = ::getegid();
    // Root needs only the network namespace; anyone else also needs a user namespace, which grants
    // the right to make one.
    if (user == 0 ? ::unshare(CLONE_NEWNET) != 0
                  : ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 || !map_to_root(user, group)) {
        ADD_FAILURE() << "no network of our own: " << std::strerror(errno);
        return false;
    }
    if (!loopback_up()) {
        ADD_FAILURE() << "loopback stays down: " << std::strerror(errno);
        return false;
    }
    return true;
}

bool add_second_interface(const std::string& address) {
    // The order counts: the pair must exist before it is addressed, and both ends must be up
    // before tarv0 has a carrier.
    const std::vector<std::vector<std::string>> steps = {
        {"link", "add", "tarv0", "type", "veth", "peer", "name", "tarv1"},
        {"address", "add", address + "/24", "dev", "tarv0"},
        {"link", "set", "tarv0", "up"},
        {"link", "set", "tarv1", "up"},
    };
    for (const auto& step : steps) {
        const auto result = run_program({.program = "ip", .arguments = step});
        if (result.status != 0) {
            ADD_FAILURE() << "ip " << step[0] << " " << step[1] << ": " << result.errors;
            return false;
        }
    }
    return true;
}

// The parent closes its copy of the write end after the start, so a peer that dies early ends the
// read loop. The read end closes after the first line, so a peer must not depend on writing more
// to standard output.
Peer::Peer(std::string program, std::vector<std::string> arguments, const std::string& log) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    int errors = platform::Command::kNowhere;
    if (!log.empty()) errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    platform::Command command{.program = std::move(program), .arguments = std::move(arguments)};
    command.input = platform::Command::kNowhere;
    command.output = ends[1];
    command.errors = errors;
    auto started = platform::ChildProcess::start(command);
    ::close(ends[1]);
    if (errors >= 0) ::close(errors);
    if (started) child_.emplace(std::move(*started));
    std::string line;
    char c;
    // The 30 seconds apply to each byte, not to the whole line.
    while (child_ && platform::wait_readable(ends[0], std::chrono::seconds(30)) && ::read(ends[0], &c, 1) == 1 &&
           c != '\n')
        line += c;
    ::close(ends[0]);
    // "port 40123" gives 40123; any other line leaves the port at 0.
    if (line.starts_with("port ")) port_ = std::atoi(line.c_str() + 5);
}

Peer::~Peer() {
    stop();
}

// May be called repeatedly, and the destructor does so too. A peer that ignores SIGTERM for ten
// seconds is killed, then reaped.
void Peer::stop() {
    if (!child_) return;
    child_->terminate();
    if (!child_->wait_for(std::chrono::seconds(10))) {
        child_->kill();
        child_->wait();
    }
    child_.reset();
}

std::string Peer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

const char* system_python() {
    return "/usr/bin/python3";
}

std::string peer_script(const std::string& name) {
    return source_path("tests/support/peers/" + name);
}

Certificates make_certificates(const std::string& folder, const std::vector<std::string>& addresses) {
    Certificates made{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    std::string ca_key = folder + "/ca.key", request = folder + "/server.csr", names = folder + "/names.cnf";
    std::string alternatives = "IP:127.0.0.1,DNS:localhost";
    for (const std::string& address : addresses) alternatives += ",IP:" + address;
    write_file(names, "subjectAltName=" + alternatives + "\n");
    // The authority comes first, as the last step signs the server's request with its key and adds
    // the names from the extension file.
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test authority", "-keyout",
         ca_key, "-out", made.authority},
        {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", made.key, "-out", request},
        {"x509", "-req", "-in", request, "-CA", made.authority, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
         "-extfile", names, "-out", made.certificate},
    };
    for (const auto& step : steps) {
        auto result = run_program({.program = "openssl", .arguments = step});
        if (result.status != 0) ADD_FAILURE() << "openssl " << step[0] << ": " << result.errors;
    }
    return made;
}

// Each full turn adds a connecting and an accepted socket, so a count that starts at 0 reaches 390
// after 195 turns.
std::string filling_the_wait_table(const std::string& port) {
    return R"(
            select.event.input(0, 131072)
            listener = sock.listen(")" +
           port + R"(")
            while count < 390
                handle = sock.connect("127.0.0.1", ")" +
           port + R"(", 5)
                if handle < 0 then
                    break
                endif
                count = count + 1
                sockets(count) = handle
                handle = sock.accept(listener)
                if handle < 0 then
                    break
                endif
                count = count + 1
                sockets(count) = handle
            endwhile
)";
}

}  // namespace tarv::test
