// Putting an environment on a cluster of one node and bringing it on-line: sotrel, against the same changes made by
// hand through the cluster's tools, a creation of the primitive in its group and a wait for the cluster. Both start
// the same agent, which starts the environment's shared memory server. Only root can start the cluster.

#include <benchmark/benchmark.h>

#include <optional>

#include "platform/registry.h"
#include "programs/kandel/kandel.h"
#include "support/environment.h"
#include "support/pacemaker_cluster.h"
#include "util/strings.h"

namespace tarv {
namespace {

// The group has the same id as the one that World creates around the disk, so modifying the
// resources with this text puts the primitive into that group.
constexpr const char* kResource =
    R"(<group id="disk_group"><primitive id="TarvEnvironment_prod" class="ocf" provider="tarv" type="environment">)"
    R"(<instance_attributes id="p-attributes"><nvpair id="p-environment" name="environment" value="prod"/>)"
    R"(</instance_attributes><operations><op id="p-monitor" name="monitor" interval="5s" timeout="20s"/></operations>)"
    R"(</primitive></group>)";

// The setup stops at the first step that fails and leaves `up` false, which both benchmarks test
// before they touch the cluster.
struct World {
    World() {
        if (!cluster.unavailable().empty()) return;
        environment.emplace();
        cluster.use_registry(environment->path("registry"));
        (void)platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
            registry.set("SOFTWARE\\Tarv\\prod", "QRV", environment->root());
            registry.set("SOFTWARE\\Tarv\\prod\\SharedMemory", "UseSystemStartAddress", uint32_t{0});
            return platform::Status();
        });
        if (TarvSvcCmd(3, "prod", kSvcInstall) != 0) return;
        // The root directory serves as both device and mount point, so a bind mount of it onto
        // itself stands for the environment's disk and no real one is needed.
        const std::string disk = formatted(
            R"(<group id="disk_group"><primitive id="disk" class="ocf" provider="heartbeat" type="Filesystem">)"
            R"(<instance_attributes id="disk-attributes"><nvpair id="disk-device" name="device" value="%1$s"/>)"
            R"(<nvpair id="disk-directory" name="directory" value="%1$s"/><nvpair id="disk-type" name="fstype" )"
            R"(value="none"/><nvpair id="disk-options" name="options" value="bind"/></instance_attributes>)"
            R"(</primitive></group>)",
            environment->root().c_str());
        // `up` becomes true only when the group was accepted and the cluster has also come to rest
        // with it.
        up = cluster.run("cibadmin", {"--create", "--scope", "resources", "--xml-text", disk}) && settle();
    }
    ~World() {
        // In maintenance mode Pacemaker leaves its resources alone, so it does not start the
        // shared memory server again once the next call stops it.
        if (up)
            cluster.run("crm_attribute", {"--type", "crm_config", "--name", "maintenance-mode", "--update", "true"});
        StopServiceByNameEx("TarvSharedMemory prod", 1);
    }

    // Blocks until the cluster has no actions left to carry out, and gives false if that takes
    // longer than two minutes.
    bool settle() const { return cluster.run("crm_resource", {"--wait", "--timeout=120s"}); }

    test::PacemakerCluster cluster;
    std::optional<test::Environment> environment;
    bool up = false;
};

}  // namespace

// Held in an optional so that main can destroy it at a chosen moment, which a plain static object
// would not allow.
std::optional<World>& made_world() {
    static std::optional<World> made;
    return made;
}

namespace {

// Built by the first benchmark that runs, before its timed loop, so a run that selects neither
// benchmark leaves the cluster untouched.
World& world() {
    if (!made_world()) made_world().emplace();
    return *made_world();
}

void through_sotrel(benchmark::State& state) {
    World& made = world();
    if (!made.up) return state.SkipWithError(("no cluster: " + made.cluster.unavailable()).c_str());
    for (auto _ : state) {
        if (made.environment->run("sotrel", {"create", "prod"}).status != 0)
            return state.SkipWithError("create failed");
        // The removal is not timed. It takes the environment off the cluster again, so that the
        // next create has the same work to do.
        state.PauseTiming();
        made.environment->run("sotrel", {"remove", "prod"});
        state.ResumeTiming();
    }
}

void by_hand(benchmark::State& state) {
    World& made = world();
    if (!made.up) return state.SkipWithError(("no cluster: " + made.cluster.unavailable()).c_str());
    for (auto _ : state) {
        // The wait belongs to the measured time: cibadmin returns once the configuration is
        // changed, before the resource has been started.
        if (!made.cluster.run("cibadmin", {"--modify", "--scope", "resources", "--xml-text", kResource}) ||
            !made.settle()) {
            return state.SkipWithError("the changes failed");
        }
        state.PauseTiming();
        // The primitive is stopped, and the stop waited for, before its definition is deleted;
        // otherwise the cluster would be left with a running resource that its configuration no
        // longer describes.
        made.cluster.run("crm_resource", {"--resource", "TarvEnvironment_prod", "--meta", "--set-parameter",
                                          "target-role", "--parameter-value", "Stopped"});
        made.settle();
        made.cluster.run("cibadmin", {"--delete", "--xml-text", R"(<primitive id="TarvEnvironment_prod"/>)"});
        made.settle();
        state.ResumeTiming();
    }
}

constexpr int kIterations = 10;
// Wall time is what counts here, since most of the work happens in the cluster's processes and not
// in this one.
BENCHMARK(through_sotrel)
    ->Name("create_and_online/tarv")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);
BENCHMARK(by_hand)
    ->Name("create_and_online/by_hand")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);

}  // namespace
}  // namespace tarv

// The cluster and the environment go before the process ends, while what they need of it is still there.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Does nothing if no benchmark made the world.
    tarv::made_world().reset();
    benchmark::Shutdown();
    return 0;
}
