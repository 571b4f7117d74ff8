#pragma once

#include <span>

namespace tarv::compiler {

enum class CompilerBuild { kProduction, kTracing };

/// All of zuv and of zuv_pre. Returns the exit status.
int zuv_main(std::span<char* const> arguments, CompilerBuild build);

}  // namespace tarv::compiler
