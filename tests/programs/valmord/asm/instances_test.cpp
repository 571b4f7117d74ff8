// Service instances started, found, watched and stopped by the service manager, as their accounts, each case in a
// network of its own.
#include <gmock/gmock.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "env/log/log.h"
#include "env/settings/registry.h"
#include "ipc/asm_client.h"
#include "ipc/sock_client.h"
#include "platform/process.h"
#include "platform/system.h"
#include "programs/valmord/asm/instances.h"
#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"
#include "util/bytes.h"

namespace tarv::asm_manager {
namespace {

constexpr const char* kPassword = "secret";

bool here(const std::string& name) {
    return name == "here";
}

/// The daemon's logon as a test has it: any account, with the one password.
std::optional<InstanceLogon> log_on(const std::string& user, const std::string& password) {
    const std::optional<platform::Account> account = platform::find_account(user);
    if (!account || password != kPassword) return std::nullopt;
    return InstanceLogon{*account, {account->group_id}, {"FROM_SESSION=yes"}, nullptr};
}

AsmBlock block(int16_t code, std::vector<std::string> strings) {
    AsmBlock made = asm_block_new(code);
    for (const std::string& text : strings) made.add(0, text);
    return made;
}

class Instances : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        ASSERT_TRUE(reg_set_string("Live", "", "QRV", environment.root()));
        nobody = platform::find_account("nobody");
        ASSERT_TRUE(nobody);
    }

    /// The files with `types` and `instances` below the environment element, read by a new manager.
    void define(const std::string& types, const std::string& instances) {
        environment.write("lib/asmtypedef.xml",
                          "<ServiceTypeDef><GenericServiceTypes>" + types + "</GenericServiceTypes></ServiceTypeDef>");
        environment.write("lib/asminsdef.xml", "<InstanceDef><environment name='live' system='here' directory='" +
                                                   environment.root() + "'>" + instances +
                                                   "</environment></InstanceDef>");
        manager = std::make_unique<ServiceManager>(InstanceHost{
            log_on, [this](const EnvironmentBlock&, const platform::Account& account, const std::string&) {
                // The environment's root is for its owner only.
                return account.user_id == platform::current_user_id() ? environment.root() : std::string("/tmp");
            }});
        ASSERT_TRUE(manager->InitializeASM(environment.root(), "", "", here));
    }

    ASMInstance& instance(const std::string& name) {
        for (ASMInstance& each : manager->definitions().environments.front().instances) {
            if (each.name == name) return each;
        }
        throw std::runtime_error("no instance " + name);
    }

    AsmBlock ask(int16_t code, std::vector<std::string> strings) {
        const AsmBlock request = block(code, std::move(strings));
        AsmBlock response;
        switch (code) {
            case kAsmGetInstances: manager->HandleASMGetInstances(request, response); break;
            case kAsmStartInstance: manager->HandleASMStartServiceInstance(request, response); break;
            case kAsmStopInstance: manager->HandleASMStopServiceInstance(request, response); break;
            case kAsmStartAll: manager->HandleASMStartAllInstances(request, response); break;
            case kAsmStopAll: manager->HandleASMStopAllInstances(request, response); break;
        }
        return response;
    }

    test::Environment environment;
    std::optional<platform::Account> nobody;
    std::unique_ptr<ServiceManager> manager;
};

