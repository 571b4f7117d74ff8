// marbec against slapd, bound with the Kerberos ticket of the test, as an administrator runs it.
#include <gmock/gmock.h>

#include "env/settings/registry.h"
#include "support/directory_server.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kBanner =
    "\n==============================================\nTarvERP Active Directory Service setup utility\n"
    "==============================================\n";
constexpr const char* kUsage =
    "\nUsage: marbec -publish <envname> <server> <qrv> [port [protocol [karnet]]]\n"
    "       marbec -remove <envname>\n       marbec -list\n       marbec -dump <object>\n       marbec -v\n";
constexpr const char* kListHead =
    "\nEnvironment     Server          Port  QRV             Protocol Karnet\n"
    "-------------------------------------------------------------------------\n";
constexpr const char* kLive = "cn=Live,cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test";

/// What the program prints: its banner, then `rest`.
std::string printed(std::initializer_list<std::string_view> rest) {
    std::string text = kBanner;
    for (std::string_view part : rest) text.append(part);
    return text;
}

class Marbec : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        server.emplace(environment, true);
        ASSERT_TRUE(server->running());
        reg_set_string("Services", "Directory", "DomainController", DirectoryServer::kServer);
        ASSERT_EQ(server
                      ->modify("dn: cn=Tarv,cn=system,dc=tarv,dc=test\nobjectClass: container\ncn: Tarv\n\n"
                               "dn: cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test\nobjectClass: container\n"
                               "cn: Environments\n")
                      .status,
                  0);
    }

    ProgramResult marbec(std::vector<std::string> arguments) { return environment.run("marbec", std::move(arguments)); }

    Environment environment;
    std::optional<DirectoryServer> server;
};

TEST_F(Marbec, PublishesListsAndRemovesAnEnvironment) {
    auto listed = marbec({"-LIST"});
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(listed.output, printed({kListHead, "\nReady\n"}));

    auto published = marbec({"-publish", "Live", "erp.tarv.test", "/opt/live"});
    EXPECT_EQ(published.status, 0) << published.output << published.errors;
    EXPECT_EQ(published.output,
              printed({"\nPublishinging environment Live\n\nEnvironment Live published in directory\nReady\n"}));
    auto object = server->search(kLive, {"-s", "base", "serviceBindingInformation", "modifyTimestamp", "entryCSN"});
    EXPECT_THAT(object.output,
                HasSubstr("serviceBindingInformation: Port=512\nserviceBindingInformation: QRV=/opt/live\n"
                          "serviceBindingInformation: Protocol=EXEC\n"
                          "serviceBindingInformation: Karnet=6.1c.07.24\n"));
    EXPECT_EQ(marbec({"-publish", "Live", "erp.tarv.test", "/opt/live"}).status, 0);
    EXPECT_EQ(server->search(kLive, {"-s", "base", "serviceBindingInformation", "modifyTimestamp", "entryCSN"}).output,
              object.output);

    EXPECT_EQ(marbec({"-publish", "Test", "test.tarv.test", "/opt/test", "7150", "SSPI", "8.6.1.3", "more"}).status, 0);
    ASSERT_EQ(server
                  ->modify("dn: cn=Partial,cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test\n"
                           "objectClass: serviceConnectionPoint\ncn: Partial\nserviceBindingInformation: Port=1\n")
                  .status,
              0);
    listed = marbec({"-list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_THAT(listed.output,
                HasSubstr("Live            erp.tarv.test   512   /opt/live       EXEC     6.1c.07.24\n"));
    EXPECT_THAT(listed.output, HasSubstr("Test            test.tarv.test  7150  /opt/test       SSPI     8.6.1.3\n"));
    EXPECT_THAT(listed.output, HasSubstr("Partial         ?               1     ?               ?        ?\n"));
    EXPECT_THAT(listed.output, EndsWith("\nReady\n"));

    auto removed = marbec({"-remove", "Live"});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.output, printed({"\nRemoving environment Live\n\nReady\n"}));
    EXPECT_EQ(server->search(kLive).status, 32);
    removed = marbec({"-remove", "Live"});
    EXPECT_EQ(removed.status, 1);
    EXPECT_THAT(removed.output, EndsWith("Failed (No such environment in directory)\n"));
}

TEST_F(Marbec, DumpsAnObjectWithItsValuesAndChildren) {
    ASSERT_EQ(server
                  ->modify("dn: cn=system,dc=tarv,dc=test\nchangetype: modify\nadd: description\n"
                           "description: 100% %s sure\ndescription: second\n",
                           false)
                  .status,
              0);
    auto dumped = marbec({"-dump", "cn=system"});
    EXPECT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_EQ(dumped.output, printed({"\nAttributes of object cn=system\n\n"
                                      "objectClass         : container\n"
                                      "cn                  : system\n"
                                      "description         : 100% %s sure\n                      second\n"
                                      "\nChild objects of cn=system\n\nTarv\n"}));
    dumped = marbec({"-dump", "cn=Environments,cn=Tarv,cn=system"});
    EXPECT_THAT(dumped.output, EndsWith("\nChild objects of cn=Environments,cn=Tarv,cn=system\n\nNone\n"));
    dumped = marbec({"-dump", "cn=absent"});
    EXPECT_EQ(dumped.status, 1);
    EXPECT_THAT(dumped.output, EndsWith("\nAttributes of object cn=absent\n\nUnable to read object\n"));
}

TEST_F(Marbec, AnythingElseGetsTheUsage) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{}, {"-list", "more"}, {"-publish", "a", "b"}, {"-remove"}, {"-x"}}) {
        auto result = marbec(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, printed({}));
        EXPECT_EQ(result.errors, kUsage);
    }
    auto help = marbec({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, printed({kUsage}));
    EXPECT_EQ(help.errors, "");
    auto version = marbec({"-v"});
    EXPECT_EQ(version.status, 1);
    EXPECT_THAT(version.errors, HasSubstr("8.6"));
}

}  // namespace
}  // namespace tarv::test
