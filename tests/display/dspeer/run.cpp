/*
 * Runs the dspeer program as a separate process in the environment's root; script text is first
 * written to a file, whose path is the only argument.
 */
#include "display/dspeer/run.h"

#include "support/paths.h"

namespace tarv::test {

ProgramResult run_dspeer(const Environment& environment, std::string_view script) {
    return run_dspeer_file(environment, environment.write("tmp/dspeer.script", script));
}

ProgramResult run_dspeer_file(const Environment& environment, const std::string& path) {
    return run_program({.program = build_path("test/dspeer"), .arguments = {path}, .directory = environment.root()});
}

}  // namespace tarv::test
