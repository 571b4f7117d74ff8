// sotrel against a real cluster of one node, whose disk is a file system that binds the environment's own root: the
// cluster is started once for the whole program, and the cases build on each other in their order.
#include <gmock/gmock.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>

#include "cluster/cib_xml.h"
#include "platform/event_log.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/service_state.h"
#include "programs/clurv/clurv.h"
#include "programs/kandel/kandel.h"
#include "support/pacemaker_cluster.h"
#include "support/programs.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

// The id sotrel gives the resource of prod. A plain name follows an underscore; the blank in "sp
// ace" gives another form, TarvEnvironment-sp_20ace, which a later case checks.
constexpr const char* kResource = "TarvEnvironment_prod";
// A service name is the kind of service, a blank and the environment's name. The same strings are
// looked for in the logs of the last removal, so the blank counts.
constexpr const char* kMemory = "TarvSharedMemory prod";
constexpr const char* kJobs = "TarvJobDaemon prod";
// Compared whole with standard output, so sotrel may print nothing else there, and both final
// newlines count. All its other text is looked for in the error output.
constexpr const char* kBanner =
    "Installation program for Tarv on Microsoft Cluster Server\n"
    "Be very careful using this tool, since it may make irreversible changes in the Cluster administration!\n\n";

/// The job daemon's session idles until the stop session tells it to stop. It leaves its process id, for a session
/// whose job daemon was ended without it outlives it, and stops with the next.
constexpr std::string_view kJobSession = R"(
    function main() {
        long turn, size
        seq.unlink(getenv$("QRV") & "/stop")
        seq.close(seq.open(getenv$("QRV") & "/job." & str$(vekta.pid()), "w"))
        for turn = 1 to 6000
            if file.stat(getenv$("QRV") & "/stop", size) = 0 then
                turn = 6000
            else
                suspend(100)
            endif
        endfor
    })";
// The file's existence is the whole message; its content is never read. The job session unlinks a
// stop file left by an earlier stop before it starts polling, otherwise a restarted job daemon's
// session would end on its first turn.
constexpr std::string_view kStopSession = R"(function main() { seq.close(seq.open(getenv$("QRV") & "/stop", "w")) })";

// Writes one value below SOFTWARE\Tarv in the machine's hive. The key may hold further levels, as
// in "prod\\SharedMemory". A failed write ends only this function, since a fatal assertion returns
// from the function it stands in, and the caller goes on.
void store(const std::string& key, const std::string& name, platform::RegistryData value) {
    const platform::Status stored =
        platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
            registry.set("SOFTWARE\\Tarv\\" + key, name, std::move(value));
            return platform::Status();
        });
    ASSERT_TRUE(stored) << stored.error().text();
}

platform::ServiceState state_of(const char* service) {
    return platform::service_status(service).state;
}

