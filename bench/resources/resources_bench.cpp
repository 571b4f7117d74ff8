// Loading a resource file of many lines that each name a resource of their own, beside reading the same lines into
// a hash table. The time of both grows with the number of lines.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unordered_map>

#include "env/log/log.h"
#include "env/settings/resource_registry.h"
#include "env/settings/resources.h"
#include "support/environment.h"

namespace tarv {
namespace {

struct NamedEnvironment {
    NamedEnvironment() { log_set_progname("/bin/Vekta6.2", kLogFile); }
    test::Environment environment;
};

const test::Environment& environment() {
    static const NamedEnvironment made;
    return made.environment;
}

std::string file_of(int64_t lines) {
    const std::string name = "lines" + std::to_string(lines);
    std::string text;
    for (int64_t line = 0; line < lines; ++line)
        text += "setting_" + std::to_string(line) + ": value " + std::to_string(line) + '\n';
    environment().write(name, text);
    return name;
}

/// The registry as a process begins, before it registers a table or loads a file.
void forget_resources(ResourceRegistry& registry) {
    registry.tables.clear();
    registry.tables_changed();
    registry.undefined.clear();
    registry.undefined_by_name.clear();
    registry.allows_undefined = false;
    registry.defaults_loaded = false;
}

void by_tarv(benchmark::State& state) {
    const std::string name = file_of(state.range(0));
    for (auto _ : state) {
        forget_resources(resource_registry());
        if (ldres_load_allow_undefined(name) != state.range(0)) state.SkipWithError("not every line was loaded");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void by_getline(benchmark::State& state) {
    const std::string path = environment().path(file_of(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> values;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            const size_t colon = line.find(':');
            values[line.substr(0, colon)] = line.substr(colon + 2);
        }
        benchmark::DoNotOptimize(values.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(by_tarv)
    ->Name("load_lines/tarv")
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(by_getline)
    ->Name("load_lines/getline_map")
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv
