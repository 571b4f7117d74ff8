#pragma once

// Loads shared libraries by bare name, from the installation's shlib directories and the search path.
// Failures are logged, and give an empty library or a null address.

#include <string>
#include <string_view>

#include "platform/library.h"

namespace tarv {

using platform::Library;

constexpr unsigned kLoadAsPath = 1, kLoadBySearch = 2;

/// `name` may go on with '!' and a member's name. When the environment variable `variable` is set, its value is
/// loaded instead: a name, or a path.
Library quimb_load(std::string_view name, const char* variable, unsigned flags);
inline Library quimb_open(std::string_view name, const char* variable = nullptr) {
    return quimb_load(name, variable, kLoadBySearch);
}
Library quimb_open_quiet(std::string_view name, const char* variable = nullptr);

void* quimb_sym(const Library& library, const char* name);
void* quimb_sym_quiet(const Library& library, const char* name);
void* quimb_fun_sym(const Library& library, const char* name);

/// Looks a function up into a pointer of its own type.
template <class Function>
bool quimb_fun_sym(const Library& library, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(quimb_fun_sym(library, name));
    return function != nullptr;
}

/// The library's get_STEM_version or get_version.
void* quimb_get_version(const Library& library, std::string_view name);
std::string quimb_version_stem(std::string_view name);

/// Puts a directory in front of PATH.
void quimb_prepend_path(std::string_view directory);
/// Adds a directory to be searched after PATH.
void quimb_add_search_path(std::string_view directory);

}  // namespace tarv