// The cluster and the environment are static, because they outlive the single case. Each case
// starts from what the earlier ones left: the second needs prod running, the third and fourth
// count on exactly two resources at their start, and the last removal uses the name "other" that
// the third case stored. A case picked out alone by a filter does not find that state.
class Sotrel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        cluster_ = new test::PacemakerCluster;
        // Leaves environment_ null. SetUp then skips every case with the reason, and
        // TearDownTestSuite takes the null pointer as the sign that there are no services to stop.
        if (!cluster_->unavailable().empty()) return;
        environment_ = new test::Environment;
        prepare_environment(*environment_);
    }

    static void TearDownTestSuite() {
        // In maintenance mode the cluster leaves its resources alone. Without it, it would take
        // the services stopped below for failed ones and start them again, as the case with the
        // killed server shows.
        if (cluster_->unavailable().empty())
            cluster_->run("crm_attribute", {"--type", "crm_config", "--name", "maintenance-mode", "--update", "true"});
        if (environment_) {
            // The job daemon goes before the shared memory server, the same order the removal case
            // demands of the cluster.
            StopServiceByNameEx(kJobs, 1);
            StopServiceByNameEx(kMemory, 1);
            // Has to run while the environment still exists, because the process ids are read from
            // files in its root.
            end_job_sessions(*environment_);
        }
        delete environment_;
        delete cluster_;
    }

    // Finds the sessions by the files that kJobSession leaves in the root: for "job.4711" the
    // number after the four characters "job." gives process 4711. Files of sessions that have
    // already ended are met too; the result of the kill is ignored for their sake.
    static void end_job_sessions(const test::Environment& environment) {
        for (const auto& entry : std::filesystem::directory_iterator(environment.root())) {
            const std::string name = entry.path().filename();
            if (name.starts_with("job.")) ::kill(std::atoi(name.c_str() + 4), SIGKILL);
        }
    }

    // Runs before each case, so a machine without a usable cluster reports the cases as skipped,
    // with the cause, and not as failed.
    void SetUp() override {
        if (!cluster_->unavailable().empty()) GTEST_SKIP() << cluster_->unavailable();
    }

    /// Registers prod at the root, with its services and job sessions, and makes the root the cluster's disk.
    static void prepare_environment(const test::Environment& environment) {
        ASSERT_TRUE(cluster_->use_registry(environment.path("registry")));
        store("prod", "QRV", environment.root());
        // The explicit type makes this a number in the registry; the other values stored for prod
        // are strings.
        store("prod\\SharedMemory", "UseSystemStartAddress", uint32_t{0});
        store("prod\\Environment", "QRV_USER", std::string(test::Environment::kUser));
        ASSERT_EQ(TarvSvcCmd(3, "prod", kSvcInstall), 0);
        ASSERT_EQ(TarvSvcCmd(4, "prod", kSvcInstall), 0);
        test::install_tools_table(environment);
        // The key has fixed columns: "std" filled to 8 characters, "prog", the session filled to
        // 13, three blanks and "01", 30 characters in all. For the first row that is "std
        // progttaad5206m000   01", with the description "0ottaad5206m000|14|||||||||". A change of
        // the widths would move the session out of its column.
        test::install_program(environment, "setup", R"(table tttadv999
            function describe(const string session(), const string program()) {
                ttadv999.keyr = sprintf$("%-8sprog%-13s   01", "std", session)
                ttadv999.desc = "0" & program & "|14|||||||||"
                db.insert(tttadv999)
            }
            function main() {
                db.create.table(tttadv999)
                describe("ttaad5206m000", "ottaad5206m000")
                describe("ttaad5207m000", "ottaad5207m000")
                commit.transaction()
            })");
        ASSERT_EQ(test::run_runtime(environment, {"./setup"}).status, 0);
        // The two objects bear the names that the rows written by setup point to: ttaad5206m000
        // leads to the session that idles, ttaad5207m000 to the one that ends it.
        test::install_program(environment, "ottaad5206m000", kJobSession);
        test::install_program(environment, "ottaad5207m000", kStopSession);

        // Device and directory are both the root, taken from one argument through %1$s, so the
        // root is bound onto itself and counts as a mounted disk without a real device. The group
        // matters as much as the disk: it is where sotrel has to put the environment's resource.
        const std::string disk = formatted(
            R"(<group id="disk_group"><primitive id="disk" class="ocf" provider="heartbeat" type="Filesystem">)"
            R"(<instance_attributes id="disk-attributes">)"
            R"(<nvpair id="disk-device" name="device" value="%1$s"/>)"
            R"(<nvpair id="disk-directory" name="directory" value="%1$s"/>)"
            R"(<nvpair id="disk-type" name="fstype" value="none"/><nvpair id="disk-options" name="options" value="bind"/>)"
            R"(</instance_attributes></primitive></group>)",
            environment.root().c_str());
        std::string said;
        ASSERT_TRUE(cluster_->run("cibadmin", {"--create", "--scope", "resources", "--xml-text", disk}, &said)) << said;
        // Creating the resource only changes the configuration. This waits until the cluster has
        // nothing left to do, at most 60 seconds, so that the disk is started before the first
        // case looks for it.
        ASSERT_TRUE(cluster_->run("crm_resource", {"--wait", "--timeout=60s"}, &said)) << said;
    }

    static test::ProgramResult sotrel(std::vector<std::string> arguments) {
        return environment_->run("sotrel", std::move(arguments));
    }

    /// sotrel in a network of its own, where the cluster cannot be reached.
    static test::ProgramResult sotrel_outside(std::vector<std::string> arguments) {
        // The program goes in front of its own arguments, so {"create", "prod"} becomes: unshare
        // -n <path>/sotrel create prod. The new network namespace ends with the process and leaves
        // the test's own network as it is.
        arguments.insert(arguments.begin(), {"-n", environment_->path("bin/sotrel")});
        return test::run_program({.program = "unshare", .arguments = std::move(arguments)});
    }

    /// sotrel where the directory of the machine-wide programs is missing.
    static test::ProgramResult sotrel_without_programs(std::vector<std::string> arguments) {
        // The empty file system over /opt exists only in the new mount namespace. After "sh -c
        // script" the first argument becomes $0, here the path of sotrel, and the rest become $@.
        // The exec replaces the shell, so the status returned is that of sotrel.
        arguments.insert(arguments.begin(), {"-m", "sh", "-c", "mount -t tmpfs none /opt && exec \"$0\" \"$@\"",
                                             environment_->path("bin/sotrel")});
        return test::run_program({.program = "unshare", .arguments = std::move(arguments)});
    }

    /// sotrel with these variables over the test's own.
    static test::ProgramResult sotrel_with(std::vector<std::string> variables, std::vector<std::string> arguments) {
        return test::run_program({.program = environment_->path("bin/sotrel"),
                                  .arguments = std::move(arguments),
                                  .variables = std::move(variables)});
    }

    /// sotrel while the cluster's tool `tool` refuses every call that has `word` among its arguments.
    static test::ProgramResult sotrel_refused(const std::string& tool, const std::string& word,
                                              std::vector<std::string> arguments) {
        // Lives until this function returns, which is after sotrel has ended, so the script is
        // there for every call sotrel makes.
        const test::TemporaryDirectory tools;
        // The word must equal a whole argument. With "cibadmin" and "--modify", a call with
        // --modify prints the refusal and exits with 105, while one with --query goes on to
        // /usr/sbin/cibadmin unchanged. The status and the text come back in the event log as "The
        // error number is 105: refused by the test".
        const std::string script = formatted(
            "#!/bin/sh\nfor a; do [ \"$a\" = '%s' ] && { echo 'refused by the test' >&2; exit 105; }; done\n"
            "exec /usr/sbin/%s \"$@\"\n",
            word.c_str(), tool.c_str());
        ::chmod(tools.write(tool, script).c_str(), 0700);
        // The directory stands first in PATH, so the script is found before the real tool. The
        // script names the real one by its full path and so cannot call itself again.
        return sotrel_with({"PATH=" + tools.root() + ":" + std::getenv("PATH")}, std::move(arguments));
    }

    // Gives the whole log, not just the lines of the last command. A text searched for here should
    // therefore name its own case, as "for QRV broken" does, or an earlier line could satisfy the
    // check. A log that cannot be read counts as empty.
    static std::string events() { return platform::read_file(platform::event_log_path()).value_or(""); }

    /// Registers an environment under the root that has no shared memory server to start.
    static void register_broken(const std::string& name, const std::string& directory) {
        // The directory stays empty, but the service is installed all the same. That is enough for
        // sotrel to register the environment, and the start fails only later, in the cluster.
        std::filesystem::create_directories(directory);
        store(name, "QRV", directory);
        ASSERT_EQ(TarvSvcCmd(3, name.c_str(), kSvcInstall), 0);
    }

    // What is configured, whether it runs or not; resource() tells the live state. If the query
    // fails or cannot be read the list is empty, so a caller has to assert the size before it
    // takes an element by its index.
    static std::vector<cluster::Primitive> primitives() {
        std::string xml;
        cluster_->run("cibadmin", {"--query", "--scope", "resources"}, &xml);
        return cluster::read_primitives(xml).value_or(std::vector<cluster::Primitive>());
    }

    // Asks for the live state. Without --inactive a stopped resource could be absent from the
    // answer, and the checks for the role "Stopped" would have nothing to look at. An unreadable
    // answer and an unknown id both give an empty result.
    static std::optional<cluster::ResourceStatus> resource(const std::string& id) {
        std::string xml;
        cluster_->run("crm_mon", {"--one-shot", "--inactive", "--output-as=xml"}, &xml);
        const auto status = cluster::read_cluster_status(xml);
        if (!status) return std::nullopt;
        for (const auto& resource : status->resources) {
            if (resource.id == id) return resource;
        }
        return std::nullopt;
    }

    static inline test::PacemakerCluster* cluster_ = nullptr;
    static inline test::Environment* environment_ = nullptr;
};

