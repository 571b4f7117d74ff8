// The sort program over a million random lines, whole and by the keys of a report, beside GNU sort: in the C locale
// on one thread, and as it runs by default.
#include <benchmark/benchmark.h>

#include <random>

#include "support/environment.h"

namespace tarv {
namespace {

constexpr size_t kLines = 1'000'000;

// Both files are made once from a fixed seed, so every contestant sorts the same lines in every
// run.
struct Inputs {
    test::Environment environment;
    Inputs() {
        std::mt19937 random(1);
        std::string whole, report;
        for (size_t i = 0; i < kLines; ++i) {
            // Lengths run from 0 to 40, so some lines are empty.
            const size_t length = random() % 41;
            // The characters run from 0x20 to 0x7e, so a line feed never falls inside a line.
            for (size_t j = 0; j < length; ++j) whole += static_cast<char>(0x20 + random() % 95);
            whole += '\n';
            // A line is number|letters|number|text. The letters take only 6 * 6 * 6 = 216 values,
            // about 4,600 lines for each, so the later keys have to decide often.
            report += std::to_string(random() % 2000) + "|";
            for (int j = 0; j < 3; ++j) report += static_cast<char>('a' + random() % 6);
            report += "|" + std::to_string(random() % 100000) + "|";
            // This text can contain the separator, which does no harm as the sort keys are fields
            // one to three.
            for (int j = 0; j < 8; ++j) report += static_cast<char>(0x20 + random() % 95);
            report += '\n';
        }
        environment.write("whole", whole);
        environment.write("report", report);
    }
};

const Inputs& inputs() {
    static const Inputs made;
    return made;
}

enum Who { kTarv, kGnuC, kGnuDefault };

// The inputs are made before the loop; a round times the whole process, from its start to the
// written output.
void sort(benchmark::State& state, Who who, bool keys) {
    const test::Environment& environment = inputs().environment;
    const std::string input = environment.path(keys ? "report" : "whole");
    const std::string output = environment.path("sorted");
    for (auto _ : state) {
        test::ProgramResult result{};
        if (who == kTarv) {
            std::vector<std::string> arguments = {input, "-o", output};
            // The old key form counts fields from zero and stops before the second number: "+1r
            // -2" is the second field reversed, the same as "-k2,2r" below. Both lists must name
            // the same keys in the same order.
            if (keys) arguments.insert(arguments.begin(), {"-t|", "+1r", "-2", "+0n", "-1", "+2n", "-3"});
            result = environment.run("sort", arguments);
        } else {
            std::vector<std::string> arguments = {input, "-o", output};
            if (keys) arguments.insert(arguments.begin(), {"-t|", "-k2,2r", "-k1,1n", "-k3,3n"});
            // Only the C variant is held to one thread and to comparing bytes; the default one
            // takes the locale and the threads it finds.
            if (who == kGnuC) arguments.insert(arguments.begin(), "--parallel=1");
            std::vector<std::string> variables;
            if (who == kGnuC) variables.push_back("LC_ALL=C");
            result = test::run_program({.program = "/usr/bin/sort", .arguments = arguments, .variables = variables});
        }
        if (result.status != 0) state.SkipWithError(result.errors.c_str());
    }
}

// This and `keys` exist so that the benchmark names tell which input is sorted.
void whole(benchmark::State& state, Who who) {
    sort(state, who, false);
}

void keys(benchmark::State& state, Who who) {
    sort(state, who, true);
}

BENCHMARK_CAPTURE(whole, tarv, kTarv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(whole, gnu_c, kGnuC)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(whole, gnu_default, kGnuDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(keys, tarv, kTarv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(keys, gnu_c, kGnuC)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(keys, gnu_default, kGnuDefault)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarv
