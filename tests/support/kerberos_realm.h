#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/network.h"

namespace tarv::test {

/// A Kerberos realm of one test: a KDC (krb5kdc -n) on 127.0.0.1:88 in the test's own network, serving TARV.TEST and
/// the foreign realm OTHER.TEST, whose users TARV.TEST trusts. Makes krb5.conf and the databases under `folder` and
/// points KRB5_CONFIG, KRB5_KDC_PROFILE and KRB5CCNAME of this process (and so of what it starts) at them. Host names
/// map to TARV.TEST and are not canonicalised. Call isolate_network() first.
class KerberosRealm {
public:
    static constexpr const char* kRealm = "TARV.TEST";
    static constexpr const char* kForeignRealm = "OTHER.TEST";

    explicit KerberosRealm(const TemporaryDirectory& folder);

    bool running() const { return kdc_ && kdc_->port() != 0; }

    /// Adds a principal ("name" or "name@REALM") with a password.
    void add_user(const std::string& principal, const std::string& password) const;
    /// Adds principals with random keys and writes their keys to the keytab `file` (under the folder); its path.
    std::string add_keys(const std::vector<std::string>& principals, const std::string& file) const;

    /// kinit with a password, or from a keytab (kinit -k); false, with the reason in the test's log, on a failure.
    bool kinit(const std::string& principal, const std::string& password) const;
    bool kinit_keytab(const std::string& principal, const std::string& keytab) const;
    /// Empties the ticket cache.
    void kdestroy() const;

private:
    const TemporaryDirectory& folder_;
    std::optional<Peer> kdc_;
};

}  // namespace tarv::test
