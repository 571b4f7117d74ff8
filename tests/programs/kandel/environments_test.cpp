// The environment and account utilities of the service library.
#include <gmock/gmock.h>

#include <filesystem>

#include "directory/directory.h"
#include "directory/publishing.h"
#include "env/log/captured_message.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "programs/kandel/kandel.h"
#include "support/directory_server.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// Where the published environment is expected in the directory. A search for it gives 0 while it
// is there and 32, the LDAP code for no such object, once it is gone.
constexpr const char* kLive = "cn=Live,cn=Environments,cn=Tarv,cn=system,dc=tarv,dc=test";

// A failed assertion here leaves just this helper: the test is marked as failed but runs on with
// the value unset.
void set(const std::string& key, const std::string& name, platform::RegistryData value) {
    ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
        registry.set("SOFTWARE\\Tarv\\" + key, name, std::move(value));
        return platform::Status();
    }));
}

// Gives nothing when the registry cannot be read as well as when the value is absent. The data is
// copied because the tree it is found in ends with this function.
std::optional<platform::RegistryData> stored(const std::string& key, const std::string& name) {
    const auto registry = platform::read_registry(platform::Hive::kMachine);
    if (!registry) return std::nullopt;
    const platform::RegistryData* data = registry->find("SOFTWARE\\Tarv\\" + key, name);
    return data ? std::optional(*data) : std::nullopt;
}

TEST(Environments, MoveTheirRegistryTreeAndLeaveTheDirectory) {
    ASSERT_TRUE(test::isolate_network());
    const test::Environment environment;
    // Held in an optional so that the server can be stopped halfway through the test.
    std::optional<test::DirectoryServer> server;
    server.emplace(environment, true);
    ASSERT_TRUE(server->running()) << server->log();
    // The explicit length of 34 keeps the null byte after the version and the "rest" behind it,
    // which a plain literal would lose.
    environment.write("live/bin/ntvekta", std::string("ELF...@(#)FileVersion 8.6.1.3\0rest", 34));
    set("Live", "QRV", environment.path("live"));
    set("Live\\Environment", "COLOUR", std::string("blue"));
    set("Taken", "QRV", std::string("/elsewhere"));
    set("Services\\Directory", "DirSupported", std::string("1"));
    set("Services\\Directory", "DomainController", std::string(test::DirectoryServer::kServer));
    ASSERT_EQ(dir_load(), 0);
    // A directory entry needs its parent, so the containers come before the environment is
    // published.
    dir_make_containers(kEnvironmentsContainer);
    ASSERT_EQ(DirPublishNamedEnvironment("Live", "erp.tarv.test", environment.path("live"), 512, "EXEC"), 0)
        << al_get_captured_message().text;
    ASSERT_EQ(server->search(kLive).status, 0);

    // Renaming returns 1 for success and 0 for refusal, the reverse of the directory calls above.
    // Both a rename to the same name and one to a name already in use are refused.
    EXPECT_EQ(RenameEnvReg("Live", "Live"), 0);
    EXPECT_EQ(RenameEnvReg("Live", "Taken"), 0);
    EXPECT_EQ(server->search(kLive).status, 0) << "a rename that is refused changes nothing";
    EXPECT_EQ(RenameEnvReg("Live", "Moved"), 1);
    EXPECT_FALSE(stored("Live", "QRV"));
    EXPECT_EQ(stored("Moved\\Environment", "COLOUR"), platform::RegistryData(std::string("blue")));
    EXPECT_EQ(server->search(kLive).status, 32);

    // The result is 0 with and without a server; what was found out is in DirSupported, "1" here
    // and "0" once the server has stopped.
    EXPECT_EQ(DirCheckDirAvailable(), 0);
    EXPECT_EQ(stored("Services\\Directory", "DirSupported"), platform::RegistryData(std::string("1")));
    server.reset();
    // Taking back an environment that cannot be reached in the directory still counts as success.
    EXPECT_EQ(UnpublishEnvironment("Moved"), 0);
    EXPECT_EQ(DirCheckDirAvailable(), 0);
    EXPECT_EQ(stored("Services\\Directory", "DirSupported"), platform::RegistryData(std::string("0")));
    dir_unload();
}

