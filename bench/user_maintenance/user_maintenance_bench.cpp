// haskel -b over 1,000 password checks, beside 1,000 password logons of libpq from a loop in this process; and kesmor
// -b over 1,000 new users, beside the same logons and statements through libpq.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "env/users/password.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"

namespace tarv {
namespace {

// The lines of one batch file, and the logons or new users of one iteration on the libpq side.
constexpr int kChecks = 1'000;
constexpr const char* kPassword = "Sesame1";

/// An environment with the account clerk in the group tarv, whose database its owner has made.
const test::Environment& environment() {
    static const test::Environment environment;
    // Runs once, at the first call. Only the status of the second command decides; there is no
    // benchmark state here to report a failure to, so the process aborts.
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

// One haskel process works through all the lines, while the libpq side opens and closes a
// connection for each check.
void check_passwords(benchmark::State& state, bool ours) {
    const test::Environment& place = environment();
    std::string lines;
    // Encrypted once, before the timing. The batch lines carry this form, while libpq is given the
    // plain password.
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
            // A failed connection also has to be released, so the status is read first and the
            // link finished in either case.
            PQfinish(link);
            if (!good) {
                state.SkipWithError("a logon failed");
                break;
            }
        }
    }
}

/// Oracle's environment, with its DBA system and the group shop.
const test::Environment& oracle_environment() {
    static const test::Environment environment;
    // The account system must exist before kesmor runs, since the command logs on with it to make
    // the group.
    static const bool ready = [] {
        const test::DirectConnection direct;
        direct.make_account("system", "Manager1", "SUPERUSER");
        return environment.run("kesmor", {"-A", "shop", "-P", "GroupPw1", "-c", "system", "-i", "Manager1"}).status ==
               0;
    }();
    if (!ready) std::abort();
    return environment;
}

void add_users(benchmark::State& state, bool ours) {
    const test::Environment& place = oracle_environment();
    const test::DirectConnection direct("oracle");
    const std::string password = user_pwd_encrypt(kPassword, kCryptS2).text;
    const std::string administrator = user_pwd_encrypt("Manager1", kCryptS2).text;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Nothing here removes the users, so each side and round needs names of its own: the
        // second kesmor round makes k2u0 to k2u999, the libpq one p2u0 to p2u999. The u keeps the
        // round apart from the number.
        const std::string prefix = (ours ? "k" : "p") + std::to_string(round) + "u";
        if (ours) {
            // Writing the batch file is preparation and is kept out of the measured time.
            state.PauseTiming();
            std::string lines;
            for (int i = 0; i < kChecks; ++i) {
                const std::string user = prefix + std::to_string(i);
                lines +=
                    "-a " + user + " -m " + user + " -p " + password + " -G shop -c system -i " + administrator + "\n";
            }
            place.write("users", lines);
            state.ResumeTiming();
            const test::ProgramResult result = place.run("kesmor", {"-b", place.path("users")});
            if (result.status != 0) state.SkipWithError(result.output.substr(0, 200).c_str());
            continue;
        }
        const std::string base = "host=" + place.path("db/socket") + " dbname=oracle";
        for (int i = 0; i < kChecks; ++i) {
            const std::string user = prefix + std::to_string(i);
            // The role is created only further down, so this logon cannot succeed; it is made for
            // its cost and its outcome is not looked at.
            PGconn* attempt = PQconnectdb((base + " user=" + user + " password=" + kPassword).c_str());
            PQfinish(attempt);
            // The verifier is computed on this side, so the statement below carries it in place of
            // the plain password. The string belongs to libpq and is released with PQfreemem,
            // after the statement that reads it.
            char* verifier = PQencryptPasswordConn(direct.link(), kPassword, user.c_str(), "scram-sha-256");
            // The grant needs the role r_shop to exist already; this function does not create it.
            direct.execute("CREATE ROLE " + user + " LOGIN PASSWORD '" + verifier + "'; CREATE SCHEMA " + user +
                           " AUTHORIZATION " + user + "; GRANT r_shop TO " + user);
            PQfreemem(verifier);
        }
    }
}

BENCHMARK_CAPTURE(check_passwords, haskel, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(check_passwords, libpq, false)->Unit(benchmark::kMillisecond)->Iterations(3);
// Two iterations of 1,000 users each, so either case leaves 2,000 users behind.
BENCHMARK_CAPTURE(add_users, kesmor, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(add_users, libpq, false)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tarv