TEST_F(Instances, AUniqueInstanceRunsAsItsAccountIsFoundAgainAndItsEndIsSeen) {
    define(R"(<service type="sleeper"><start executable="/bin/sleep" sessionparameters="300"/>
                <stop executable="/bin/true"/></service>)",
           R"(<instance servicename="s1" servicetype="sleeper" occurrence="unique" startup="manual" user="nobody"
                password="secret"/>)");
    ASMInstance& s1 = instance("s1");
    EXPECT_EQ(manager->status_of(s1), ASM_ISTAT_Stopped);

    AsmBlock started = ask(kAsmStartInstance, {environment.root(), "s1", "", "0"});
    EXPECT_EQ(started.code, 0);
    EXPECT_THAT(started.strings,
                testing::ElementsAre("Request OK for Env. " + environment.root() + ", Instance s1, type manual"));
    const int32_t pid = manager->process_of(s1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(platform::process_owner(pid).value_or(0), nobody->user_id);

    // A second start finds it running and starts nothing.
    AsmBlock again = ask(kAsmStartInstance, {environment.root(), "s1", "", "0"});
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.strings.empty());
    EXPECT_EQ(manager->process_of(s1), pid);
    EXPECT_THAT(ask(kAsmGetInstances, {}).strings,
                testing::ElementsAre("live", environment.root(), "s1", "sleeper", "2"));

    // Its end is told by its own descriptor, even when another process takes its number.
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(test::eventually([&] { return ask(kAsmGetInstances, {}).strings.back() == "0"; }));
    EXPECT_EQ(manager->process_of(s1), 0);

    // An instance of unknown state is stopped all the same, and then a stop does nothing.
    EXPECT_EQ(ask(kAsmStopInstance, {environment.root(), "s1", ""}).code, 0);
    EXPECT_EQ(manager->status_of(s1), ASM_ISTAT_Stopped);
    AsmBlock stopped = ask(kAsmStopInstance, {environment.root(), "s1", ""});
    EXPECT_EQ(stopped.code, 0);
    EXPECT_TRUE(stopped.strings.empty());
}

TEST_F(Instances, DefinitionsThatCannotBeReadAreReportedAndTheManagerGoesOn) {
    struct Case {
        const char* types;  // null: no file
        const char* warning;
    };
    const Case cases[] = {
        {nullptr, "ASM daemon failed to read/open/parse configuration file(s)"},
        {"<ServiceTypeDef>", "ASM daemon failed to read configuration data. No instance will be started."},
        {"<Types/>", "ASM daemon failed to map configuration file(s) to memory"},
    };
    log_start_tool("test", kLogFile);
    for (const Case& c : cases) {
        std::filesystem::remove(environment.path("lib/asmtypedef.xml"));
        if (c.types) environment.write("lib/asmtypedef.xml", c.types);
        environment.write("lib/asminsdef.xml", "<InstanceDef/>");
        ServiceManager fresh(InstanceHost{log_on, nullptr});
        EXPECT_TRUE(fresh.InitializeASM(environment.root(), "", "", here)) << c.warning;
        EXPECT_THAT(environment.logs(), testing::HasSubstr(c.warning));
    }
}

TEST_F(Instances, RequestsThatCannotBeServedAreAnsweredWithTheirCodes) {
    define(R"(<service type="sleeper"><start executable="/bin/sleep" sessionparameters="300"/></service>
              <service type="missing"><start executable="/no/such/program"/></service>
              <service type="echo"><start executable="/bin/echo" sessionparameters="%USERDATA%"/></service>)",
           R"(<instance servicename="s1" servicetype="sleeper" occurrence="unique" startup="manual" user="nobody"
                password="wrong"/>
              <instance servicename="m1" servicetype="missing" occurrence="unique" startup="manual" user="nobody"
                password="secret"/>
              <instance servicename="big" servicetype="echo" occurrence="unique" startup="manual" user="nobody"
                password="secret"/>
              <instance servicename="many" servicetype="sleeper" occurrence="multiple" startup="automatic"
                user="nobody" password="secret"/>)");
    struct Case {
        int16_t code;
        std::vector<std::string> strings;
        int16_t status;
        std::string text;
    };
    const std::string root = environment.root();
    const Case cases[] = {
        {kAsmStartInstance, {"/elsewhere", "s1", "", "0"}, kAsmUnknownService, "/elsewhere"},
        {kAsmStartInstance, {root, "s2", "", "0"}, kAsmUnknownService, "s2"},
        {kAsmStartInstance, {root, "s1", ""}, kAsmInvalidData, "Illegal number of arguments for StartInstance"},
        {kAsmStartInstance, {root, "s1", "", "0"}, kAsmNotStarted, "Failed to login (invalid user/password)"},
        {kAsmStartInstance,
         {root, "m1", "", "0"},
         kAsmNotStarted,
         "Failed to start instance, system error 2 (No "
         "such file or directory)"},
        {kAsmStopInstance, {root, "many", ""}, kAsmNotStopped, "Cannot stop instances of type Multiple"},
        {kAsmStartInstance,
         {root, "big", std::string(3000, 'x'), "0"},
         kAsmNotStarted,
         "Command line of instance big is longer than 2047 bytes"},
        {kAsmStopInstance, {root, "s1", "", "nobody", kPassword}, 0, ""},
        {kAsmStartAll, {root, "extra"}, kAsmInvalidData, "Illegal number of arguments for StartAllInstances"},
        {kAsmStopAll, {"/elsewhere"}, kAsmUnknownService, "/elsewhere"},
    };
    for (const Case& c : cases) {
        const AsmBlock response = ask(c.code, c.strings);
        EXPECT_EQ(response.code, c.status) << asm_request_name(c.code) << " " << c.strings[1];
        EXPECT_EQ(response.strings.empty() ? "" : response.strings.front(), c.text);
    }
    // The automatic instance of occurrence multiple was not started.
    EXPECT_EQ(manager->status_of(instance("many")), ASM_ISTAT_Defined);
    EXPECT_EQ(manager->process_of(instance("many")), 0);
}

