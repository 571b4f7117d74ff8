#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "env/settings/registry.h"

// The variables that the registry prescribes for the processes of an environment.

namespace tarv {

/// NAME=VALUE texts, sorted by name in the order of al_env_block_cmp_name: what a child process starts with.
using EnvironmentBlock = std::vector<std::string>;

using VariableGetter = std::function<std::optional<std::string>(std::string_view name)>;
using VariableSetter = std::function<bool(std::string_view name, std::string_view value)>;

/// Replaces each %NAME% that `get` knows.
std::string reg_expand_percent_vars(std::string_view text, const VariableGetter& get);

/// A value as text: expanded like that, a number in decimal, the first text of a list.
std::string reg_data_text(const platform::RegistryData& data, const VariableGetter& get);

/// kFailed: there was no room for the values, or a value's text did not fit the room that the longest value, 520
/// bytes and this process's PATH (or the longer one that `get` knows) give it once expanded.
enum class BuildResult { kDone = 0, kSetFailed = 1, kNoKey = 2, kFailed = 3 };

/// Hands the variables of environment `env` to `set`, after QRV_NAME and QRV when `with_identity`. The registry's
/// PATH goes in front of the one that `get` knows.
BuildResult reg_build_environment(bool with_identity, std::string_view env, std::string_view qrv,
                                  const VariableSetter& set, const VariableGetter& get, int flags = kRegView64);

/// Compares the name of `entry` (up to its first '=', or all of it) with `name` as a block orders names: on their
/// first 63 characters, ASCII letters without case. Below, equal to or above 0.
int al_env_block_cmp_name(std::string_view entry, std::string_view name);

/// This process's variables, sorted. Names that compare equal are all kept, in the order of their texts.
EnvironmentBlock al_env_block_own();
/// Overlays `block` with the variables of environment `env`: an entry of an existing name is replaced. False when the
/// build failed (kFailed); `block` then holds what was set before.
bool al_env_block_extend(EnvironmentBlock& block, std::string_view env, std::string_view qrv, int flags = kRegView64);
/// This process's variables, overlaid with those of environment `env`; nothing when the build failed.
std::optional<EnvironmentBlock> al_env_block_copy(std::string_view env, std::string_view qrv, int flags = kRegView64);
/// Puts NAME=VALUE in its sorted place, in that of the first entry whose name compares equal.
void al_env_block_set(EnvironmentBlock& block, std::string_view name, std::string_view value);
/// The value of the first entry whose name compares equal to `name`.
std::optional<std::string> al_env_block_get(const EnvironmentBlock& block, std::string_view name);

/// The value of `name` in al_env_block_copy's block, without copying this process's variables: a program's start asks
/// for one. Nothing where that block is not made.
std::optional<std::string> al_env_block_value(std::string_view env, std::string_view qrv, std::string_view name,
                                              int flags = kRegView64);

}  // namespace tarv
