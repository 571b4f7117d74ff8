// A refresh of the computer over 256 environments, each with its shared memory and its job daemon: the state of 513
// services and where their programs lie, beside asking the service library for just those, bare.
#include <benchmark/benchmark.h>

#include "console/computer_node.h"
#include "console/root_node.h"
#include "console/service_library.h"
#include "console/snap_in.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "programs/kandel/kandel.h"
#include "support/console/recording_host.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int kEnvironments = 256;

/// The environments, registered once for this process, and the service library that the nodes ask.
class Computer {
public:
    Computer() {
        log_start_tool("bench", kLogFile);
        const platform::Status stored =
            platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
                // Registers e000 to e255 in a single registry update. They all share one root
                // directory, so one set of program files serves them all.
                for (int index = 0; index < kEnvironments; ++index) {
                    registry.set(formatted("SOFTWARE\\Tarv\\e%03d", index), "QRV", environment_.root());
                }
                return platform::Status();
            });
        if (!stored) throw std::runtime_error("cannot write the registry");
        // The library's entries are pointed at the functions that the bare queries call directly,
        // so the two benchmarks differ by what the console adds around them.
        console::ServiceLibrary& library = console::service_library();
        library.service_path = TarvSvcPathGetEx2;
        library.installed_path = GetServiceBinPath;
        library.state = GetServiceState;
    }

private:
    test::Environment environment_;
};

Computer& computer() {
    // Kept for the whole process and never deleted, as the registered environments must stay valid
    // for both benchmarks.
    static Computer& instance = *new Computer;
    return instance;
}

void bare_queries(benchmark::State& state) {
    computer();
    char path[260];
    for (auto _ : state) {
        int found = 0;
        // Asks for one service's state, which is dropped, and for its program's path. The file is
        // looked for only when a path was given, and an empty environment name is passed on as
        // null.
        const auto ask = [&](int kind, const std::string& environment, const std::string& name) {
            int service_state = 0;
            (void)GetServiceState(name.c_str(), &service_state);
            if (TarvSvcPathGetEx2(kind, environment.empty() ? nullptr : environment.c_str(), path, sizeof path, nullptr,
                                  2) &&
                platform::file_exists(path)) {
                ++found;
            }
        };
        // One service for the computer and two for each environment make 1 + 2 * 256 = 513
        // queries.
        ask(1, {}, "TarvLogicService");
        for (int index = 0; index < kEnvironments; ++index) {
            const std::string environment = formatted("e%03d", index);
            ask(3, environment, "TarvSharedMemory " + environment);
            ask(4, environment, "TarvJobDaemon " + environment);
        }
        benchmark::DoNotOptimize(found);
        // At least 512 of the 513 programs must be found, so the one missing may be that of the
        // logic service.
        if (found < 2 * kEnvironments) state.SkipWithError("programs missing");
    }
}

void refresh(benchmark::State& state) {
    // Has to come before the snap-in is used, because it registers the environments and sets the
    // functions that the nodes call.
    computer();
    test::RecordingHost host;
    console::TarvManSnapIn snap_in;
    host.set_snap_in(&snap_in);
    (void)snap_in.initialize(host.console());
    console::ComputerNode& node = snap_in.root().computer();
    // The notification finds its node through this cookie, so the item is good only while the
    // snap-in's root keeps that node.
    const console::ItemRef item{node.cookie(), console::ItemType::scope};
    for (auto _ : state) {
        (void)snap_in.notify(&item, console::Notification::refresh, 0, 0);
        // A refresh has to replace the rows: if it added to them, the second pass would count
        // 1,026 instead of 513.
        if (node.rows().count() != 1 + 2 * kEnvironments) state.SkipWithError("rows missing");
    }
    host.close();
    (void)snap_in.destroy();
}

BENCHMARK(refresh)->Name("refresh/tarv")->Unit(benchmark::kMillisecond);
BENCHMARK(bare_queries)->Name("refresh/kandel")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv
