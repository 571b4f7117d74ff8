// Environments published in slapd, as the login daemon publishes them.
#include <gmock/gmock.h>

#include "directory/directory.h"
#include "directory/publishing.h"
#include "env/log/captured_message.h"
#include "env/settings/registry.h"
#include "platform/registry.h"
#include "support/directory_server.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Publishes environments described in registry settings to a running slapd and reads the entries
// back with its search tool. The fixture starts the server, writes the settings, loads the layer
// and only then hands it the administrator's name and password for writing. The tests then
// publish, change and remove entries, comparing return codes, the captured log message and the
// LDIF that the server prints.
constexpr const char* kLive = "cn=Live,cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test";

// Registers two environments, Live and Old, which differ in install type and in that only Live has
// a binary on disk.
class Publishing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        server.emplace(environment);
        ASSERT_TRUE(server->running());
        // The length of 34 is given because the text contains a zero byte, at which a plain
        // literal would end. The version before that byte is what the tests expect as
        // Karnet=8.6.1.3.
        environment.write("live/bin/ntvekta", std::string("ELF...@(#)FileVersion 8.6.1.3\0rest", 34));
        reg_set_string("Live", "", "QRV", environment.path("live"));
        reg_set_string("Live", "", "InstallType", "2");
        reg_set_string("Old", "", "QRV", environment.path("old"));
        reg_set_string("Old", "", "InstallType", "1");
        // These settings come before dir_load, which needs them to find the server.
        reg_set_string("Services", "Directory", "DirSupported", "1");
        reg_set_string("Services", "Directory", "DomainController", DirectoryServer::kServer);
        ASSERT_EQ(dir_load(), 0);
        // Checked before dir_set_server passes the suffix, so the value can only come from the
        // load.
        EXPECT_EQ(dir_naming_context(), DirectoryServer::kSuffix);
        dir_set_server(DirectoryServer::kServer, DirectoryServer::kSuffix, DirectoryServer::kAdmin,
                       DirectoryServer::kPassword);
    }
    void TearDown() override { dir_unload(); }

    // The entryCSN is an operational attribute that "*" leaves out, so it is asked for by name.
    // The server renews it at each write to the entry, so two equal outputs prove that nothing was
    // written in between, even when the values are the same.
    std::string published(const std::string& dn = kLive) const {
        return server->search(dn, {"-s", "base", "*", "entryCSN"}).output;
    }

    // Declared before the server, and so destroyed after it.
    Environment environment;
    std::optional<DirectoryServer> server;
};

TEST_F(Publishing, EveryInstalledEnvironmentIsPublishedOnceAndLeftAloneAfter) {
    ASSERT_EQ(DirPublishEnvironments("erp.tarv.test", 512, "EXEC", false), 0) << al_get_captured_message().text;
    const std::string first = published();
    EXPECT_THAT(first, HasSubstr("objectClass: serviceConnectionPoint\n"));
    EXPECT_THAT(first, HasSubstr("keywords: Tarv Company\nkeywords: TarvERP\n"));
    EXPECT_THAT(first, HasSubstr("serviceBindingInformation: Port=512\nserviceBindingInformation: QRV=" +
                                 environment.path("live") +
                                 "\nserviceBindingInformation: Protocol=EXEC\n"
                                 "serviceBindingInformation: Karnet=8.6.1.3\n"));
    EXPECT_THAT(first, HasSubstr("serviceDNSName: erp.tarv.test\n"));
    EXPECT_EQ(al_get_captured_message().text, "Environment Live published in directory\n");
    // The exact output of a one-level search shows that Live is the only child: Old was registered
    // too but is not published.
    EXPECT_EQ(server->search("cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test", {"-s", "one", "cn"}).output,
              "dn: " + std::string(kLive) + "\ncn: Live\n\n");
    // The container above was not there beforehand; publishing made it on the way.
    EXPECT_THAT(server->search("cn=Tarv,cn=system,dc=tarv,dc=test", {"-s", "base"}).output,
                HasSubstr("objectClass: container\n"));

    // The same arguments again must cause no write, which the unchanged entryCSN in the output
    // confirms.
    ASSERT_EQ(DirPublishEnvironments("erp.tarv.test", 512, "EXEC", false), 0);
    EXPECT_EQ(published(), first);

    // Only the port differs, 7150 in place of 512, and that is enough for the entry to be
    // rewritten. No version is passed, yet the entry still carries one.
    ASSERT_EQ(DirPublishNamedEnvironment("Live", "erp.tarv.test", environment.path("live"), 7150, "EXEC"), 0);
    const std::string moved = published();
    EXPECT_NE(moved, first);
    EXPECT_THAT(moved, HasSubstr("serviceBindingInformation: Port=7150\n"));
    EXPECT_THAT(moved, HasSubstr("serviceBindingInformation: Karnet=8.6.1.3\n"));

    // An empty name succeeds without removing anything; Live is still there for the next call.
    EXPECT_EQ(dir_unpublish(""), 0);
    EXPECT_EQ(dir_unpublish("Live"), 0);
    // Status 32 is LDAP's noSuchObject.
    EXPECT_EQ(server->search(kLive).status, 32);
    EXPECT_LT(dir_unpublish("Live"), 0);
}

TEST_F(Publishing, NothingIsPublishedWhileDirectorySupportIsOff) {
    // Switched off after the load, so the setting has to take effect without loading again.
    ASSERT_TRUE(dir_set_supported(false));
    // Starts as the opposite of the expected answer, so a getter that writes nothing would be
    // noticed.
    bool supported = true;
    EXPECT_TRUE(dir_get_supported(supported));
    EXPECT_FALSE(supported);
    EXPECT_EQ(DirPublishEnvironments("erp.tarv.test", 512, "EXEC", false), -1);
    EXPECT_EQ(al_get_captured_message().text, "Directory service not available (no contact to directory server).");
    EXPECT_EQ(al_get_captured_message().flags, kLogInfo);
    // Not even the containers were made, so support is checked before the first write.
    EXPECT_EQ(server->search("cn=Tarv,cn=system,dc=tarv,dc=test").status, 32);
}

TEST_F(Publishing, AContainerThatCannotBeMadeIsReported) {
    // The parent cn=Nowhere does not exist, and adding an entry below a missing parent yields 32.
    // The call's outcome is judged by the logged message.
    dir_make_containers("cn=Inner,cn=Nowhere");
    EXPECT_EQ(al_get_captured_message().text,
              "Unable to create container Inner at cn=Inner,cn=Nowhere in the Directory, error 32 "
              "(LDAP_NO_SUCH_OBJECT)\n");
    EXPECT_EQ(al_get_captured_message().flags, 0u);
    reg_set_string("Services", "Directory", "ServiceLocation", "cn=Elsewhere,cn=system");
    EXPECT_EQ(DirPublishEnvironments("erp.tarv.test", 512, "EXEC", false), -1);  // objects go below the default
    // The container at the configured location was made even though publishing then failed.
    EXPECT_EQ(server->search("cn=Elsewhere,cn=system,dc=tarv,dc=test", {"-s", "base", "cn"}).output,
              "dn: cn=Elsewhere,cn=system,dc=tarv,dc=test\ncn: Elsewhere\n\n");
    EXPECT_THAT(al_get_captured_message().text, testing::StartsWith("Failed to publish environment Live in directory"));
}

TEST_F(Publishing, ANameThatDnsSyntaxWouldSplitIsEscaped) {
    // Publishing a single environment does not create containers, unlike DirPublishEnvironments,
    // so the same call succeeds only after they have been made.
    ASSERT_EQ(DirPublishNamedEnvironment("Test, second", "h", "/q", 1, "EXEC", "v"), -1);  // no container yet
    dir_make_containers("cn=Environments,cn=Tarv,cn=system");
    ASSERT_EQ(DirPublishNamedEnvironment("Test, second", "h", "/q", 1, "EXEC", "v"), 0)
        << al_get_captured_message().text;
    // The comma is escaped in the entry's name, here as \2C, but the cn attribute holds it plain.
    EXPECT_THAT(published("cn=Test\\2C second,cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test"),
                HasSubstr("cn: Test, second\n"));
}

TEST_F(Publishing, AClusterPublishesTheVirtualServerNameOfTheEnvironmentsGroup) {
    // The lookup goes from the environment's name to its resource r1, from there to the group that
    // contains it, g2, and then to the Network Name resource r2 in that group, whose LastName is
    // the answer. Group g1 does not contain r1 and must be passed over.
    ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [](platform::RegistryTree& tree) {
        tree.set("Cluster\\Resources\\r1", "Type", std::string("Tarv Environment"));
        tree.set("Cluster\\Resources\\r1\\Parameters", "Environment", std::string("Live"));
        tree.set("Cluster\\Resources\\r2", "Type", std::string("Network Name"));
        tree.set("Cluster\\Resources\\r2\\Parameters\\1", "LastName", std::string("erp-cluster"));
        tree.set("Cluster\\Groups\\g1", "Contains", std::vector<std::string>{"r0"});
        tree.set("Cluster\\Groups\\g2", "Contains", std::vector<std::string>{"r1", "r2"});
        return platform::Status{};
    }));
    EXPECT_EQ(dir_cluster_dns_name("Live", "node1"), "erp-cluster");
    // An environment without a cluster resource keeps the name that was passed in.
    EXPECT_EQ(dir_cluster_dns_name("Other", "node1"), "node1");
    // The last argument turns the lookup on: node1 goes in and erp-cluster is published.
    ASSERT_EQ(DirPublishEnvironments("node1", 512, "EXEC", true), 0);
    EXPECT_THAT(published(), HasSubstr("serviceDNSName: erp-cluster\n"));
}

}  // namespace
}  // namespace tarv::test
