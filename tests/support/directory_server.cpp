#include "support/directory_server.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace tarv::test {
namespace {

// slapadd needs a parent before its children, and a blank line ends each entry. The suffix is
// spelled out here, so it has to change together with kSuffix.
std::string seed() {
    return "dn: dc=tarv,dc=test\nobjectClass: dcObject\nobjectClass: organization\ndc: tarv\no: tarv\n\n"
           "dn: cn=Configuration,dc=tarv,dc=test\nobjectClass: container\ncn: Configuration\n\n"
           "dn: cn=Services,cn=Configuration,dc=tarv,dc=test\nobjectClass: container\ncn: Services\n\n"
           "dn: cn=system,dc=tarv,dc=test\nobjectClass: container\ncn: system\n";
}

// ADD_FAILURE marks the test as failed but does not leave the function, so the caller goes on with
// its next step.
void must_run(platform::Command command, std::string_view input = {}) {
    // Copied first, because the command is moved from before the message needs its name.
    std::string program = command.program;
    auto result = run_program(std::move(command), input);
    if (result.status != 0) ADD_FAILURE() << program << ": " << result.output << result.errors;
}

// The LDAP library reads its settings from the environment once, when a process first uses it: a test program whose
// cases start servers of their own names, before any case, one file where each server leaves its authority, and
// takes the service's name as the address given (not what the address's name in /etc/hosts is).
const std::string& authority_of_this_process() {
    // Never destroyed: the handler that removes the file runs after the destructors of statics made before it.
    static const std::string& path = *[] {
        // The process id keeps test programs that run at the same time from overwriting each
        // other's file.
        auto* made = new std::string((std::filesystem::temp_directory_path() / "tarv-ldap-authority.").string() +
                                     std::to_string(::getpid()) + ".pem");
        // atexit takes a plain function, so the lambda can capture nothing and asks for the path
        // again. Removing a file that no server ever wrote is not an error.
        std::atexit([] { std::filesystem::remove(authority_of_this_process()); });
        return made;
    }();
    return path;
}

// The variable exists for its initialiser, which gives the two setenv calls a place to run outside
// any test case.
[[maybe_unused]] const bool ldap_settings_named = [] {
    ::setenv("LDAPTLS_CACERT", authority_of_this_process().c_str(), 1);
    ::setenv("LDAPSASL_NOCANON", "on", 1);
    return true;
}();

}  // namespace

DirectoryServer::DirectoryServer(const TemporaryDirectory& folder, bool kerberos) : folder_(folder) {
    start(kerberos, kServer);
}

DirectoryServer::DirectoryServer(const TemporaryDirectory& folder, const std::string& address) : folder_(folder) {
    // The address has to exist before slapd can bind to it. The /32 makes just this one address
    // local, not a range around it.
    must_run({.program = "ip", .arguments = {"address", "add", address + "/32", "dev", "lo"}});
    start(false, address);
}

void DirectoryServer::start(bool kerberos, const std::string& address) {
    const TemporaryDirectory& folder = folder_;
    std::vector<std::string> variables;
    if (kerberos) {
        // The realm comes first, since the keytab and the ticket are made from it. As realm_ is
        // declared before server_, slapd is destroyed before the KDC it relies on.
        realm_.emplace(folder);
        realm_->add_user("tarv", "ticket");
        // One key for each name by which a client may call this host, as the service principal
        // contains the host name.
        const std::string keytab = realm_->add_keys({"ldap/127.0.0.1", "ldap/localhost"}, "slapd.keytab");
        realm_->kinit("tarv", "ticket");
        variables.push_back("KRB5_KTNAME=FILE:" + keytab);
    }
    std::string config =
        "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\n"
        "include /etc/ldap/schema/inetorgperson.schema\n"
        "include " +
        source_path("share/environment/lib/ldap/tarv.schema") +
        "\n"
        "pidfile " +
        folder.path("slapd.pid") + "\nargsfile " + folder.path("slapd.args") +
        "\n"
        "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
        // As some servers do, a name without a password binds as anonymous.
        "allow bind_anon_dn\n";
    // The SASL name of a Kerberos user may come with or without the realm as a component, so two
    // patterns map it to the administrator.
    if (kerberos)
        config += std::string("sasl-realm ") + KerberosRealm::kRealm +
                  "\nsasl-host 127.0.0.1\n"
                  "authz-regexp uid=tarv,cn=gssapi,cn=auth " +
                  kAdmin +
                  "\n"
                  "authz-regexp uid=tarv,cn=" +
                  KerberosRealm::kRealm + ",cn=gssapi,cn=auth " + kAdmin + "\n";
    if (address != kServer) {
        Certificates made = make_certificates(folder.root(), {address});
        // A later server in the same process replaces the file under the same path, so overwriting
        // has to be allowed.
        std::filesystem::copy_file(made.authority, authority_of_this_process(),
                                   std::filesystem::copy_options::overwrite_existing);
        config += "TLSCACertificateFile " + made.authority + "\nTLSCertificateFile " + made.certificate +
                  "\nTLSCertificateKeyFile " + made.key + "\nsecurity tls=1\n";
    }
    // The database line ends the global part of slapd.conf. What follows belongs to this database,
    // so the SASL and TLS settings have to be added before it.
    config += std::string("database mdb\nmaxsize 10485760\nsuffix \"") + kSuffix + "\"\nrootdn \"" + kAdmin +
              "\"\nrootpw " + kPassword + "\ndirectory " + folder.path("data") + "\n";
    // The mdb backend does not create its directory, so data/ has to be there before slapadd runs.
    folder.write("data/.keep", "");
    folder.write("slapd.conf", config);
    // slapadd writes the database files directly, without a server, so it has to finish before
    // slapd opens them.
    must_run({.program = "slapadd",
              .arguments = {"-f", folder.path("slapd.conf"), "-l", folder.write("seed.ldif", seed())}});
    std::vector<std::string> arguments = variables;
    arguments.insert(arguments.end(), {system_python(), peer_script("ready_peer.py"), address + ":389", "slapd", "-d",
                                       "0", "-h", "ldap://" + address + "/", "-f", folder.path("slapd.conf")});
    server_.emplace("/usr/bin/env", arguments, folder.path("slapd.log"));
    if (server_->port() == 0) ADD_FAILURE() << "slapd did not start: " << log();
}

std::string DirectoryServer::log() const {
    return folder_.read("slapd.log");
}

ProgramResult DirectoryServer::search(const std::string& base, std::vector<std::string> arguments) const {
    std::vector<std::string> all = {"-x", "-LLL", "-o", "ldif-wrap=no", "-H", "ldap://127.0.0.1/",
                                    "-D", kAdmin, "-w", kPassword,      "-b", base};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run_program({.program = "ldapsearch", .arguments = all});
}

// The LDIF goes in on standard input. ldapadd takes records without a changetype as new entries.
ProgramResult DirectoryServer::modify(const std::string& ldif, bool add) const {
    return run_program({.program = add ? "ldapadd" : "ldapmodify",
                        .arguments = {"-x", "-H", "ldap://127.0.0.1/", "-D", kAdmin, "-w", kPassword}},
                       ldif);
}

}  // namespace tarv::test
