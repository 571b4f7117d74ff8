#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {

/// The store mode: ISO-8859-1, or Unicode with four bytes to a character.
enum class Store { kClassic, kUnicode };

/// A throw-away environment with its own root, registry, user file and locale, whose programs are those of the
/// build tree. Making one points this process and its children at it, so make it before anything reads $QRV, and
/// makes this process forget what it had read from another.
///
/// A guard process outlives this one: should the process end without dropping the environment (a signal, an abort,
/// a SIGKILL), the guard stops the environment's database server and removes its root.
class Environment : public TemporaryDirectory {
public:
    static constexpr const char* kUser = "tarv";

    explicit Environment(Store store = Store::kClassic);
    /// Stops its database server, if one was started, and points this process back at what it was before: its
    /// variables and its working directory.
    ~Environment();

    /// Points this process at it again, after another was made, and forgets what was read from the other.
    void enter() const;

    /// Runs one of the environment's programs, in its root.
    ProgramResult run(std::string_view program, std::vector<std::string> arguments = {},
                      std::string_view input = {}) const;

    /// Records the version of the development tools, as `scripts/env create --tools` does, for the programs that it
    /// runs and for a process that has not yet asked for the version.
    void use_tools(std::string_view version) const;

    /// The contents of all its log files.
    std::string logs() const;

    /// Puts a program of the test's own into the environment's bin, as `text` with the owner's execute right, or
    /// takes the program away when `text` is empty. The bin is the build's own until then: it becomes a folder of
    /// links to the build's programs first, so that the build's program stays as it is.
    void replace_program(std::string_view name, std::string_view text = {}) const;
    /// Makes bin/ or shlib/ a folder of the environment's own, of links to what the build made, so that a test may
    /// add a file there without writing into the build, which every test shares.
    void own_folder(std::string_view folder) const;

    /// The guard's process id.
    int guard() const { return guard_; }

private:
    std::vector<std::string> callers_variables_;  // NAME=VALUE, all of them, put back when it is dropped
    std::string callers_directory_;
    int guard_ = -1;
    int to_guard_ = -1;  // its other end closes when this process ends, however it ends
};

}  // namespace tarv::test
