// Requests through the bridge process, against the same work without it: Vertex tax requests beside the same calls
// on the stand-in in this process, and Taxware address lookups beside an echo of the same messages between two
// processes plus the lookups in this process.

#include <benchmark/benchmark.h>

#include "ipc/mailslot.h"
#include "support/programs.h"
#include "support/tax/vertex_fixture.h"
#include "tax/taxware.h"
#include "tax/vertex.h"

namespace tarv {
namespace {

constexpr int kRequests = 10000;

/// The test's set-up of the stand-ins' data and of the bridge, outside a test.
class World : public test::VertexBridgeTest {
public:
    void TestBody() override {}
    using VertexBridgeTest::input_name;
    using VertexBridgeTest::install_taxware;
    using VertexBridgeTest::install_vertex;
    using VertexBridgeTest::output_key;
    using VertexBridgeTest::output_name;
    using VertexBridgeTest::replies;
    using VertexBridgeTest::reply;
    using VertexBridgeTest::send;
    using VertexBridgeTest::start;

    /// Sets the process's own variables as the bridge gets them, for a back end in this process.
    void export_variables() const {
        for (const std::string& variable : variables) {
            const size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
    }

    /// Sends a request and its data, and takes the `answers` that come back.
    void ask(const std::string& request, const std::string& data, int answers) {
        send(request);
        send(data);
        for (int i = 0; i < answers; ++i) benchmark::DoNotOptimize(reply());
    }
};

const std::string kAddress = "9~2~1~1~0~Addison~TX~75001~";

void vertex_through_bridge(benchmark::State& state) {
    World world;
    world.install_vertex();
    world.start({"1", "2"});
    world.reply();
    const std::string data = test::vertex_tax({});
    for (auto _ : state) world.ask("8~1~1~2~1~", data, 3);
    world.send("2~0~1~2~0~");
}

void vertex_in_process(benchmark::State& state) {
    World world;
    world.install_vertex();
    world.export_variables();
    const tax::LogSetting setting = tax::LogSetting::from_environment();
    tax::VertexBackEnd back_end(setting);
    if (back_end.initialise() != tax::kReady) state.SkipWithError("the Vertex stand-ins do not open");
    const std::string data = test::vertex_tax({});
    const tax::Send keep = [](std::string_view text) {
        benchmark::DoNotOptimize(text.data());
        return true;
    };
    for (auto _ : state) benchmark::DoNotOptimize(back_end.tax_calculation(data, keep));
    back_end.close();
}

void taxware_through_bridge(benchmark::State& state) {
    World world;
    world.install_taxware();
    world.start({"1", "1"});
    world.reply();
    for (auto _ : state) world.ask("8~2~1~1~1~", kAddress, 5);
    world.send("2~0~1~1~0~");
}

/// The same messages over the same queues, echoed by another process, and the lookups in this one.
void taxware_echo_and_lookups(benchmark::State& state) {
    World world;
    world.install_taxware();
    const tax::LogSetting setting = tax::LogSetting::from_environment();
    tax::TaxwareBackEnd back_end(setting);
    if (back_end.initialise() != tax::kReady) state.SkipWithError("the Taxware stand-ins do not open");
    const tax::Send keep = [](std::string_view text) {
        benchmark::DoNotOptimize(text.data());
        return true;
    };
    world.output_key = MSltOpen(1, world.output_name, true);
    const int32_t answers = world.output_key;
    const test::ForkedProcess echo([&] {
        const int32_t requests = MSltOpen(1, world.input_name, true);
        const std::string acknowledgement = "10~0~1~1~0~~", header = "6~2~1~1~3~29~",
                          row = "7~2~1~1~1~Addison                   ~TX~75001~03~113~Dallas                    ~1~";
        std::string text;
        while (MSltRecv(requests, kAnyMessageType, -1, text) != -1) {
            if (text.starts_with("2~")) return 0;
            if (!text.starts_with("9~")) continue;
            for (const std::string* answer : {&acknowledgement, &header, &row, &row, &row})
                MSltSend(answers, 1, *answer);
        }
        return 1;
    });
    test::eventually([&] { return MSltOpen(1, world.input_name, false) != -1; });
    for (auto _ : state) {
        world.ask("8~2~1~1~1~", kAddress, 5);
        benchmark::DoNotOptimize(back_end.address_lookup(kAddress, keep));
    }
    world.send("2~0~1~1~0~");
}

BENCHMARK(vertex_through_bridge)->Name("vertex_tax/tarv")->Iterations(kRequests)->UseRealTime();
BENCHMARK(vertex_in_process)->Name("vertex_tax/in_process")->Iterations(kRequests)->UseRealTime();
BENCHMARK(taxware_through_bridge)->Name("taxware_lookup/tarv")->Iterations(kRequests)->UseRealTime();
BENCHMARK(taxware_echo_and_lookups)->Name("taxware_lookup/echo_and_lookups")->Iterations(kRequests)->UseRealTime();

}  // namespace
}  // namespace tarv
