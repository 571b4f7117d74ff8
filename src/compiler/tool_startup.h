#pragma once

#include <string>
#include <string_view>

#include "compiler/diagnostics.h"

// The steps of start-up that zuv and zuv_info share.

namespace tarv::compiler {

/// Starts logging, and lists the allocator's entry points when TARV_DISPLAY_ALLOC_SYMBOLS asks for that.
void start_logging(std::string_view program);

/// Reads the user's settings. The tools work for any account, so a user who is not known is no failure.
void start_user();

/// The options -qo and -qe, by their second letter. When the file cannot be written this says so and returns false.
bool redirect_output(char which, const std::string& path);

/// The data dictionary and, for as long as this lives, the shared memory.
class CompileServices {
public:
    /// Ends the compilation when the shared memory is wanted and not there. Without it, auditing is off.
    CompileServices(bool uses_shared_memory, Diagnostics& diagnostics);
    CompileServices(const CompileServices&) = delete;
    CompileServices& operator=(const CompileServices&) = delete;
    ~CompileServices();

private:
    bool uses_shared_memory_;
};

}  // namespace tarv::compiler
