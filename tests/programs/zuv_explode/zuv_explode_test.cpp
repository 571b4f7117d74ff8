// The component path tool finds the file that the runtime would take for a component.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "env/users/password.h"

#include "support/login_daemon.h"
#include "support/network.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

class ZuvExplode : public testing::Test {
protected:
    void place(const std::string& relative) {
        fs::create_directories(fs::path(environment.path(relative)).parent_path());
        fs::copy_file(environment.path("report"), environment.path(relative));
    }

    Environment environment;
};

TEST_F(ZuvExplode, FindsTheFirstCandidateThatOpens) {
    install_program(environment, "report", "function main() { vek.mesg$(\"report\") }");
    // A report is first looked for under its own name, then with "0", then with the language.
    place("application/otcsls2/osls00100002");
    const ProgramResult by_language = environment.run("zuv_explode", {"rtcsls0010000"});
    EXPECT_EQ(by_language.status, 0) << by_language.errors;
    EXPECT_EQ(by_language.output, environment.path("application/otcsls2/osls00100002") + "\n");
    place("application/otcsls0/osls0010000");
    EXPECT_EQ(environment.run("zuv_explode", {"rtcsls0010000"}).output,
              environment.path("application/otcsls0/osls0010000") + "\n");

    place("application/otccom/ocomdll0001");
    EXPECT_EQ(environment.run("zuv_explode", {"otccomdll0001"}).output,
              environment.path("application/otccom/ocomdll0001") + "\n");
    place("nokind");
    EXPECT_EQ(environment.run("zuv_explode", {"nokind"}).output, "nokind\n");
}

TEST_F(ZuvExplode, SaysWhatItTriedWhenNothingOpens) {
    const std::pair<const char*, const char*> cases[] = {
        {"rabc.dbg",
         "First exploded '%s/application/oabc/oc.dbg' errno 2\n"
         "Last  exploded '%s/application/oabc2/oc2.dbg' errno 2\n"},
        {"ftccom0011",
         "First exploded '%s/application/ftccom0/fcom00110' errno 2\n"
         "Last  exploded '%s/application/ftccom2/fcom00112' errno 2\n"},
        {"pfoo0010",
         "First exploded '%s/application/pfoo00/po0010' errno 2\n"
         "Last  exploded '%s/application/pfoo00/po0010' errno 2\n"},
    };
    for (const auto& [component, format] : cases) {
        const ProgramResult result = environment.run("zuv_explode", {component});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "");
        const std::string root = environment.path("");
        std::string expected = format;
        for (size_t at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, root.substr(0, root.size() - 1));
        EXPECT_THAT(result.errors, testing::EndsWith(expected)) << component;
    }
}

TEST_F(ZuvExplode, RefusesAWrongCommandLine) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "No file specified\n\nUsage: zuv_explode [-V] [-qo stdout-file] [-qe stderr-file] object\n"},
        {{"a", "b"}, "\nUsage: zuv_explode"},
        {{"-x", "a"}, "Unknown argument: -x"},
        {{"-qo"}, "Argument expected after '-qo'"},
        {{"-qo", "/nonexistent/dir/out", "a"}, "Cannot redirect stdout: /nonexistent/dir/out open failed errno 2\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const ProgramResult result = environment.run("zuv_explode", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
}

class ZuvExplodeOnAnotherHost : public ZuvExplode {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        world.emplace(environment);
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150}, "A", 7150)) << world->daemon_output();
        environment.write("lib/user/r/rtarv",
                          formatted("%s TARV:7150!%s remote %s no no\n", LoginWorld::kHostA, environment.root().c_str(),
                                    user_pwd_encode_plain("secret").value().c_str()));
    }

    std::optional<LoginWorld> world;
};

TEST_F(ZuvExplodeOnAnotherHost, AHostPrefixLooksTheComponentUpThroughThatHost) {
    install_program(environment, "report", "function main() { vek.mesg$(\"report\") }");
    place("application/otccom/ocomdll0001");
    const std::string host = std::string(LoginWorld::kHostA) + "!";
    const ProgramResult found = environment.run("zuv_explode", {host + "otccomdll0001"});
    EXPECT_EQ(found.status, 0) << found.errors << world->daemon_output();
    EXPECT_EQ(found.output, host + environment.path("application/otccom/ocomdll0001") + "\n")
        << found.errors << world->daemon_output();
}

}  // namespace
}  // namespace tarv::test
