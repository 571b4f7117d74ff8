// haskel -b over 1,000 password checks, beside 1,000 password logons of libpq from a loop in this process.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "env/users/password.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"

namespace tarv {
namespace {

constexpr int kChecks = 1'000;
constexpr const char* kPassword = "Sesame1";

/// An environment with the account clerk in the group tarv, whose database its owner has made.
const test::Environment& environment() {
    static const test::Environment environment;
    static const bool ready = [] {
        const test::DirectConnection direct;
        environment.run("haskel", {"-h", "-m", "tarv", "-p", "x", "-G", "tarv"});
        return environment
                   .run("haskel",
                        {"-a", "clerk", "-m", "clerk", "-p", kPassword, "-G", "tarv", "-c", "tarv", "-i", "x"})
                   .status == 0;
    }();
    if (!ready) std::abort();
    return environment;
}

void check_passwords(benchmark::State& state, bool ours) {
    const test::Environment& place = environment();
    std::string lines;
    const std::string password = user_pwd_encrypt(kPassword, kCryptS2).text;
    for (int i = 0; i < kChecks; ++i) lines += "-h -m clerk -p " + password + " -G tarv\n";
    place.write("checks", lines);
    const std::string address = "host=" + place.path("db/socket") + " dbname=postgres user=clerk password=" + kPassword;
    for (auto _ : state) {
        if (ours) {
            const test::ProgramResult result = place.run("haskel", {"-b", place.path("checks")});
            if (result.status != 0) state.SkipWithError(result.output.substr(0, 200).c_str());
            continue;
        }
        for (int i = 0; i < kChecks; ++i) {
            PGconn* link = PQconnectdb(address.c_str());
            const bool good = PQstatus(link) == CONNECTION_OK;
            PQfinish(link);
            if (!good) {
                state.SkipWithError("a logon failed");
                break;
            }
        }
    }
}

BENCHMARK_CAPTURE(check_passwords, haskel, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(check_passwords, libpq, false)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarv
