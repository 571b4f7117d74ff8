// sotrel against a real cluster of one node, whose disk is a file system that binds the environment's own root: the
// cluster is started once for the whole program, and the cases build on each other in their order.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "cluster/cib_xml.h"
#include "platform/registry.h"
#include "platform/service_state.h"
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

constexpr const char* kResource = "TarvEnvironment_prod";
constexpr const char* kMemory = "TarvSharedMemory prod";
constexpr const char* kJobs = "TarvJobDaemon prod";
constexpr const char* kBanner =
    "Installation program for Tarv on Microsoft Cluster Server\n"
    "Be very careful using this tool, since it may make irreversible changes in the Cluster administration!\n\n";

/// The job daemon's session idles until it is told to stop; the stop session tells it. It leaves its process id, for
/// a session whose job daemon was ended without it outlives it.
constexpr std::string_view kJobSession = R"(
    function main() {
        long turn
        seq.close(seq.open(getenv$("QRV") & "/job." & str$(vekta.pid()), "w"))
        for turn = 1 to 6000
            if file.stat(getenv$("QRV") & "/stop", turn) = 0 then
                seq.unlink(getenv$("QRV") & "/stop")
                turn = 6000
            else
                suspend(100)
            endif
        endfor
    })";
constexpr std::string_view kStopSession =
    R"(function main() { seq.close(seq.open(getenv$("QRV") & "/stop", "w")) })";

void store(const std::string& key, const std::string& name, platform::RegistryData value) {
    const platform::Status stored = platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
        registry.set("SOFTWARE\\Tarv\\" + key, name, std::move(value));
        return platform::Status();
    });
    ASSERT_TRUE(stored) << stored.error().text();
}

platform::ServiceState state_of(const char* service) {
    return platform::service_status(service).state;
}

class Sotrel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        cluster_ = new test::PacemakerCluster;
        if (!cluster_->unavailable().empty()) return;
        environment_ = new test::Environment;
        prepare_environment(*environment_);
    }

    static void TearDownTestSuite() {
        if (cluster_->unavailable().empty()) cluster_->run("crm_attribute", {"--type", "crm_config", "--name",
                                                                            "maintenance-mode", "--update", "true"});
        if (environment_) {
            StopServiceByNameEx(kJobs, 1);
            StopServiceByNameEx(kMemory, 1);
            end_job_sessions(*environment_);
        }
        delete environment_;
        delete cluster_;
    }

    static void end_job_sessions(const test::Environment& environment) {
        for (const auto& entry : std::filesystem::directory_iterator(environment.root())) {
            const std::string name = entry.path().filename();
            if (name.starts_with("job.")) ::kill(std::atoi(name.c_str() + 4), SIGKILL);
        }
    }

    void SetUp() override {
        if (!cluster_->unavailable().empty()) GTEST_SKIP() << cluster_->unavailable();
    }

    /// Registers prod at the root, with its services and job sessions, and makes the root the cluster's disk.
    static void prepare_environment(const test::Environment& environment) {
        ASSERT_TRUE(cluster_->use_registry(environment.path("registry")));
        store("prod", "QRV", environment.root());
        store("prod\\SharedMemory", "UseSystemStartAddress", uint32_t{0});
        store("prod\\Environment", "QRV_USER", std::string(test::Environment::kUser));
        ASSERT_EQ(TarvSvcCmd(3, "prod", kSvcInstall), 0);
        ASSERT_EQ(TarvSvcCmd(4, "prod", kSvcInstall), 0);
        test::install_tools_table(environment);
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
        test::install_program(environment, "ottaad5206m000", kJobSession);
        test::install_program(environment, "ottaad5207m000", kStopSession);

        std::filesystem::create_directories(cluster_->machine_bin());
        std::filesystem::create_symlink(environment.path("bin/quenlar"), cluster_->machine_bin() + "/quenlar");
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
        ASSERT_TRUE(cluster_->run("crm_resource", {"--wait", "--timeout=60s"}, &said)) << said;
    }

    static test::ProgramResult sotrel(std::vector<std::string> arguments) {
        return environment_->run("sotrel", std::move(arguments));
    }

    static std::vector<cluster::Primitive> primitives() {
        std::string xml;
        cluster_->run("cibadmin", {"--query", "--scope", "resources"}, &xml);
        return cluster::read_primitives(xml).value_or(std::vector<cluster::Primitive>());
    }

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
    for (int time = 1; time <= 2; ++time) {
        const test::ProgramResult created = sotrel({"create", "prod"});
        EXPECT_EQ(created.status, 0) << created.errors << environment_->logs();
        EXPECT_EQ(created.output, kBanner);
        EXPECT_THAT(created.errors, HasSubstr("Installation of Tarv Environment prod on cluster succeeded!\n"));
    }
    const std::vector<cluster::Primitive> configured = primitives();
    ASSERT_EQ(configured.size(), 2u);
    EXPECT_EQ(configured[1].id, kResource);
    EXPECT_EQ(configured[1].group, "disk_group");
    EXPECT_EQ(configured[1].agent, "ocf:tarv:environment");
    EXPECT_EQ(configured[1].description, "Tarv Environment (prod)");
    EXPECT_EQ(configured[1].parameters.at("environment"), "prod");
    EXPECT_EQ(resource(kResource)->role, "Started");
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::running);
    EXPECT_EQ(state_of(kJobs), platform::ServiceState::running);
    EXPECT_EQ(GetQrvClusterEnabled("prod", 2), 1);
    EXPECT_EQ(GetNonQrvServicesClusterEnabled(2), 1);
    EXPECT_TRUE(std::filesystem::exists("/usr/lib/ocf/resource.d/tarv/environment"));
}

TEST_F(Sotrel, TheClusterStartsTheSharedMemoryServerAgainWhenItIsKilled) {
    const int32_t killed = platform::service_status(kMemory).process_id;
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    EXPECT_TRUE(test::eventually([&] {
        return state_of(kMemory) == platform::ServiceState::running &&
               platform::service_status(kMemory).process_id != killed;
    }));
    EXPECT_EQ(state_of(kMemory), platform::ServiceState::running) << cluster_->log();
    EXPECT_NE(platform::service_status(kMemory).process_id, killed);
}
}  // namespace
}  // namespace tarv