TEST_F(Sotrel, CreatesTheEnvironmentAtTheEndOfItsDisksGroupAndRunsItsServices) {
    // The second round creates what is already there. It has to succeed with the same text and add
    // nothing, which the count of two resources after the loop confirms.
    for (int time = 1; time <= 2; ++time) {
        const test::ProgramResult created = sotrel({"create", "prod"});
        EXPECT_EQ(created.status, 0) << created.errors << environment_->logs();
        EXPECT_EQ(created.output, kBanner);
        EXPECT_THAT(created.errors, HasSubstr("Installation of Tarv Environment prod on cluster succeeded!\n"));
    }
    const std::vector<cluster::Primitive> configured = primitives();
    // Fatal, because the lines below take element 1, which a shorter list does not have.
    ASSERT_EQ(configured.size(), 2u);
    // Element 0 is the disk. Standing after it in the same group means that the cluster mounts the
    // disk before it starts the environment and stops the environment before it unmounts the disk.
    EXPECT_EQ(configured[1].id, kResource);
    EXPECT_EQ(configured[1].group, "disk_group");
    EXPECT_EQ(configured[1].agent, "ocf:tarv:environment");
    EXPECT_EQ(configured[1].description, "Tarv Environment (prod)");
    EXPECT_EQ(configured[1].parameters.at("environment"), "prod");
    EXPECT_EQ(resource(kResource)->role, "Started");
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::running);
    EXPECT_EQ(state_of(kJobs), platform::ServiceState::running);
    // These two marks are set by the registration; the removal case expects both to be back at 0.
    EXPECT_EQ(GetQrvClusterEnabled("prod", 2), 1);
    EXPECT_EQ(GetNonQrvServicesClusterEnabled(2), 1);
    EXPECT_TRUE(std::filesystem::exists("/usr/lib/ocf/resource.d/tarv/environment"));
}

TEST_F(Sotrel, TheClusterStartsTheSharedMemoryServerAgainWhenItIsKilled) {
    const int32_t killed = platform::service_status(kMemory).process_id;
    // Fatal, since kill with process id 0 would signal the test's own process group.
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    // One reading of the state: the killed server may end between two, and a stopped one tells no process.
    EXPECT_TRUE(test::eventually([&] {
        const platform::ServiceStatus status = platform::service_status(kMemory);
        return status.state == platform::ServiceState::running && status.process_id > 0 && status.process_id != killed;
    }));
    // Repeats what was waited for, so that a wait that ran out is reported with the cluster's log.
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::running) << cluster_->log();
    EXPECT_NE(platform::service_status(kMemory).process_id, killed);
}

