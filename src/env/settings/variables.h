#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// The process's variable; in the stand-alone modes, the registry's value for the current environment comes first.
std::optional<std::string> al_getenv(std::string_view name);
/// With `force`, the registry comes first in every mode.
std::optional<std::string> al_getenv_ex(std::string_view name, bool force);
/// The value that the registry supplied for `name` earlier.
std::optional<std::string> al_getenv_cached(std::string_view name);
/// As al_getenv, but an empty value counts as none.
std::optional<std::string> al_getenv_nonempty(std::string_view name);

/// The process's own variable, in every mode.
std::optional<std::string> process_variable(std::string_view name);

/// 0 or -1.
int al_setenv(std::string_view name, std::string_view value);
/// The value of a tool's "-set NAME=VALUE": NAME gets what follows its first "="; an assignment without a name is
/// passed over (0).
int al_setenv_assignment(std::string_view assignment);

/// What a program in stand-alone mode 1 answers for DS_AS, QRV_USER, LOCALE and RightToLeft.
struct HostValues {
    std::string ds_as;
    std::string user;
    std::string locale;
    std::string right_to_left;
};
void al_set_host_values(HostValues values);

enum class PathPlace { kLast, kFirst };

/// Prepares the variables that a child or a library inherits: TARVHOME, and PATH with `directories` in it.
void setSystemVars(std::string_view directories, PathPlace place = PathPlace::kLast);
inline void set_system_vars_defaults() {
    setSystemVars({});
}

}  // namespace tarv
