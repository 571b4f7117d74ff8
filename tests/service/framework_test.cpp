#include <gmock/gmock.h>

#include <algorithm>

#include "env/settings/registry.h"
#include "platform/service_control.h"
#include "service/installation.h"
#include "service/shm_config.h"
#include "support/shared_memory_server.h"

namespace tarv {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

class Framework : public testing::Test {
protected:
    ~Framework() override { sample({"stop"}); }

    /// The output, and after it the exit code.
    static std::string sample(std::vector<std::string> arguments) {
        const test::ProgramResult result =
            test::run_program({.program = test::build_path("test/sample_service"), .arguments = std::move(arguments)});
        return result.output + std::to_string(result.status);
    }

    test::Environment environment;
};

TEST_F(Framework, TakesAServiceThroughItsLifeWithItsRecordedArguments) {
    EXPECT_THAT(sample({"-install"}), EndsWith("is not a valid environment\n255"));
    test::register_environment(environment);
    reg_set_string("test", "Environment", "GREETING", "hello %QRV_NAME%");
    EXPECT_THAT(sample({"-start"}), EndsWith("OpenService failed - The service is not installed.\n1"));

    EXPECT_THAT(sample({"/INSTALL", "a", "b c"}), EndsWith("sample_service\"'.\n0"));
    EXPECT_THAT(sample({"-install"}), EndsWith("CreateService failed - The service is installed already.\n1"));
    const std::string started = sample({"-start"});
    EXPECT_THAT(started, HasSubstr("Starting service 'A Sample test' for environment 'test' (" + environment.root() +
                                   "):\nTaking arguments from registry...\nStarting 'A Sample test'."));
    EXPECT_THAT(started, EndsWith("\n'A Sample test' started.\n0"));
    EXPECT_EQ(environment.read("started"), "Sample test,a,b c hello test");
    // A second instance cannot have the service's control handler: that is logged, and shown to nobody.
    EXPECT_EQ(sample({}), "1") << "it must not run twice";
    EXPECT_THAT(environment.logs(), HasSubstr("Failed to register service control handler for service Sample test"));

    EXPECT_THAT(sample({"-remove"}), EndsWith("\n'A Sample test' stopped.\nA Sample test removed.\n0"));
    EXPECT_FALSE(reg_get_multi_string("Services", "Sample test", "StartupArguments"));
}

TEST_F(Framework, StoredArgumentsCountOnlyUpToTheirLimits) {
    test::register_environment(environment);
    const auto arguments_seen = [&](int stored, bool by_verb) {
        std::vector<std::string> arguments{"/install"};
        for (int i = 1; i <= stored; ++i) arguments.push_back(std::to_string(i));
        sample({"-remove"});
        sample(arguments);
        if (by_verb) {
            sample({"-start"});
        } else {
            platform::start_service("Sample test");
            EXPECT_TRUE(test::eventually(
                [] { return platform::service_status("Sample test").state == platform::ServiceState::running; }));
        }
        sample({"-stop"});
        const std::string started = environment.read("started");
        return std::ranges::count(started, ',') + 1;
    };
    EXPECT_EQ(arguments_seen(32, true), 33) << "the start verb passes 32";
    EXPECT_EQ(arguments_seen(33, true), 1) << "neither the verb nor the service takes 33";
    EXPECT_EQ(arguments_seen(31, false), 32) << "the service takes 31 itself";
    EXPECT_EQ(arguments_seen(32, false), 1) << "but not 32";
}

TEST_F(Framework, AFailedStartIsAFailure) {
    test::register_environment(environment);
    sample({"-install"});
    EXPECT_THAT(sample({"-start", "fail"}), EndsWith("'A Sample test' failed to start.\n1"));
    EXPECT_EQ(platform::service_status("Sample test").state, platform::ServiceState::stopped);
    EXPECT_THAT(sample({"--service", "Sample"}), HasSubstr("Old-style environment-specific service"));

    EXPECT_THAT(sample({"-start", "throw"}), EndsWith("'A Sample test' failed to start.\n1"));
    EXPECT_EQ(platform::service_status("Sample test").state, platform::ServiceState::stopped);
    EXPECT_THAT(environment.logs(), HasSubstr("Failed to get exit code of Init thread"));
    EXPECT_THAT(environment.logs(), HasSubstr("thrown by the sample"));
}

TEST_F(Framework, LeavesOtherArgumentsToTheProgramOrShowsTheUsage) {
    EXPECT_EQ(sample({"-help"}), "own -help0");
    const std::string lumrin = environment.path("bin/lumrin");
    const test::ProgramResult result = environment.run("lumrin", {"-install"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "Unknown option '-install'\nUsage:\n" + lumrin +
                                 " -[V|v]   to print version information\n" + lumrin +
                                 " -start   to start   the service\n" + lumrin + " -stop    to stop    the service\n" +
                                 lumrin + " -remove  to remove  the service\n");
    EXPECT_THAT(environment.run("lumrin", {"/v"}).errors, HasSubstr("8.6a.03"));
}

TEST(ShmConfig, TakesItsDefaultsFromAnEmptyKey) {
    const test::Environment environment;
    const ShmConfig config = shm_read_config();
    EXPECT_EQ(std::tie(config.start_address, config.max_size_mb, config.load_at_startup, config.show_load_errors,
                       config.load_as_user, config.maintain_timer, config.default_already_exist,
                       config.use_system_start_address, config.server_supports_system_address),
              std::tuple(0x30000000u, 64u, true, 0, "tarv", true, 0, false, false));
}

TEST(ShmConfig, TakesTheUsersValuesFirstAndKnowsWhatTheInstalledServerCanDo) {
    const test::Environment environment;
    const std::string key = reg_path("Qrv", "SharedMemory");
    reg_store(RegRoot::kMachine, key, kRegView64, "MaxSize", uint32_t{256});
    reg_store(RegRoot::kUser, key, kRegView64, "MaxSize", uint32_t{128});
    reg_store(RegRoot::kMachine, key, kRegView64, "StartAddress", uint32_t{0x20000000});
    reg_store(RegRoot::kUser, key, kRegView64, "StartAddress", uint64_t{1});
    reg_store(RegRoot::kMachine, key, kRegView64, "LoadAsUser", std::string("ten_letter"));

    const ShmConfig config = shm_read_config();
    EXPECT_EQ(std::tie(config.max_size_mb, config.start_address, config.load_as_user, config.use_system_start_address),
              std::tuple(128u, 0x20000000u, "tarv", false));
    svc_install({.name = "TarvSharedMemory Qrv", .display_name = "", .program = environment.path("bin/lumrin")});
    EXPECT_TRUE(shm_read_config().use_system_start_address);

    for (const char* version : {"8.6.1.2", "8.7", "9"}) EXPECT_TRUE(supports_system_start_address(version)) << version;
    for (const char* version : {"8.6.1.1", "8.6.2.0", ""})
        EXPECT_FALSE(supports_system_start_address(version)) << version;
}

}  // namespace
}  // namespace tarv
