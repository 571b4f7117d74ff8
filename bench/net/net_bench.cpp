// HTTP downloads by the runtime beside curl's: one of 1 GiB, and 8 of 256 MiB at once (the runtime's in 8 of its
// processes, curl's with --parallel); and 100,000 round trips of 64 bytes to an echo peer by sock.* beside a bare C
// client. The runs alternate, and each time is the median of 5. The downloads write to /dev/null.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

// An odd number, so that the sorted times have one in the middle, at index 5 / 2 = 2.
constexpr int kRuns = 5;
constexpr int kParallel = 8;

// Fetches its first URL itself and activates "./one" for each further one, passing its own pid.
// With 8 URLs that makes 7 more processes. It then waits for one bucket from each, so its run ends
// only when all downloads have.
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

// The bucket goes out after a failed download as well; otherwise the parent would wait for it
// without end.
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

constexpr int kRoundTrips = 100'000;
// The runtime's program spells out its 64 itself, so the two must be changed together.
constexpr size_t kMessage = 64;

// The flush stands before the receive because a block still held back for sending would leave both
// ends waiting for each other.
constexpr std::string_view kRoundTripper = R"(
function main()
{
    long connection, i, n
    string block(64), back(64)
    block = "0123456789012345678901234567890123456789012345678901234567890123"
    connection = sock.connect("127.0.0.1", argv$(1), -1)
    for i = 1 to val(argv$(2))
        n = sock.send(connection, block, 64)
        n = sock.flush(connection)
        if sock.recv(connection, back, 64) <> 64 then
            message("failed at " & str$(i))
            break
        endif
    endfor
    n = sock.close(connection)
})";

/// An echo peer on a loopback port of its own, one thread for each connection, for as long as the process runs.
int start_echo_peer() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back into `address`. A
    // return of 0 means that the peer did not start.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // The threads are detached and outlive this call, so they capture their descriptors by value.
    // The socket listens already, so a client may connect as soon as the port is returned.
    std::thread([listener] {
        for (int connection; (connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            std::thread([connection] {
                // Sends a small echo at once instead of holding it until earlier data is
                // acknowledged.
                const int on = 1;
                ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                char buffer[4096];
                // Echoes whatever has arrived, without regard to message bounds, until the client
                // closes or a call fails.
                for (ssize_t count; (count = ::read(connection, buffer, sizeof buffer)) > 0;)
                    if (::write(connection, buffer, count) != count) break;
                ::close(connection);
            }).detach();
        }
    }).detach();
    return ntohs(address.sin_port);
}

/// The yardstick: the same round trips with the bare socket calls.
bool bare_round_trips(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // `done` carries the first failure through both loops and into the result.
    bool done = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    char block[kMessage] = {}, back[kMessage];
    for (int i = 0; done && i < kRoundTrips; ++i) {
        done = ::write(socket, block, kMessage) == static_cast<ssize_t>(kMessage);
        // TCP may deliver a message in parts, say 40 bytes and then 24, so the reads go on until
        // all 64 are back.
        for (size_t received = 0; done && received < kMessage;) {
            const ssize_t count = ::read(socket, back + received, kMessage - received);
            // A count of 0 means that the peer has closed, which is a failure here as much as an
            // error is.
            done = count > 0;
            received += done ? count : 0;
        }
    }
    ::close(socket);
    return done;
}

using Run = std::function<bool()>;

