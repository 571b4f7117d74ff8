#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace tarv::test {

/// Moves this process into a network of its own, with only loopback, up: standard ports are free, nothing clashes
/// with other tests, and a connection to a port where nobody listens is refused at once. Call it first in a case,
/// before any thread or peer starts; its children inherit the network. The database stays reachable on its Unix
/// socket. Fails the test (and returns false) when the system allows no new network.
bool isolate_network();

/// Gives the network of isolate_network() a second interface beside loopback, one end of a pair of virtual ethernet
/// devices, with `address` (dotted) on it: connections to that address do not go to 127.0.0.0/8. Fails the test (and
/// returns false) when the devices cannot be made.
bool add_second_interface(const std::string& address);

/// A peer that a test starts: a program that prints "port N" on its first line once it listens. Dropping it sends
/// SIGTERM to its process id and waits for it.
class Peer {
public:
    /// `program` and `arguments` as for a command; `log` is where its standard error goes (empty: nowhere).
    Peer(std::string program, std::vector<std::string> arguments, const std::string& log = {});
    Peer(const Peer&) = delete;
    ~Peer();

    /// 0 when the peer did not come up; its log says why.
    int port() const { return port_; }
    int id() const { return child_ ? child_->id() : -1; }
    /// "127.0.0.1:PORT".
    std::string address() const;
    void stop();

private:
    std::optional<platform::ChildProcess> child_;
    int port_ = 0;
};

/// The interpreter that the peers run under: Debian's own, which has the packages that `scripts/setup` installs,
/// whatever a version manager puts first on PATH.
const char* system_python();

/// The folder of the peers' scripts in the source tree.
std::string peer_script(const std::string& name);

/// A certificate authority made for one test, and a certificate that it signed for 127.0.0.1, localhost and the
/// further addresses asked for.
struct Certificates {
    std::string authority;  // the CA's certificate, for cainfo
    std::string certificate;
    std::string key;
};

/// Makes them under `folder` with openssl; fails the test when openssl fails.
Certificates make_certificates(const std::string& folder, const std::vector<std::string>& addresses = {});

/// 4GL statements that fill the runtime's wait table with sockets: a listener on `port`, then connections to it and
/// their accepted ends until one is refused or 390 are open. They use the caller's `long listener, count, handle,
/// sockets(400)`; the sockets are `sockets(1)` to `sockets(count)`, and `e` tells why the last one was refused.
std::string filling_the_wait_table(const std::string& port);

}  // namespace tarv::test
