// The application service manager in the daemon's test build, as host A: services that its definition files name
// start as their accounts, and requests find them again.
#include <gmock/gmock.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "env/settings/registry.h"
#include "env/users/password.h"
#include "ipc/asm_client.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr int kPort = 7250;

/// The child of `parent` whose command line is `command`, its words ended by NULs; or 0.
int32_t child_running(int parent, const std::string& command) {
    // A process's parent and arguments are read from /proc, where the numeric directories are the
    // processes.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Entries such as "self" or "sys" are no processes; skipping them also keeps std::stoi
        // below to names made of digits.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_file(entry.path().string() + "/stat");
        // The line reads "pid (name) state parent ...". The name may itself hold ") ", so the
        // search runs from the end.
        const size_t after_name = stat.rfind(") ");
        // From the ")" the parent stands 4 characters on: in ") S 812" the ")" is 0, the state 2
        // and the number begins at 4. Text without ") ", such as an empty read, is skipped.
        if (after_name == std::string::npos || std::atoi(stat.c_str() + after_name + 4) != parent) continue;
        // The match is on the whole command line, its last NUL included: "/bin/sleep" and "300"
        // make 10 + 1 + 3 + 1 = 15 bytes, so a caller must build the string with its length.
        if (read_file(entry.path().string() + "/cmdline") == command) return std::stoi(name);
    }
    return 0;
}

// Sets up one environment with two services: "report", whose program sends back an id, and
// "sleep", which just keeps a process alive. Both are started by the test's requests.
class ServiceRequests : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        environment.emplace();
        world.emplace(*environment);
        // The definitions below carry this encrypted text, not the word itself.
        const std::string password = user_pwd_encrypt("secret", kCryptS1).text;
        environment->write("lib/user/uremote", "unixuser:remote\nusertype:S\ncompnr:0\npacc:std\n");
        // The type definition passes "%PORT% %USERDATA%", so the first argument is the port to
        // report to and the second is the caller's text, put between brackets.
        install_program(*environment, "reporter", R"(
            function main()
            {
                message("put " & str$(asm.put.instance.id("id [" & argv$(2) & "]", lval(argv$(1)))))
            })");
        environment->write("lib/asmtypedef.xml", R"(<ServiceTypeDef><GenericServiceTypes>
  <service type="reporter"><start executable="$QRV/bin/ntvekta" exeparameters="-server -install"
    sessioncode="${QRV}/reporter" sessionparameters="%PORT% %USERDATA%"/></service>
  <service type="sleeper"><start executable="/bin/sleep" sessionparameters="300"/>
    <stop executable="/bin/true"/></service>
</GenericServiceTypes></ServiceTypeDef>)");
        // Both instances run as "remote". The reporter's log goes to the home of the first
        // account, where the test reads it if the id is wrong.
        environment->write("lib/asminsdef.xml",
                           R"(<InstanceDef><environment name="remotetest" system="A" directory=")" +
                               environment->root() + R"(">
  <instance servicename="report" servicetype="reporter" occurrence="multiple" startup="manual" user="remote"
    password=")" + password + R"("><start exeparameters="-server -install -logfile )" +
                               world->home(world->accounts().front()) + R"(/report.log"/></instance>
  <instance servicename="sleep" servicetype="sleeper" occurrence="unique" startup="manual" user="remote"
    password=")" + password + R"("/>
</environment></InstanceDef>)");
        // The service's stored arguments: the manager's home, with the login protocol beside it.
        ASSERT_TRUE(reg_set_multi_string("Services", "TarvLogicService", "StartupArguments",
                                         {"-home", environment->root(), "-r", "10"}));
        // The definitions and the stored arguments must be in place before this start. A failure
        // here is fatal in SetUp, so the test's body is not run.
        ASSERT_TRUE(world->start_daemon(
            {.rexec = false, .sspi = false, .port = 7150, .debug = true, .program = "tools/valmord_asm_daemon"}, "A",
            7150))
            << world->daemon_output();
    }

    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    platform::Descriptor open() {
        platform::Descriptor socket;
        EXPECT_EQ(asm_request_connect(LoginWorld::kHostA, 7150, socket), 0) << world->daemon_output();
        return socket;
    }

    // Optional, so that both are built only once the network is isolated. The world is built on
    // the environment, and as the later member it is destroyed first.
    std::optional<Environment> environment;
    std::optional<LoginWorld> world;
};

TEST_F(ServiceRequests, AnInstanceStartsAsItsAccountReportsItsIdAndIsFoundAgain) {
    platform::Descriptor socket = open();
    std::vector<asm_instance> list;
    ASSERT_EQ(asm_get_instances(socket.number(), 10, list), 0);
    // Both definitions are listed although neither has been started yet.
    ASSERT_EQ(list.size(), 2u);

    std::string id;
    EXPECT_EQ(asm_start_instance(socket.number(), 30, environment->root(), "report", "a b", nullptr, nullptr, &id), 0)
        << world->daemon_output();
    // The brackets show that "a b" arrived as one argument in spite of its space.
    EXPECT_EQ(id, "id [a b]") << world->debug_log()
                              << read_file(world->home(world->accounts().front()) + "/report.log");

    EXPECT_EQ(asm_start_instance(socket.number(), 10, environment->root(), "sleep", nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(asm_get_instances(socket.number(), 10, list), 0);
    const auto sleeping =
        std::find_if(list.begin(), list.end(), [](auto& each) { return each.instance_name == "sleep"; });
    // Fatal, since the iterator is read on the next lines.
    ASSERT_NE(sleeping, list.end());
    // A started instance shows state 2; after its process has died, the same field is 0.
    EXPECT_EQ(sleeping->state, 2);
    EXPECT_EQ(sleeping->service_type, "sleeper");

    // The instance runs as its account; when it dies the daemon sees it by the process's own descriptor.
    const int32_t pid = child_running(world->daemon_id(), std::string("/bin/sleep\0"
                                                                      "300\0",
                                                                      15));
    // This has to be fatal: with pid 0 the kill below would go to the test's own process group.
    ASSERT_GT(pid, 0);
    // An owner that cannot be found becomes 0, which does not equal the id of an ordinary account.
    EXPECT_EQ(platform::process_owner(pid).value_or(0), world->accounts().front().user_id);
    ::kill(pid, SIGKILL);
    // The signal returns before the daemon has noticed the death, so the list is fetched anew
    // until the state is 0.
    EXPECT_TRUE(eventually([&] {
        return asm_get_instances(socket.number(), 10, list) == 0 &&
               std::any_of(list.begin(), list.end(),
                           [](auto& each) { return each.instance_name == "sleep" && each.state == 0; });
    }));
    // A stop with the account given: the debug log shows every parameter but the password.
    const std::string password = user_pwd_encrypt("secret", kCryptS1).text;
    // The process is already gone, and the stop still has to return 0.
    EXPECT_EQ(asm_stop_instance(socket.number(), 10, environment->root(), "sleep", "", "remote", password.c_str()), 0);
    // Counted after the socket and the 10: directory 1, "sleep" 2, the empty text 3, the user 4
    // and the password 5.
    EXPECT_THAT(world->debug_log(), HasSubstr("parameter 4: remote\n"));
    EXPECT_THAT(world->debug_log(), HasSubstr("parameter 5: ********\n"));
    EXPECT_THAT(world->debug_log(), testing::Not(HasSubstr(password)));
    EXPECT_EQ(asm_request_close(socket, 10), 0);
}

}  // namespace
}  // namespace tarv::test
