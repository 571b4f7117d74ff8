/*
 * Drives the service functions of kandel.h and checks their return codes together with the record
 * that the platform keeps of each service. The fixture gives every test an environment of its own
 * and a shorthand that sends a command code to the instance "test". Some functions answer success
 * with 0 and others with 1, so an expected value belongs to the function called. Commands build on
 * the state left by those before them, which makes their order part of the test.
 */
#include "programs/kandel/kandel.h"

#include <gmock/gmock.h>

#include <cstdio>

#include "platform/service_control.h"
#include "support/shared_memory_server.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr int kLogin = 1, kSharedMemory = 3, kJobDaemon = 4;
// The name that kind kSharedMemory composes for the instance "test", so this constant and
// command() address the same service.
constexpr const char* kService = "TarvSharedMemory test";

class Kandel : public testing::Test {
protected:
    Kandel() { test::register_environment(environment); }
    // The body runs before environment is destroyed, so a service still running is stopped first.
    // The result is ignored, since many tests start nothing.
    ~Kandel() override { StopServiceByNameEx(kService, 1); }

    static int command(int code, int kind = kSharedMemory) { return TarvSvcCmd(kind, "test", code); }

    test::Environment environment;
    char name[260] = "", display[260] = "";
};

TEST_F(Kandel, InstallsStartsQueriesStopsAndRemovesAService) {
    EXPECT_EQ(command(kSvcQuery), kSvcUnknown);
    EXPECT_EQ(command(kSvcStart), -1);
    ASSERT_EQ(command(kSvcInstall), 0);
    EXPECT_EQ(command(kSvcInstall), -1);
    EXPECT_EQ(command(kSvcQuery), kSvcStopped);
    EXPECT_EQ(GetServiceBinPath(kSharedMemory, "test", name, sizeof name), 1);
    EXPECT_EQ(name, environment.path("bin/lumrin"));

    ASSERT_EQ(command(kSvcStart), 0);
    // A start that returns 0 is not taken as proof of a running service, so the state is polled.
    // The next line needs it running to get 1056.
    EXPECT_TRUE(test::eventually([] { return command(kSvcQuery) == kSvcRunning; }));
    EXPECT_EQ(StartServiceByName(kService), 1056);

    EXPECT_EQ(StopServiceByNameEx(kService, 1), 0);
    // Queried once without polling: the stop above has to return only after the service has ended.
    EXPECT_EQ(command(kSvcQuery), kSvcStopped);
    EXPECT_EQ(StopServiceByName(kService), 1062);
    EXPECT_EQ(command(kSvcRemove), 0);
    EXPECT_EQ(RemoveService(kService), 1060);
    EXPECT_EQ(command(6), -1);
}

TEST_F(Kandel, StartsWhatAServiceNeedsFirst) {
    ASSERT_EQ(command(kSvcInstall, kJobDaemon), 0);
    // The leading + marks a group and the last entry is a plain service name; ElementsAre also
    // holds their order.
    EXPECT_THAT(platform::find_service("TarvJobDaemon test")->dependencies,
                ElementsAre("+TarvServices", "+TarvServices test", kService));
    EXPECT_EQ(StartServiceByName("TarvJobDaemon test"), 1068);

    ASSERT_EQ(RemoveService("TarvJobDaemon test") | InstallService("TarvJobDaemon test", "/bin/false"), 0);
    ASSERT_EQ(command(kSvcInstall), 0);
    // /bin/false ends at once, so the service itself fails with 1067. The query finds kService
    // running without polling: it was started first and stays up when its dependent fails.
    EXPECT_EQ(StartServiceByName("TarvJobDaemon test"), 1067);
    EXPECT_EQ(command(kSvcQuery), kSvcRunning);
}