// A failed run gives -1, a value that no real time can have and that sorts before all of them.
double seconds_of(const Run& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Alternating runs; the median of each.
std::map<std::string, double> medians(const std::map<std::string, Run>& runs) {
    std::map<std::string, std::vector<double>> times;
    // One run of each side in every round, in the order of the map's keys, so a slow spell of the
    // machine falls on both.
    for (int i = 0; i < kRuns; ++i)
        for (const auto& [who, run] : runs) times[who].push_back(seconds_of(run));
    std::map<std::string, double> middle;
    for (auto& [who, values] : times) {
        std::sort(values.begin(), values.end());
        // One failed run is enough to make the result -1, since it stands first after sorting.
        middle[who] = values.front() < 0 ? -1 : values[kRuns / 2];
    }
    return middle;
}

std::map<std::string, double> measure() {
    // Static, so the lambdas below use it without capturing it. It is made before the peer and so
    // destroyed after it, which keeps the served directory there while the peer runs.
    static const Environment environment;
    install_program(environment, "download", kDownload);
    install_program(environment, "one", kOne);
    run_program({.program = "sh",
                 .arguments = {"-c", "head -c 1G /dev/urandom > " + environment.path("big") +
                                         " && head -c 256M /dev/urandom > " + environment.path("part")}});
    static Peer peer(system_python(), {peer_script("http_peer.py"), environment.root(), "/dev/null"});
    const std::string big = "http://" + peer.address() + "/files/big";
    // Eight times the same URL, 2 GiB in all from one file of 256 MiB.
    const std::vector<std::string> parts(kParallel, "http://" + peer.address() + "/files/part");
    auto runtime = [&](std::vector<std::string> urls) -> Run {
        urls.insert(urls.begin(), "./download");
        // `urls` is captured by value because the Run is called after the outer lambda has
        // returned.
        return [urls] {
            const ProgramResult result = run_runtime(environment, urls);
            // The program reports a failed transfer as text and goes on, so the exit status alone
            // would not show it.
            return result.status == 0 && result.output.find("failed") == std::string::npos;
        };
    };
    auto curl = [](std::vector<std::string> arguments) -> Run {
        return [arguments] { return run_program({.program = "curl", .arguments = arguments}).status == 0; };
    };
    std::map<std::string, double> results;
    // Fetching one byte measures what starting the runtime costs; report() puts it in the labels
    // of the downloads.
    results["start"] = medians({{"tarv", runtime({"http://" + peer.address() + "/bytes/1"})}})["tarv"];
    for (const auto& [who, seconds] :
         medians({{"tarv", runtime({big})}, {"curl", curl({"-s", "-o", "/dev/null", big})}}))
        results["download_1GiB/" + who] = seconds;
    std::vector<std::string> parallel = {"-s", "--parallel", "--parallel-max", std::to_string(kParallel)};
    // curl pairs each -o with one URL, so the option is repeated for every part.
    for (const std::string& part : parts) parallel.insert(parallel.end(), {"-o", "/dev/null", part});
    for (const auto& [who, seconds] : medians({{"tarv", runtime(parts)}, {"curl_parallel", curl(parallel)}}))
        results["8_downloads_of_256MiB/" + who] = seconds;
    // The files are needed until the last download has run, and not after it.
    std::filesystem::remove(environment.path("big"));
    std::filesystem::remove(environment.path("part"));
    return results;
}

std::map<std::string, double> measure_round_trips() {
    static const Environment environment;
    std::map<std::string, double> results;
    install_program(environment, "round_trips", kRoundTripper);
    const int echo = start_echo_peer();
    const Run sockets = [echo] {
        const ProgramResult result =
            run_runtime(environment, {"./round_trips", std::to_string(echo), std::to_string(kRoundTrips)});
        // A peer that did not start gives port 0 and counts as a failure.
        return echo != 0 && result.status == 0 && result.output.find("failed") == std::string::npos;
    };
    for (const auto& [who, seconds] :
         medians({{"tarv", sockets}, {"bare_c", [echo] { return bare_round_trips(echo); }}}))
        results["100000_round_trips_of_64_bytes/" + who] = seconds;
    return results;
}

/// Each group is measured when its first row is reported.
const std::map<std::string, double>& results(const std::string& name) {
    // Each group has a static of its own, so a filter that selects only the round trips does not
    // start the downloads.
    if (name.starts_with("100000_round_trips")) {
        static const std::map<std::string, double> measured = measure_round_trips();
        return measured;
    }
    static const std::map<std::string, double> measured = measure();
    return measured;
}

void report(benchmark::State& state, const std::string& name) {
    // The registered names must match the keys that the measuring functions build; at() throws on
    // any other.
    const double seconds = results(name).at(name);
    for (auto _ : state) {
        if (seconds < 0) state.SkipWithError("a download failed");
        // The runs are over by now, so the stored median is handed in as manual time. The -1 of a
        // failure is raised to 0.
        state.SetIterationTime(std::max(seconds, 0.0));
    }
    // Only the results of the downloads hold "start"; looking it up among the round trips would
    // throw. A start of 0.085 s is shown as 85 ms.
    if (name.ends_with("/tarv") && !name.starts_with("100000"))
        state.SetLabel(std::to_string(static_cast<int>(results(name).at("start") * 1000)) +
                       " ms of it start the runtime and fetch 1 byte");
}

// The initializer runs before main, so the cases are registered by the time the benchmarks are
// run.
const bool registered = [] {
    for (const char* name : {"download_1GiB/tarv", "download_1GiB/curl", "8_downloads_of_256MiB/tarv",
                             "8_downloads_of_256MiB/curl_parallel", "100000_round_trips_of_64_bytes/tarv",
                             "100000_round_trips_of_64_bytes/bare_c"}) {
        // One iteration is enough because report() would give the same stored median again.
        benchmark::RegisterBenchmark(name, [name = std::string(name)](benchmark::State& state) { report(state, name); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace tarv::test
