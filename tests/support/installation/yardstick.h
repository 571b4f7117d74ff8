#pragma once

// What the benchmarks of the administration programs measure them against.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/environment.h"
#include "support/installation/front_end.h"
#include "support/programs.h"

namespace tarv::test {

/// An installation file whose local option set holds `parameters` configuration parameters named after `prefix`,
/// with nothing queued, for an environment at `root`.
std::string installation_file_of_parameters(const std::string& root, const std::string& prefix, int parameters);

/// Runs each script by psql, one logon each, on the connection that `address` names, with `password` if any. The
/// errors of the first that fails, or nothing.
std::optional<std::string> run_psql_scripts(const std::string& address, const std::vector<std::string>& scripts,
                                            const std::string& password = "");

/// One benchmark's rounds of `program -C` over a file of 10,000 parameters with nothing queued, or, unless `ours`,
/// of xmllint --format over it. The file is written anew before each round, outside the time measured.
template <class State>
void measure_empty_queue(State& state, const Environment& environment, const std::string& program,
                         const std::string& prefix, bool ours) {
    const std::string file = environment.path("large.xml");
    const std::string text = installation_file_of_parameters(environment.path(""), prefix, 10'000);
    for (auto _ : state) {
        state.PauseTiming();
        (void)platform::replace_file(file, text, 0600);
        state.ResumeTiming();
        const ProgramResult result =
            ours ? environment.run(program, {"-C", file})
                 : run_program({.program = "xmllint", .arguments = {"--format", file, "-o", file + ".out"}});
        if (result.status != 0) state.SkipWithError((result.output + result.errors).c_str());
    }
}

/// One round of a whole installation: the file that `prepare` fills in, carried out by -C, then removed by an
/// uninstall. Only the two runs are measured; `clean_up` takes away what a removal leaves for the next round.
template <class State>
void measure_installation(State& state, const InstallationFrontEnd& front, const std::function<void()>& prepare,
                          const std::function<void()>& clean_up) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    ProgramResult result = front.run({"-C", front.file()});
    state.PauseTiming();
    front.queue({"DBADM_DATABASE_UNINSTALL"});
    state.ResumeTiming();
    if (result.status == 0) result = front.run({"-C", front.file()});
    state.PauseTiming();
    clean_up();
    state.ResumeTiming();
    if (result.status != 0) state.SkipWithError(result.output.c_str());
}

}  // namespace tarv::test