// Every refusal is checked by its status and its text, and mostly by what is left behind: the
// count of resources tells whether sotrel failed before or after it had created something. The
// case ends with the two resources it began with, which the next one needs.
TEST_F(Sotrel, RefusesWhatItCannotDoWithTheCodeAndTextOfTheFault) {
    const test::ProgramResult nothing = sotrel({});
    EXPECT_EQ(nothing.status, 160);
    EXPECT_EQ(nothing.output, kBanner);
    EXPECT_THAT(nothing.errors, HasSubstr("sotrel: incorrect parameter specified\n\tUsage: "));
    // One letter is enough for the command. Only the name is lacking, so the status is the same as
    // without arguments, but the complaint about an incorrect parameter must not appear.
    const test::ProgramResult bare_create = sotrel({"c"});
    EXPECT_EQ(bare_create.status, 160);
    EXPECT_THAT(bare_create.errors, Not(HasSubstr("incorrect parameter")));

    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* text;
    };
    const test::TemporaryDirectory elsewhere;
    // Known to the registry, but with a directory on no disk of the cluster, so no group can be
    // found for it. The value outlives the directory, and the last removals use "other" as an
    // environment without a resource.
    store("other", "QRV", elsewhere.root());
    // The first name is registered and fails at the group; the other three fail at the registry.
    // The key prod\SharedMemory does exist but holds no QRV value, so finding a key is not enough.
    // The name with quotes and brackets would change the structure of the XML if it got that far.
    const Case cases[] = {
        {{"cluster", "other"}, 247, "Invalid cluster group specified. Group does not exist on the cluster"},
        {{"create", "nowhere"}, 248, "Invalid QRV name specified. Could not find QRV in the registry"},
        {{"create", "prod\\SharedMemory"}, 248, "Invalid QRV name specified. Could not find QRV in the registry"},
        {{"create", "prod\"/><x y=\""}, 248, "Invalid QRV name specified. Could not find QRV in the registry"},
    };
    for (const Case& c : cases) {
        const test::ProgramResult result = sotrel(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[1] << result.errors;
        EXPECT_THAT(result.errors, HasSubstr(std::string("sotrel: ") + c.text + "\n")) << c.arguments[1];
    }
    const test::ProgramResult outside = sotrel_outside({"create", "prod"});
    EXPECT_EQ(outside.status, 255);
    EXPECT_THAT(outside.errors, HasSubstr(": This operation must be performed on a Cluster Server enabled node\n"));
    EXPECT_EQ(primitives().size(), 2u) << "nothing was registered";

    const test::ProgramResult homeless = sotrel_without_programs({"create", "prod"});
    EXPECT_EQ(homeless.status, 253) << homeless.errors;
    EXPECT_THAT(homeless.errors, HasSubstr("sotrel: Could not retrieve Tarv system dir on current node\n"));
    EXPECT_THAT(events(), HasSubstr("OpenTarvCluster: unable to retrieve tarv system directory on current node"));

    // The agent cannot be linked where the cluster looks for it.
    const test::TemporaryDirectory agents;
    // OCF_ROOT names a plain file here, so no directory can exist below it, and the attempt ends
    // with error 20, "Not a directory".
    const test::ProgramResult untyped = sotrel_with({"OCF_ROOT=" + agents.write("file", "")}, {"create", "prod"});
    EXPECT_EQ(untyped.status, 252) << untyped.errors;
    EXPECT_THAT(untyped.errors, HasSubstr("sotrel: Could not create cluster resource type\n"));
    EXPECT_THAT(events(), HasSubstr("CreateResType: unable to create resource type Tarv Environment: The error number "
                                    "is 20: Not a directory"));
    // The failed attempt concerned prod itself, which was already registered; it must go on
    // running.
    EXPECT_EQ(resource(kResource)->role, "Started");

    // The directory lies below the root and so on the cluster's disk. Unlike "other", this
    // environment passes the search for a group and reaches the steps that create the resource.
    register_broken("broken", environment_->path("broken"));
    // Refusing --modify stops the creation itself, so the count stays at two. The refusal further
    // down hits the setting of the parameter "environment", a later step, and there the new
    // resource is already in place.
    const test::ProgramResult uncreated = sotrel_refused("cibadmin", "--modify", {"create", "broken"});
    EXPECT_EQ(uncreated.status, 243) << uncreated.errors;
    EXPECT_THAT(uncreated.errors, HasSubstr("sotrel: Could not create QRV cluster resource\n"));
    EXPECT_THAT(events(),
                HasSubstr("RegisterQrvOnClusterEx: unable to create tarv environment resource for QRV broken: "
                          "The error number is 105: refused by the test"));
    EXPECT_EQ(primitives().size(), 2u);

    const test::ProgramResult unset = sotrel_refused("crm_resource", "environment", {"create", "broken"});
    EXPECT_EQ(unset.status, 238) << unset.errors;
    EXPECT_THAT(unset.errors, HasSubstr("sotrel: Could not get or set cluster resource properties\n"));
    EXPECT_THAT(events(), HasSubstr("RegisterQrvOnClusterEx: unable to set private properties of the tarv environment "
                                    "resource for QRV broken: The error number is 105: refused by the test"));
    EXPECT_EQ(primitives().size(), 3u) << "the created resource stays";

    // Whether the resource comes on-line is the cluster's to tell: the registration is done.
    const test::ProgramResult broken = sotrel({"create", "broken"});
    EXPECT_EQ(broken.status, 0) << broken.errors;
    EXPECT_THAT(broken.errors, HasSubstr("Installation of Tarv Environment broken on cluster succeeded!\n"));
    EXPECT_EQ(primitives().size(), 3u) << "the registration stays";
    const std::optional<cluster::ResourceStatus> broken_state = resource("TarvEnvironment_broken");
    // Fatal, because the role is read through the optional on the next line.
    ASSERT_TRUE(broken_state);
    EXPECT_NE(broken_state->role, "Started");
    const test::ProgramResult removed = sotrel({"remove", "broken"});
    // The resource is gone, as the count shows, and yet the status is not 0: the type could not be
    // removed with it. Only the removal of the last environment that uses the type returns 0.
    EXPECT_EQ(removed.status, 250) << "prod still uses the type" << removed.errors;
    EXPECT_EQ(primitives().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists("/usr/lib/ocf/resource.d/tarv/environment"));

    // A name with a blank is an environment's like any other that the registry holds.
    register_broken("sp ace", environment_->path("spaced"));
    const test::ProgramResult spaced = sotrel({"create", "sp ace"});
    EXPECT_EQ(spaced.status, 0) << spaced.errors;
    const std::vector<cluster::Primitive> configured = primitives();
    ASSERT_EQ(configured.size(), 3u);
    // The blank is written as _20, its code in hexadecimal, since an XML id cannot hold a blank.
    // The description and the parameter keep the name as it is, and the parameter has to, because
    // the registry knows the environment by that name.
    EXPECT_EQ(configured[2].id, "TarvEnvironment-sp_20ace");
    EXPECT_EQ(configured[2].description, "Tarv Environment (sp ace)");
    EXPECT_EQ(configured[2].parameters.at("environment"), "sp ace");
    EXPECT_EQ(GetQrvClusterEnabled("sp ace", 2), 1);
    EXPECT_EQ(IsTarvEnvInstalledOnCluster("sp ace", 1, nullptr), 1);
    const test::ProgramResult unspaced = sotrel({"remove", "sp ace"});
    EXPECT_EQ(unspaced.status, 250) << unspaced.errors;
    EXPECT_EQ(primitives().size(), 2u);
}