TEST_F(Kandel, InstallsEachKindInItsGroupAndQuotesAPathOnce) {
    ASSERT_EQ(command(kSvcInstall), 0);
    const std::optional<platform::ServiceRecord> shared_memory = platform::find_service(kService);
    EXPECT_EQ(shared_memory->group, "TarvServices test");
    EXPECT_THAT(shared_memory->dependencies, ElementsAre("+TarvServices"));
    EXPECT_EQ(shared_memory->command_line, '"' + environment.path("bin/lumrin") + '"');
    EXPECT_EQ(shared_memory->start_type, platform::StartType::automatic);
    int state = 0;
    EXPECT_EQ(GetServiceState(kService, &state), 0);
    EXPECT_EQ(state, 1);

    ASSERT_EQ(InstallServiceEx("quoted", "\"/bin/true\" -x", nullptr, 0), 0);
    const std::optional<platform::ServiceRecord> quoted = platform::find_service("quoted");
    EXPECT_EQ(quoted->command_line, "\"/bin/true\" -x");
    EXPECT_EQ(quoted->group, "");
    EXPECT_TRUE(quoted->dependencies.empty());
    EXPECT_EQ(quoted->start_type, platform::StartType::demand);

    std::snprintf(name, sizeof name, "someone");
    EXPECT_EQ(GetServiceUserName(kSharedMemory, "test", name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(TarvSvcCmd(6, "test", kSvcStart), -1);
}

TEST_F(Kandel, ListsDependentsAsFarAsTheyFit) {
    for (const int kind : {kLogin, kSharedMemory, kJobDaemon}) ASSERT_EQ(command(kSvcInstall, kind), 0);
    int names_size = sizeof name, display_size = 40;
    // The sizes go in as room and come back as need. The first display name takes 28 characters
    // and a terminator, 29 of the 40; the second needs 32 more, so only the first is stored and
    // the size becomes 29 + 32 = 61.
    EXPECT_EQ(GetDependentServices("TarvLogicService", 3, name, &names_size, display, &display_size), -1);
    EXPECT_EQ(std::string(name, names_size), "TarvJobDaemon test\0TarvSharedMemory test\0"s);
    EXPECT_EQ(std::string(display, 30), "Zelto Halden Job Daemon test\0\0"s);
    EXPECT_EQ(display_size, 61);

    EXPECT_EQ(GetDependentServices("TarvLogicService", 1, name, &names_size, display, &display_size), -1);
    EXPECT_EQ(names_size + display_size, 0);
}

// The sized form never writes past its buffer: an account that does not fit is refused with the room it needs.
TEST_F(Kandel, GivesAStartAccountOnlyWhereItFits) {
    // Sizes count the terminator: an account of 259 characters fits in 260 and one of 260 needs
    // 261. In every row size_after is length + 1, whether the account was stored or refused.
    const struct {
        size_t length;
        int size, result, size_after;
    } kCases[] = {{1, 2, 1, 2}, {259, 260, 1, 260}, {260, 260, -1, 261}, {4000, 260, -1, 4001}, {5, 0, -1, 6}};
    for (const auto& [length, size, result, size_after] : kCases) {
        const std::string account(length, 'a');
        ASSERT_EQ(platform::create_service(
                      {.name = "one", .display_name = "One", .command_line = "/bin/true", .account = account}),
                  platform::ServiceError::none);
        // One character more than the function is told of: the '!' behind the room must survive,
        // and with size 0 it is the sole character, so not even a terminator may be written.
        std::string buffer(static_cast<size_t>(size) + 1, '#');
        buffer.back() = '!';
        int room = size;
        EXPECT_EQ(GetServiceStartNameEx("one", buffer.data(), &room), result) << length;
        EXPECT_EQ(room, size_after) << length;
        EXPECT_EQ(buffer.back(), '!') << length << ": written behind the buffer";
        if (size > 0) {
            EXPECT_STREQ(buffer.c_str(), result > 0 ? account.c_str() : "") << length;
        }
        ASSERT_EQ(platform::delete_service("one"), platform::ServiceError::none);
    }
    int room = 260;
    EXPECT_EQ(GetServiceStartNameEx("one", name, &room), 0) << "not installed";
    EXPECT_STREQ(name, "");
}

TEST_F(Kandel, GrantsRightsToAnAccountThatExistsAndKeepsNoPassword) {
    const std::string account = ".\\" + platform::current_account()->name;
    EXPECT_EQ(InstallServiceEx3("one", "One", "/bin/true", nullptr, 1, "nobody@nowhere", "secret"), 1332);
    EXPECT_EQ(InstallServiceEx3("one", "One", "/bin/true", "elsewhere", 1, nullptr, nullptr), 1722);
    EXPECT_FALSE(platform::find_service("one"));

    ASSERT_EQ(TarvSvcCmdEx2(kLogin, nullptr, kSvcInstall, "", 0, account.c_str(), "secret"), 0);
    EXPECT_TRUE(platform::account_has_right(account, "SeTcbPrivilege"));
    // No account is named here, so the one from the install has to stay; the empty string in
    // ChangeService below resets it to LocalSystem.
    EXPECT_EQ(TarvSvcCmdEx3(kLogin, nullptr, kSvcChange, nullptr, 3, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetServiceStartName("TarvLogicService", name), 1);
    EXPECT_EQ(name, account);
    EXPECT_EQ(GetStartupModeOfService(kLogin, nullptr, 3), 0);

    EXPECT_EQ(ChangeService("TarvLogicService", "Login", nullptr, 1, "", ""), 0);
    EXPECT_EQ(platform::find_service("TarvLogicService")->account, "LocalSystem");
    for (const auto& [account, converted] : {std::pair{"user@domain", "domain\\user"},
                                             {"user@a@b", "a@b\\user"},
                                             {"domain\\user", "domain\\user"},
                                             {"user", "user"},
                                             {"", ""}}) {
        UpnToDomainName(name, account);
        EXPECT_STREQ(name, converted);
    }
}

TEST_F(Kandel, ComposesNamesThatFit) {
    EXPECT_EQ(TarvSvcNameGetEx(kSharedMemory, "prod", name, display), 1);
    EXPECT_EQ(name + "/"s + display, "TarvSharedMemory prod/Zelto Halden Shared Memory prod");
    EXPECT_EQ(TarvSvcNameGet(kLogin, "prod", name), 1);
    EXPECT_STREQ(name, "TarvLogicService");
    EXPECT_EQ(TarvSvcNameGet(2, "prod", name), 0);
    // The prefix "TarvSharedMemory " has 17 characters: 17 + 241 = 258 is accepted and 259
    // refused. With 232 the name would fit at 249, but the display prefix of 27 brings that one to
    // 259, which refuses the call.
    EXPECT_EQ(TarvSvcNameGet(kSharedMemory, std::string(241, 'e').c_str(), name), 1);
    EXPECT_EQ(TarvSvcNameGet(kSharedMemory, std::string(242, 'e').c_str(), name), 0);
    EXPECT_EQ(TarvSvcNameGetEx(kSharedMemory, std::string(232, 'e').c_str(), name, display), 0);
    EXPECT_EQ(TarvSvcPathGet(kJobDaemon, "unknown", name, 8), 1);
    EXPECT_STREQ(name, "/bin/ta");
}

TEST_F(Kandel, TellsTheDirectoryOfThisMachineAndReportsThatOfAnotherAsItsOwnEvent) {
    EXPECT_EQ(GetTarvServiceDir(name, sizeof name), 1);
    EXPECT_STRNE(name, "");
    EXPECT_EQ(GetTarvServiceDirOnHost("elsewhere", name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(TarvSvcPathGetEx2(kLogin, nullptr, name, sizeof name, "elsewhere", 0), 1);
    EXPECT_STREQ(name, "/bin/valmord");
    for (const int kind : {0, 6, -1}) {
        EXPECT_EQ(TarvSvcNameGet(kind, "prod", name) + TarvSvcPathGet(kind, "prod", name, sizeof name), 0);
    }
    const std::string events = environment.read("registry/events.log");
    EXPECT_THAT(events,
                testing::AllOf(testing::HasSubstr("error source=\"Zelto Halden\" category=70"),
                               testing::HasSubstr("Prog\t kandel file"),
                               testing::HasSubstr("GetTarvServiceDirOnHost: GetGenericTarvDirectoryOnRemoteHostEx"
                                                  "( 'elsewhere' ) failed: ")));
}

TEST_F(Kandel, LeavesTheStartOfAClusteredServiceToTheCluster) {
    EXPECT_EQ(GetStartupModeOfService(kJobDaemon, "test", 2), 1);
    EXPECT_EQ(SetQrvClusterEnabled("test", 0, 5), 1);
    // The setting for "test" reaches its job daemon but not the login service, which has no
    // instance in its name and changes only with SetNonQrvServicesClusterEnabled. Mode 7 still
    // gives 1.
    EXPECT_EQ(GetStartupModeOfService(kJobDaemon, "test", 2), 0);
    EXPECT_EQ(GetStartupModeOfService(kJobDaemon, "test", 7), 1);
    EXPECT_EQ(GetStartupModeOfService(kLogin, "test", 2), 1);
    EXPECT_EQ(SetNonQrvServicesClusterEnabled(0, 1), 1);
    EXPECT_EQ(GetStartupModeOfService(kLogin, "test", 2), 0);
}

}  // namespace
}  // namespace tarv