// An environment whose block cannot be built starts no instance: the request is answered as a start that failed.
TEST_F(Instances, AnEnvironmentWhoseBlockCannotBeBuiltStartsNoInstance) {
    define(R"(<service type="sleeper"><start executable="/bin/sleep" sessionparameters="300"/></service>)",
           R"(<instance servicename="s1" servicetype="sleeper" occurrence="unique" startup="manual" user="nobody"
                password="secret"/>)");
    ASSERT_TRUE(reg_set_string("Live", "Environment", "PART", std::string(600, 'p')));
    std::string whole;
    for (int copy = 0; copy < 20; ++copy) whole += "%PART%";
    ASSERT_TRUE(reg_set_string("Live", "Environment", "WHOLE", whole));
    const AsmBlock refused = ask(kAsmStartInstance, {environment.root(), "s1", "", "0"});
    EXPECT_EQ(refused.code, kAsmNotStarted);
    EXPECT_THAT(refused.strings,
                testing::ElementsAre("Failed to start instance, system error 12 (Cannot allocate memory)"));
    EXPECT_EQ(manager->status_of(instance("s1")), ASM_ISTAT_Stopped);
    EXPECT_EQ(manager->process_of(instance("s1")), 0);

    ASSERT_TRUE(reg_set_string("Live", "Environment", "WHOLE", "%PART%"));
    EXPECT_EQ(ask(kAsmStartInstance, {environment.root(), "s1", "", "0"}).code, 0);
    const int32_t pid = manager->process_of(instance("s1"));
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(test::eventually([&] { return ask(kAsmGetInstances, {}).strings.back() == "0"; }));
}

TEST_F(Instances, AStartedSessionReportsItsIdAndUserDataStaysOneWordInEachOfItsForms) {
    test::install_program(environment, "reporter", R"(
        function main()
        {
            message("put " & str$(asm.put.instance.id("id [" & argv$(2) & "][" & argv$(3) & "]", lval(argv$(1)))))
        })");
    define(R"(<service type="reporter"><start executable="$QRV/bin/ntvekta"
                exeparameters="-server -install -logfile ${QRV}/tmp/instance.log" sessioncode="./reporter"
                sessionparameters="%PORT% %USERDATA% $USERDATA${USERDATA}"/></service>)",
           R"(<instance servicename="r1" servicetype="reporter" occurrence="multiple" startup="manual" user="root"
                password="secret"/>
              <instance servicename="r2" servicetype="reporter" occurrence="multiple" startup="manual" user="root"
                password="secret"><start exeparameters="-server -install -logfile ${QRV}/tmp/unheard.log"
                sessionparameters="1 none"/></instance>)");
    const AsmBlock started = ask(kAsmStartInstance, {environment.root(), "r1", "a b", "60"});
    EXPECT_EQ(started.code, 0) << environment.read("tmp/instance.log");
    EXPECT_THAT(started.strings, testing::ElementsAre("id [a b][a ba b]"));
    EXPECT_TRUE(test::eventually([&] {
        return environment.read("tmp/instance.log").find("put 1") != std::string::npos;
    })) << environment.read("tmp/instance.log");

    // Where no manager listens, the built-in answers 0.
    EXPECT_EQ(ask(kAsmStartInstance, {environment.root(), "r2", "", "60"}).code, 0);
    EXPECT_TRUE(test::eventually([&] {
        return environment.read("tmp/unheard.log").find("put 0") != std::string::npos;
    })) << environment.read("tmp/unheard.log");
}