TEST_F(Sotrel, DiagnosesTheNodesTheDisksAndTheEnvironmentsGroup) {
    const test::ProgramResult diagnosis = sotrel({"diagnose", "prod"});
    EXPECT_EQ(diagnosis.status, 0);
    EXPECT_EQ(diagnosis.output, kBanner);
    const std::string& text = diagnosis.errors;
    EXPECT_THAT(text,
                HasSubstr("Generic Tarv directory: /opt/tarvx64.\n\nThis tool is running on a Windows Cluster.\n"));
    // The lists of the diagnosis count downwards: the first entry bears the total and the last one
    // 1. The same holds for the disks and the resources below.
    EXPECT_THAT(text,
                HasSubstr("Number of cluster nodes: 2\n\t2:\tnode1\n\t\tUp\n\t\t/opt/tarvx64\n\t\t/opt/tarvx64/bin\n"));
    EXPECT_THAT(text, HasSubstr("\t1:\tnode2\n\t\tDown\n\t\tFailure detecting generic Tarv directory.\n"));
    EXPECT_THAT(text, HasSubstr("Number of Tarv Resource Types installed: 1.\n\nTarv Resource Types are in use.\n"));
    const std::string root = environment_->root();
    // With one disk, mounted on this node, all five queries have the same answer. The number of
    // unused disks is 0 because prod lies on the only one.
    for (const char* label : {"cluster disks", "owned cluster disks", "owned cluster disks which are online",
                              "cluster disks owned by current node", "online cluster disks owned by current node"}) {
        EXPECT_THAT(text, HasSubstr(std::string("Number of ") + label + ": 1\n\t1:\t" + root + "\n")) << label;
    }
    EXPECT_THAT(text, HasSubstr("Number of available/unused cluster disks: 0\n"));
    EXPECT_THAT(text, HasSubstr("Resources in cluster group \"disk_group\", used by QRV prod:\n\t2:\t"
                                "TarvEnvironment_prod\n\t1:\tdisk\n"));
    // Without a name the diagnosis still runs, and the empty name leaves the gap before the full
    // stop.
    EXPECT_THAT(sotrel({"d"}).errors, HasSubstr("Failure getting Tarv Cluster group resources for QRV name .\n"));

    // Standby alone would make the cluster stop everything on the node. Maintenance mode comes
    // first so that prod keeps running while the node is shown as paused, and for the same reason
    // it is lifted only after standby.
    ASSERT_TRUE(
        cluster_->run("crm_attribute", {"--type", "crm_config", "--name", "maintenance-mode", "--update", "true"}));
    ASSERT_TRUE(cluster_->run("crm_attribute", {"--node", "node1", "--name", "standby", "--update", "on"}));
    // Polled, because the changed attribute shows in the node's state only after a while.
    EXPECT_TRUE(test::eventually([] { return sotrel({"d"}).errors.find("node1\n\t\tPaused\n") != std::string::npos; }));
    ASSERT_TRUE(cluster_->run("crm_attribute", {"--node", "node1", "--name", "standby", "--update", "off"}));
    ASSERT_TRUE(
        cluster_->run("crm_attribute", {"--type", "crm_config", "--name", "maintenance-mode", "--update", "false"}));

    // The mount points joined in a buffer, which holds all or says that it does not.
    ASSERT_TRUE(cluster_->run(
        "cibadmin",
        {"--create", "--scope", "resources", "--xml-text",
         R"(<primitive id="second" class="ocf" provider="heartbeat" type="Filesystem">)"
         R"(<instance_attributes id="second-attributes"><nvpair id="second-directory" name="directory" value="/srv/e"/>)"
         R"(</instance_attributes><meta_attributes id="second-meta"><nvpair id="second-role" name="target-role" )"
         R"(value="Stopped"/></meta_attributes></primitive>)"}));
    // The second disk has the target role Stopped, so /srv/e is never mounted and only its
    // configured directory counts. The buffer gets one byte more than the text, for the
    // terminating zero.
    const std::string joined = environment_->root() + ",/srv/e";
    std::vector<char> buffer(joined.size() + 1);
    EXPECT_EQ(GetClusterDriveLettersWithFixedBuffer(buffer.data(), 2, static_cast<int>(buffer.size())), 2);
    EXPECT_EQ(buffer.data(), joined);
    // One byte too few. The call reports -1 and leaves the names that fitted whole, here just the
    // root, with no piece of the second.
    EXPECT_EQ(GetClusterDriveLettersWithFixedBuffer(buffer.data(), 2, static_cast<int>(buffer.size()) - 1), -1);
    EXPECT_EQ(buffer.data(), environment_->root());
    ASSERT_TRUE(cluster_->run("cibadmin", {"--delete", "--xml-text", R"(<primitive id="second"/>)"}));

    // A disk whose mount point is not known fails the query only when it is the last one examined.
    for (
        const char* disk :
        {R"(<primitive id="unknown" class="ocf" provider="heartbeat" type="Filesystem">)"
         R"(<meta_attributes id="unknown-meta"><nvpair id="unknown-role" name="target-role" value="Stopped"/>)"
         R"(</meta_attributes></primitive>)",
         R"(<primitive id="spare" class="ocf" provider="heartbeat" type="Filesystem">)"
         R"(<instance_attributes id="spare-attributes"><nvpair id="spare-directory" name="directory" value="/srv/spare"/>)"
         R"(</instance_attributes><meta_attributes id="spare-meta"><nvpair id="spare-role" name="target-role" value="Stopped"/>)"
         R"(</meta_attributes></primitive>)"}) {
        // The order of creation is the order of examination: "unknown" comes before "spare", so
        // the last disk examined has a known directory and the query succeeds.
        ASSERT_TRUE(cluster_->run("cibadmin", {"--create", "--scope", "resources", "--xml-text", disk}));
    }
    // Three disks are configured but two are counted, as the one without a directory is passed
    // over.
    EXPECT_THAT(sotrel({"d", "prod"}).errors,
                HasSubstr("Number of owned cluster disks: 2\n\t2:\t" + root + "\n\t1:\t/srv/spare\n"));
    // Deleted and created again, "unknown" moves behind "spare". Nothing else changes, and now the
    // same query fails.
    ASSERT_TRUE(cluster_->run("cibadmin", {"--delete", "--xml-text", R"(<primitive id="unknown"/>)"}));
    ASSERT_TRUE(cluster_->run(
        "cibadmin",
        {"--create", "--scope", "resources", "--xml-text",
         R"(<primitive id="unknown" class="ocf" provider="heartbeat" type="Filesystem">)"
         R"(<meta_attributes id="unknown-meta"><nvpair id="unknown-role" name="target-role" value="Stopped"/>)"
         R"(</meta_attributes></primitive>)"}));
    EXPECT_THAT(sotrel({"d", "prod"}).errors, HasSubstr("Failure detecting owned cluster disks.\n"));
    // An environment is on the cluster when its group has resources and its resource exists, in that group or not.
    store("extra", "QRV", environment_->path("extra"));
    ASSERT_TRUE(cluster_->run(
        "cibadmin", {"--create", "--scope", "resources", "--xml-text",
                     R"(<primitive id="TarvEnvironment_extra" class="ocf" provider="heartbeat" type="Dummy">)"
                     R"(<meta_attributes id="extra-meta"><nvpair id="extra-role" name="target-role" value="Stopped"/>)"
                     R"(</meta_attributes></primitive>)"}));
    // The resource is of the type Dummy and stands outside disk_group. It counts by its id alone,
    // together with the group that the directory below the root leads to.
    EXPECT_EQ(IsTarvEnvInstalledOnCluster("extra", 1, nullptr), 1);
    // The next case expects two resources again, and these three would spoil its count.
    for (const char* disk : {"unknown", "spare", "TarvEnvironment_extra"}) {
        ASSERT_TRUE(cluster_->run("cibadmin", {"--delete", "--xml-text", formatted(R"(<primitive id="%s"/>)", disk)}));
    }
    // Their failed probes would stay, and keep the node from shutting down at the end.
    ASSERT_TRUE(cluster_->run("crm_resource", {"--refresh"}));

    char names[16];
    EXPECT_EQ(GetClusterDriveLettersWithFixedBuffer(names, 2, sizeof names), -1) << "the root is longer";
    char group[260];
    char** resources = nullptr;
    EXPECT_EQ(GetTarvClusterGroupResources("prod", "Tarv Environment", group, sizeof group, &resources, nullptr, 2), 1);
    EXPECT_STREQ(resources[0], kResource);
    // The list belongs to the caller after a result above 0 and is given back with this call. The
    // pointer is then cleared so that the check after the next query can tell that no list was
    // handed out.
    FreeTarvClusterGroupResources(resources);
    resources = nullptr;
    EXPECT_EQ(GetTarvClusterGroupResources("prod", "ocf:pacemaker:ping", group, sizeof group, &resources, nullptr, 2),
              0);
    EXPECT_EQ(resources, nullptr);
    // A value that is no result of these calls, so that "left alone" can be told from "set to 0":
    // prod leaves it at -1, while "nowhere" sets it to 0.
    int install_type = -1;
    EXPECT_EQ(IsTarvEnvInstalledOnCluster("prod", 1, &install_type), 1);
    EXPECT_EQ(install_type, -1) << "prod records no installation type";
    install_type = -1;
    EXPECT_EQ(IsTarvEnvInstalledOnCluster("nowhere", 1, &install_type), 0);
    EXPECT_EQ(install_type, 0) << "nowhere has no directory";
    // Filled beforehand to show that an unknown environment leaves the buffer for the group
    // untouched.
    std::snprintf(group, sizeof group, "kept");
    EXPECT_EQ(GetTarvClusterGroupResources("nowhere", nullptr, group, sizeof group, &resources, nullptr, 2), 0);
    EXPECT_STREQ(group, "kept");
    {
        // Without a cluster the installation type is read all the same.
        store("prod", "InstallType", std::string("3"));
        const test::TemporaryDirectory tools;
        ::chmod(tools.write("crm_node", "#!/bin/sh\nexit 1\n").c_str(), 0700);
        // A copy, because the pointer from getenv need not stay valid once the variable is
        // changed. The variable is changed in the test's own process, since the function is called
        // here and not through sotrel, and it is put back before the next check.
        const std::string path = std::getenv("PATH");
        ASSERT_TRUE(platform::set_variable("PATH", tools.root() + ":" + path));
        install_type = -1;
        EXPECT_EQ(IsTarvEnvInstalledOnCluster("prod", 1, &install_type), 0);
        ASSERT_TRUE(platform::set_variable("PATH", path));
        EXPECT_EQ(install_type, 3);
    }
    EXPECT_EQ(GetStateOfClusterNode("node3"), -1);
    char directory[260];
    EXPECT_EQ(TarvSysDirOnNode("node2", directory, sizeof directory, 1), 0) << "node2 cannot be reached";
    EXPECT_STREQ(directory, "");
    EXPECT_THAT(events(), HasSubstr("GetTarvSysDirOnNode: could not retrieve generic tarv directory (/net/node2: "));
    {
        // Another node's directory is where this node reaches its file systems.
        const test::TemporaryDirectory shares;
        store("Services\\Cluster", "NodeShares", shares.root());
        std::filesystem::create_directories(shares.path("node2/opt/tarvx64"));
        const std::string bin = shares.path("node2/opt/tarvx64/bin");
        // The last argument decides whether a missing directory is made. With 0 the call fails and
        // logs it, with 1 it creates bin, and after that 0 succeeds as well.
        EXPECT_EQ(TarvSysDirOnNode("node2", directory, sizeof directory, 0), 0);
        EXPECT_THAT(events(), HasSubstr("GetTarvSysDirOnNode: directory " + bin + " not existent"));
        EXPECT_EQ(TarvSysDirOnNode("node2", directory, sizeof directory, 1), 1);
        EXPECT_EQ(directory, bin);
        EXPECT_TRUE(std::filesystem::is_directory(bin));
        EXPECT_EQ(TarvSysDirOnNode("node2", directory, sizeof directory, 0), 1);
        // Creation adds no more than what is lacking below a node's folder; it does not invent the
        // folder of a node that has none.
        EXPECT_EQ(TarvSysDirOnNode("node3", directory, sizeof directory, 1), 0) << "node3 has no folder there";
        EXPECT_THAT(sotrel({"d"}).errors, HasSubstr("\t1:\tnode2\n\t\tDown\n\t\t" + shares.path("node2/opt/tarvx64") +
                                                    "\n\t\t" + bin + "\n"));
        // Replaced before the temporary directory goes at the end of the block, so that later
        // commands do not look for nodes in it.
        store("Services\\Cluster", "NodeShares", std::string());
    }

    const test::ProgramResult homeless = sotrel_without_programs({"diagnose", "prod"});
    // A missing program directory ends the diagnosis before it reaches the group of prod. Being
    // outside a cluster, checked next, does not: there the diagnosis goes on and returns 0.
    EXPECT_EQ(homeless.status, 1);
    EXPECT_THAT(
        homeless.errors,
        HasSubstr("Failure determining generic Tarv directory.\nError message: No such file or directory.\n\n"));
    EXPECT_THAT(homeless.errors, Not(HasSubstr("cluster group")));

    const test::ProgramResult outside = sotrel_outside({"diagnose", "prod"});
    EXPECT_EQ(outside.status, 0);
    EXPECT_THAT(outside.errors, HasSubstr("This tool is not running on a Windows Cluster.\n\nFailure detecting cluster "
                                          "nodes.\n\nNumber of Tarv Resource Types installed: 0.\n"));
}

