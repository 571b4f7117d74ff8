#include "support/kerberos_realm.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/programs.h"

namespace tarv::test {
namespace {

constexpr const char* kCrossRealmPassword = "cross-realm";

std::string realm_entry(const TemporaryDirectory& folder, const std::string& realm, const std::string& database) {
    return " " + realm + " = {\n  kdc = 127.0.0.1:88\n  database_name = " + folder.path("kdc/" + database) +
           "\n  key_stash_file = " + folder.path("kdc/" + database + ".stash") +
           "\n  kdc_ports = 88\n  kdc_tcp_ports = 88\n }\n";
}

bool run_logged(platform::Command command, std::string_view input = {}) {
    const std::string program = command.program;
    const ProgramResult result = run_program(std::move(command), input);
    if (result.status == 0) return true;
    ADD_FAILURE() << program << ": " << result.output << result.errors;
    return false;
}

void admin(const std::string& realm, const std::string& query) {
    run_logged({.program = "kadmin.local", .arguments = {"-r", realm, "-q", query}});
}

std::string realm_of(const std::string& principal) {
    const size_t at = principal.rfind('@');
    return at == std::string::npos ? KerberosRealm::kRealm : principal.substr(at + 1);
}

}  // namespace

KerberosRealm::KerberosRealm(const TemporaryDirectory& folder) : folder_(folder) {
    const std::string realms = realm_entry(folder, kRealm, "principal") + realm_entry(folder, kForeignRealm, "other");
    folder.write("krb5.conf", std::string("[libdefaults]\n default_realm = ") + kRealm +
                                  "\n dns_lookup_kdc = false\n dns_lookup_realm = false\n rdns = false\n"
                                  " dns_canonicalize_hostname = false\n\n[realms]\n" +
                                  realms);
    folder.write("kdc/kdc.conf", "[realms]\n" + realms);
    ::setenv("KRB5_CONFIG", folder.path("krb5.conf").c_str(), 1);
    ::setenv("KRB5_KDC_PROFILE", folder.path("kdc/kdc.conf").c_str(), 1);
    ::setenv("KRB5CCNAME", ("FILE:" + folder.path("tickets")).c_str(), 1);
    for (const char* realm : {kRealm, kForeignRealm}) {
        if (!run_logged({.program = "kdb5_util", .arguments = {"create", "-s", "-r", realm, "-P", "master"}})) return;
        // The same key on both sides is the trust.
        admin(realm, std::string("addprinc -pw ") + kCrossRealmPassword + " krbtgt/" + kRealm + "@" + kForeignRealm);
    }
    kdc_.emplace(system_python(),
                 std::vector<std::string>{peer_script("ready_peer.py"), "88", "krb5kdc", "-n", "-r", kRealm, "-r",
                                          kForeignRealm},
                 folder.path("kdc.log"));
    if (kdc_->port() == 0) ADD_FAILURE() << "the KDC did not start: " << folder.read("kdc.log");
}

void KerberosRealm::add_user(const std::string& principal, const std::string& password) const {
    admin(realm_of(principal), "addprinc -pw " + password + " " + principal);
}

std::string KerberosRealm::add_keys(const std::vector<std::string>& principals, const std::string& file) const {
    const std::string keytab = folder_.path(file);
    for (const std::string& principal : principals) {
        admin(realm_of(principal), "addprinc -randkey " + principal);
        admin(realm_of(principal), "ktadd -k " + keytab + " " + principal);
    }
    return keytab;
}

bool KerberosRealm::kinit(const std::string& principal, const std::string& password) const {
    return run_logged({.program = "kinit", .arguments = {principal}}, password + "\n");
}

bool KerberosRealm::kinit_keytab(const std::string& principal, const std::string& keytab) const {
    return run_logged({.program = "kinit", .arguments = {"-k", "-t", keytab, principal}});
}

void KerberosRealm::kdestroy() const {
    run_program({.program = "kdestroy", .arguments = {"-q"}});
}

}  // namespace tarv::test