TEST_F(Instances, AFeedbackPeerOfAnotherAccountIsRefused) {
    // The instance, as nobody, tells its feedback port through a file where this process reads it.
    const std::string port_file = "/tmp/asm-port-" + std::to_string(platform::process_id());
    define(R"(<service type="silent"><start executable="/bin/sh" exeparameters='-c "echo $0 &gt; )" + port_file +
               R"(; exec sleep 10"' sessionparameters="%PORT%"/></service>)",
           R"(<instance servicename="w1" servicetype="silent" occurrence="multiple" startup="manual" user="nobody"
                password="secret"/>)");
    AsmBlock response;
    std::thread start([&] {
        manager->HandleASMStartServiceInstance(block(kAsmStartInstance, {environment.root(), "w1", "", "2"}), response);
    });
    ASSERT_TRUE(test::eventually([&] { return !test::read_file(port_file).empty(); }));
    const int port = std::atoi(test::read_file(port_file).c_str());
    std::remove(port_file.c_str());
    ASSERT_GT(port, 0);
    // This process is not the instance's account: its id is not taken, and the start times out.
    EXPECT_EQ(asm_request_local(port, 0, "forged"), kAsmCommunicationFailed);
    start.join();
    EXPECT_EQ(response.code, kAsmServerTimeout);
    EXPECT_THAT(response.strings, testing::ElementsAre("Failed to retrieve the instance ID for the instance"));
    ::kill(manager->process_of(instance("w1")), SIGKILL);
}

TEST_F(Instances, AFeedbackThatIsNotAnIdIsAnsweredToBothSides) {
    // The instance runs as this process's account, which writes what it reports by hand.
    const std::string port_file = "/tmp/asm-port-" + std::to_string(platform::process_id());
    const std::string self = platform::find_account(platform::current_user_id()).value().name;
    define(R"(<service type="silent"><start executable="/bin/sh" exeparameters='-c "echo $0 &gt; )" + port_file +
               R"(; exec sleep 10"' sessionparameters="%PORT%"/></service>)",
           R"(<instance servicename="w1" servicetype="silent" occurrence="multiple" startup="manual" user=")" + self +
               R"(" password="secret"/>)");
    struct Case {
        int16_t version;
        int16_t command;
        int16_t instance_hears;
        std::string instance_reads;
        int16_t start_answers;
    };
    const Case cases[] = {
        {4, kAsmPutInstanceId, kAsmInvalidData, "Version mismatch between client (ASM_PutInstanceID) and server",
         kAsmVersionMismatch},
        {3, kAsmGetInstances, kAsmInvalidData, "Protocol error", kAsmInvalidData},
    };
    for (const Case& c : cases) {
        std::remove(port_file.c_str());
        AsmBlock response;
        std::thread start([&] {
            manager->HandleASMStartServiceInstance(block(kAsmStartInstance, {environment.root(), "w1", "", "5"}),
                                                   response);
        });
        ASSERT_TRUE(test::eventually([&] { return !test::read_file(port_file).empty(); }));
        const int port = std::atoi(test::read_file(port_file).c_str());
        platform::Descriptor socket = ConnectUniqueSocket("127.0.0.1", port, kSockRetryRefused, 2);
        ASSERT_TRUE(socket);
        std::string bytes(kAsmTag);
        bytes.push_back('\0');
        char field[4];
        store_big_endian(field, c.version);
        bytes.append(field, 2);
        store_big_endian(field, int32_t{4 + 3});
        bytes.append(field, 4);
        store_big_endian(field, c.command);
        bytes.append(field, 2);
        store_big_endian(field, int16_t{1});
        bytes.append(field, 2);
        bytes.append("id", 3);
        bl_connection link;
        link.socket = socket.number();
        link.timeout = 5;
        ASSERT_EQ(bl_send_bytes(link, bytes), 0);
        AsmBlock heard;
        EXPECT_EQ(RecvASMResponseBlock(link, heard), 0);
        EXPECT_EQ(heard.code, c.instance_hears);
        EXPECT_THAT(heard.strings, testing::ElementsAre(c.instance_reads));
        start.join();
        EXPECT_EQ(response.code, c.start_answers) << c.version;
        EXPECT_THAT(response.strings, testing::ElementsAre("Failed to retrieve the instance ID for the instance"));
        ::kill(manager->process_of(instance("w1")), SIGKILL);
    }
    std::remove(port_file.c_str());
}

}  // namespace
}  // namespace tarv::asm_manager