TEST_F(Sotrel, RemovesTheEnvironmentThenTheTypeOnceNoResourceUsesIt) {
    // Refuses the call that sets the resource to Stopped. Removal has to give up at that point and
    // leave prod running; refusing --delete afterwards stops it one step later, with a status of
    // its own.
    const test::ProgramResult running = sotrel_refused("crm_resource", "Stopped", {"remove", "prod"});
    EXPECT_EQ(running.status, 236) << running.errors;
    EXPECT_THAT(running.errors, HasSubstr("sotrel: Could not take QRV resource off-line\n"));
    EXPECT_THAT(events(), HasSubstr("UnRegisterQrvOnClusterEx: could not delete resource TarvEnvironment_prod: The "
                                    "error number is 105: refused by the test"));
    EXPECT_TRUE(test::eventually([] { return resource(kResource)->role == "Started"; })) << "it was left on-line";
    const test::ProgramResult kept = sotrel_refused("cibadmin", "--delete", {"remove", "prod"});
    EXPECT_EQ(kept.status, 242) << kept.errors;
    EXPECT_THAT(kept.errors, HasSubstr("sotrel: Could not delete QRV cluster resource\n"));
    EXPECT_EQ(primitives().size(), 2u);

    // Returns only when the work is done: the role and both services are checked directly after
    // it, with no polling.
    EXPECT_EQ(TakeQrvOffLine("prod"), 0);
    EXPECT_EQ(resource(kResource)->role, "Stopped");
    EXPECT_EQ(state_of(kJobs), platform::ServiceState::stopped);
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::stopped);
    EXPECT_EQ(TakeQrvOnLine("prod"), 0);
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::running);
    // An empty name and one the registry does not know get the same code.
    EXPECT_EQ(TakeQrvOnLine(""), -12);
    EXPECT_EQ(TakeQrvOffLine("nowhere"), -12);

    // Now prod is the only user of the type, so the type and the marks go with the resource and
    // the status is 0, where the earlier removals returned 250. The disk is the one resource left.
    const test::ProgramResult removed = sotrel({"remove", "prod"});
    EXPECT_EQ(removed.status, 0) << removed.errors;
    EXPECT_THAT(removed.errors, HasSubstr("Remove cluster resource: TarvEnvironment_prod\nRemove Tarv cluster resource "
                                          "types\nUnregister cluster admin extension DLLs\nRemoval of Tarv Environment "
                                          "prod from cluster succeeded!\n"));
    EXPECT_EQ(primitives().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("/usr/lib/ocf/resource.d/tarv/environment"));
    EXPECT_EQ(GetQrvClusterEnabled("prod", 2), 0);
    EXPECT_EQ(GetNonQrvServicesClusterEnabled(2), 0);
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::stopped);
    EXPECT_EQ(state_of(kJobs), platform::ServiceState::stopped);
    const std::string logs = environment_->logs();
    // Searched from the end, because the services were already stopped once by TakeQrvOffLine and
    // only the last stop counts. If the line of the job daemon is missing, the position is npos,
    // the largest value, and the comparison below fails as it should.
    const size_t jobs_stopped = logs.rfind("Stopping service TarvJobDaemon prod");
    const size_t memory_stopped = logs.rfind("Stopping service TarvSharedMemory prod");
    ASSERT_NE(memory_stopped, std::string::npos);
    EXPECT_LT(jobs_stopped, memory_stopped) << "the job daemon stops first";

    // A type whose use cannot be looked up is taken as unused.
    std::filesystem::create_directories("/usr/lib/ocf/resource.d/tarv");
    // The removal of prod took the link away, so it is laid again by hand to give the next command
    // a type to remove. The same is done once more further down.
    std::filesystem::create_symlink(cluster_->machine_bin() + "/quenlar", "/usr/lib/ocf/resource.d/tarv/environment");
    // With --query refused, sotrel cannot learn whether a resource uses the type. It logs that and
    // removes the type all the same.
    const test::ProgramResult unsure = sotrel_refused("cibadmin", "--query", {"remove", "other"});
    EXPECT_EQ(unsure.status, 0) << unsure.errors;
    EXPECT_FALSE(std::filesystem::exists("/usr/lib/ocf/resource.d/tarv/environment"));
    EXPECT_THAT(events(), HasSubstr("Prog\t clurv file "));
    EXPECT_THAT(events(), HasSubstr("ResourceInUse: could not open a cluster handle"));

    // An environment without a resource still takes the type that nothing uses.
    std::filesystem::create_directories("/usr/lib/ocf/resource.d/tarv");
    std::filesystem::create_symlink(cluster_->machine_bin() + "/quenlar", "/usr/lib/ocf/resource.d/tarv/environment");
    const test::ProgramResult unused = sotrel({"remove", "other"});
    EXPECT_EQ(unused.status, 0) << unused.errors;
    EXPECT_FALSE(std::filesystem::exists("/usr/lib/ocf/resource.d/tarv/environment"));

    // Without a name only the type is dealt with. By now it is already gone, and that is a success
    // too.
    const test::ProgramResult type_only = sotrel({"r"});
    EXPECT_EQ(type_only.status, 0);
    EXPECT_THAT(type_only.errors, HasSubstr("Removal of Tarv Environment Resource Type(s) from cluster succeeded!\n"));

    // A type whose agent cannot be unlinked stays.
    const test::TemporaryDirectory agents;
    // The file makes "environment" a directory where the link of the agent would be, and unlinking
    // a directory fails with error 21.
    agents.write("resource.d/tarv/environment/held", "");
    const test::ProgramResult held = sotrel_with({"OCF_ROOT=" + agents.root()}, {"r"});
    EXPECT_EQ(held.status, 245) << held.errors;
    EXPECT_THAT(held.errors, HasSubstr("sotrel: Could not create cluster resource type\n"));
    EXPECT_THAT(events(), HasSubstr("RemoveResType: unable to remove resource type Tarv Environment: The error number "
                                    "is 21: Is a directory"));
    EXPECT_THAT(events(), HasSubstr("UnRegisterQrvOnClusterEx: could not remove resource type: Tarv Environment"));

    // Marks that cannot be cleared are left as they are.
    ASSERT_EQ(::mount(nullptr, "/etc/tarv", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    const test::ProgramResult unmarked = test::run_program(
        {.program = environment_->path("bin/sotrel"), .arguments = {"r"}, .variables = {"TARV_REGISTRY=/etc/tarv"}});
    // Writable again before the results are checked, so that a failed check leaves nothing
    // read-only for the next case and the final clean-up.
    ASSERT_EQ(::mount(nullptr, "/etc/tarv", nullptr, MS_REMOUNT | MS_BIND, nullptr), 0);
    EXPECT_EQ(unmarked.status, 0) << unmarked.errors;
    EXPECT_THAT(unmarked.errors, HasSubstr("Removal of Tarv Environment Resource Type(s) from cluster succeeded!\n"));
}

// The tester starts and stops prod through the agent by itself, so this has to come after the
// removal, when the cluster no longer manages the same services. It still needs the registration
// of prod and its installed services, which the removal leaves in place.
TEST_F(Sotrel, TheAgentPassesTheClustersOwnTester) {
    const test::ProgramResult tested = test::run_program(
        {.program = "/usr/sbin/ocf-tester",
         .arguments = {"-n", "tester", "-o", "environment=prod", cluster_->machine_bin() + "/quenlar"}});
    EXPECT_EQ(tested.status, 0) << tested.output << tested.errors;
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::stopped);
}

}  // namespace
}  // namespace tarv
