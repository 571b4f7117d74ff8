#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/kerberos_realm.h"
#include "support/network.h"
#include "support/programs.h"

namespace tarv::test {

/// An LDAP server of one test: slapd on 127.0.0.1:389 in the test's own network, with the product's schema, seeded
/// with the naming context, cn=Services,cn=Configuration and cn=system below it. Call isolate_network() first.
class DirectoryServer {
public:
    static constexpr const char* kSuffix = "dc=tarv,dc=test";
    static constexpr const char* kAdmin = "cn=admin,dc=tarv,dc=test";
    static constexpr const char* kPassword = "secret";
    static constexpr const char* kServer = "127.0.0.1";

    /// With `kerberos`, a KDC of the realm TARV.TEST runs too, slapd has its keytab, the principal "tarv" has a
    /// ticket in this process's cache (KRB5CCNAME), and it binds as the administrator.
    explicit DirectoryServer(const TemporaryDirectory& folder, bool kerberos = false);
    /// Off loopback: slapd on `address` (added to the loopback device), with a certificate for it, refusing
    /// everything but TLS. LDAPTLS_CACERT names its authority; the LDAP library takes the first such
    /// server's of a process.
    DirectoryServer(const TemporaryDirectory& folder, const std::string& address);

    bool running() const { return server_ && server_->port() != 0; }
    /// What the server logged, for a failure's message.
    std::string log() const;

    /// ldapsearch as the administrator, with `arguments` after the base; its output without comments, unwrapped.
    ProgramResult search(const std::string& base, std::vector<std::string> arguments = {}) const;
    /// ldapadd or ldapmodify as the administrator, of the LDIF given.
    ProgramResult modify(const std::string& ldif, bool add = true) const;

private:
    void start(bool kerberos, const std::string& address);

    const TemporaryDirectory& folder_;
    std::optional<KerberosRealm> realm_;
    std::optional<Peer> server_;
};

}  // namespace tarv::test