TEST(Environments, WriteTheirVariablesForTheShell) {
    const test::Environment environment;
    const std::string directory = environment.path("installed");
    // The script goes into bin, which has to be there first; the absent directory further down
    // makes the call fail.
    std::filesystem::create_directories(directory + "/bin");
    set("Shop\\Environment", "Path", std::string("/opt/shop/bin"));
    set("Shop\\Environment", "GREETING", std::string("it's $HOME and %HOME%"));
    set("Shop\\Environment", "COUNT", uint32_t{12});
    set("Shop\\Environment", "not-a-name", std::string("x"));

    ASSERT_EQ(WriteFillEnvBat("Shop", directory.c_str()), 1);
    // After -c the first argument becomes $0, which hands the directory to the script. HOME is set
    // for this shell, so %HOME% has to be resolved when the file is sourced, while $HOME and the
    // quote must come through literally.
    const test::ProgramResult sourced = test::run_program({
        .program = "/bin/sh",
        .arguments = {"-c",
                      ". \"$0\"/bin/env.sh && printf '%s\\n' \"$QRV_NAME\" \"$QRV\" \"$PATH\" \"$GREETING\" "
                      "\"$COUNT\"",
                      directory},
        .variables = {"PATH=/usr/bin:/bin", "HOME=/home/shop"},
    });
    // "Path" arrives as PATH with the inherited value behind it, and the number 12 as decimal
    // text.
    EXPECT_EQ(sourced.output, "Shop\n" + directory + "\n/opt/shop/bin:/usr/bin:/bin\nit's $HOME and /home/shop\n12\n")
        << sourced.errors;
    // A name with a hyphen cannot be exported. The value is reported in the log, yet the call
    // above still returned 1 and the other variables were written.
    EXPECT_THAT(environment.read("registry/events.log"),
                testing::AllOf(HasSubstr("error source=\"Zelto Halden\" category=70"), HasSubstr("Prog\t kandel file"),
                               HasSubstr("'not-a-name' cannot be a variable of the shell")));

    // A path that names the inherited one already is left as it is, one that ends in a separator gets it after that.
    for (const auto& [stored, searched] : {std::pair{"%path%:/opt/late", "/usr/bin:/bin:/opt/late"},
                                           std::pair{"/opt/early:", "/opt/early:/usr/bin:/bin"}}) {
        set("Paths\\Environment", "PATH", std::string(stored));
        // Each round overwrites the same value and the same file. "/opt/early:" must not end up
        // with two separators, and "%path%" must match whatever its case.
        ASSERT_EQ(WriteFillEnvBat("Paths", directory.c_str()), 1);
        EXPECT_EQ(test::run_program({.program = "/bin/sh",
                                     .arguments = {"-c", ". \"$0\"/bin/env.sh && printf %s \"$PATH\"", directory},
                                     .variables = {"PATH=/usr/bin:/bin"}})
                      .output,
                  searched);
    }

    ASSERT_EQ(WriteFillEnvBatEx("Bare", 2, directory.c_str()), 1);
    // Comparing the whole file also shows that nothing of the earlier environments remains in it.
    EXPECT_EQ(environment.read("installed/bin/env.sh"), "export QRV_NAME='Bare'\nexport QRV='" + directory + "'\n");
    EXPECT_EQ(WriteFillEnvBat("Bare", environment.path("absent").c_str()), 0);

    EXPECT_EQ(DelFillEnvBat(directory.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(directory + "/bin/env.sh"));
    // Deleting a script that is already gone is a success too.
    EXPECT_EQ(DelFillEnvBat(directory.c_str()), 1);
}

TEST(Accounts, AreFoundInTheAccountDatabaseAndAdministratorsAreTheEnvironmentsGroup) {
    const test::Environment environment;
    // Without a host name this is empty, and the names built from it below would have nothing
    // before the separator.
    const std::string host = platform::host_name().value_or("");
    const std::string local_root = host + "\\root", local_nobody = host + "\\nobody";
    // A local account is accepted bare, with @host behind it or with the host and a backslash
    // before it.
    EXPECT_EQ(CheckUser("root"), 0);
    EXPECT_EQ(CheckUser(("root@" + host).c_str()), 0);
    EXPECT_EQ(CheckUser(local_root.c_str()), 0);
    EXPECT_EQ(CheckUser("nosuchuser"), 3);
    EXPECT_EQ(CheckUser("nosuchuser@elsewhere"), 3);
    // Here the bare name that CheckUser accepts gives 4, because the domain part is required; an
    // empty or null name gives 1.
    EXPECT_EQ(CheckDomainUser("root"), 4);
    EXPECT_EQ(CheckDomainUser(""), 1);
    EXPECT_EQ(CheckDomainUser(nullptr), 1);
    EXPECT_EQ(CheckDomainUser(local_root.c_str()), 0);

    // Neither 5 nor 6 is an error: 5 means an administrator, 6 an existing account that is none.
    // An empty domain before the backslash counts as a missing one and gives 4, while an unknown
    // account gives 1.
    EXPECT_EQ(CheckAdministrator(local_root.c_str()), 5);
    EXPECT_EQ(CheckAdministrator(local_nobody.c_str()), 6);
    EXPECT_EQ(CheckAdministrator("root"), 4);
    EXPECT_EQ(CheckAdministrator("\\root"), 4);
    EXPECT_EQ(CheckAdministrator((host + "\\nosuchuser").c_str()), 1);
    EXPECT_EQ(CheckAdministrator(nullptr), 1);
}

TEST(Binaries, TellTheirVersion) {
    const test::Environment environment;
    char version[64] = "old";
    // The length of 28 takes in the written null byte and the literal's own terminator. The path
    // returned by write is a temporary that lives until the call is over.
    EXPECT_EQ(GetBinaryVersion(environment.write("program", std::string("ELF@(#)FileVersion 8.6.1.3\0", 28)).c_str(),
                               version),
              1);
    EXPECT_STREQ(version, "8.6.1.3");
    EXPECT_EQ(GetBinaryVersion(environment.write("plain", "no version").c_str(), version), 0);
    // Without a version the buffer is emptied, so the result of the call before does not linger.
    EXPECT_STREQ(version, "");
}

}  // namespace
}  // namespace tarv
