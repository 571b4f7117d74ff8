// HTTP downloads by the runtime beside curl's: one of 1 GiB, and 8 of 256 MiB at once (the runtime's in 8 of its
// processes, curl's with --parallel). The runs alternate, and each time is the median of 5. Both write to /dev/null.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

constexpr int kRuns = 5;
constexpr int kParallel = 8;

constexpr std::string_view kDownload = R"(
function main()
{
    long i, rc, fp, sender
    for i = 2 to argc() - 1
        rc = activate("./one", argv$(i), str$(pid))
    endfor
    fp = seq.open("/dev/null", "w")
    rc = curl.setopt.string("url", argv$(1))
    rc = curl.setopt.vekid.param(2, fp)
    rc = curl.perform()
    if rc <> 0 then
        message("failed " & str$(rc))
    endif
    for i = 2 to argc() - 1
        receive.bucket$(sender)
    endfor
})";

constexpr std::string_view kOne = R"(
function main()
{
    long rc, fp
    fp = seq.open("/dev/null", "w")
    rc = curl.setopt.string("url", argv$(1))
    rc = curl.setopt.vekid.param(2, fp)
    rc = curl.perform()
    if rc <> 0 then
        message("failed " & str$(rc))
    endif
    send.bucket(lval(argv$(2)), "done")
})";

using Run = std::function<bool()>;

double seconds_of(const Run& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Alternating runs; the median of each.
std::map<std::string, double> medians(const std::map<std::string, Run>& runs) {
    std::map<std::string, std::vector<double>> times;
    for (int i = 0; i < kRuns; ++i)
        for (const auto& [who, run] : runs) times[who].push_back(seconds_of(run));
    std::map<std::string, double> middle;
    for (auto& [who, values] : times) {
        std::sort(values.begin(), values.end());
        middle[who] = values.front() < 0 ? -1 : values[kRuns / 2];
    }
    return middle;
}

std::map<std::string, double> measure() {
    static const Environment environment;
    install_program(environment, "download", kDownload);
    install_program(environment, "one", kOne);
    run_program({.program = "sh",
                 .arguments = {"-c", "head -c 1G /dev/urandom > " + environment.path("big") +
                                         " && head -c 256M /dev/urandom > " + environment.path("part")}});
    static Peer peer(system_python(), {peer_script("http_peer.py"), environment.root(), "/dev/null"});
    const std::string big = "http://" + peer.address() + "/files/big";
    const std::vector<std::string> parts(kParallel, "http://" + peer.address() + "/files/part");
    auto runtime = [&](std::vector<std::string> urls) -> Run {
        urls.insert(urls.begin(), "./download");
        return [urls] {
            const ProgramResult result = run_runtime(environment, urls);
            return result.status == 0 && result.output.find("failed") == std::string::npos;
        };
    };
    auto curl = [](std::vector<std::string> arguments) -> Run {
        return [arguments] { return run_program({.program = "curl", .arguments = arguments}).status == 0; };
    };
    std::map<std::string, double> results;
    results["start"] = medians({{"tarv", runtime({"http://" + peer.address() + "/bytes/1"})}})["tarv"];
    for (const auto& [who, seconds] :
         medians({{"tarv", runtime({big})}, {"curl", curl({"-s", "-o", "/dev/null", big})}}))
        results["download_1GiB/" + who] = seconds;
    std::vector<std::string> parallel = {"-s", "--parallel", "--parallel-max", std::to_string(kParallel)};
    for (const std::string& part : parts) parallel.insert(parallel.end(), {"-o", "/dev/null", part});
    for (const auto& [who, seconds] : medians({{"tarv", runtime(parts)}, {"curl_parallel", curl(parallel)}}))
        results["8_downloads_of_256MiB/" + who] = seconds;
    std::filesystem::remove(environment.path("big"));
    std::filesystem::remove(environment.path("part"));
    return results;
}

const std::map<std::string, double>& results() {
    static const std::map<std::string, double> measured = measure();
    return measured;
}

void report(benchmark::State& state, const std::string& name) {
    const double seconds = results().at(name);
    for (auto _ : state) {
        if (seconds < 0) state.SkipWithError("a download failed");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
    if (name.ends_with("/tarv"))
        state.SetLabel(std::to_string(static_cast<int>(results().at("start") * 1000)) +
                       " ms of it start the runtime and fetch 1 byte");
}

const bool registered = [] {
    for (const char* name : {"download_1GiB/tarv", "download_1GiB/curl", "8_downloads_of_256MiB/tarv",
                             "8_downloads_of_256MiB/curl_parallel"}) {
        benchmark::RegisterBenchmark(name, [name = std::string(name)](benchmark::State& state) { report(state, name); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace tarv::test
