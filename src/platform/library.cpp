#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tarv::platform {

namespace {

/// The file names of the program's loaded libraries, which the system's libraries that they need go by.
std::vector<std::string> loaded_file_names() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void* found) {
            const std::string_view path = library->dlpi_name;
            static_cast<std::vector<std::string>*>(found)->emplace_back(path.substr(path.rfind('/') + 1));
            return 0;
        },
        &names);
    return names;
}

/// The system's libraries that the file at `path` needs, loaded ahead of it and left to bind lazily: a library that is
/// loaded already keeps its bindings when a later load asks for all of them. A library that names its own folders to
/// search, or a dependency named by its path (the system's own libraries are named by their file names), is left to
/// the library's load.
std::vector<void*> load_system_dependencies(const std::string& path) {
    std::vector<void*> loaded;
    const std::optional<LibraryDependencies> dependencies = library_dependencies(path);
    if (!dependencies || dependencies->searched_own_way) return loaded;
    const std::vector<std::string> present = loaded_file_names();
    for (const std::string& name : dependencies->needed) {
        if (name.find('/') != std::string::npos || std::ranges::find(present, name) != present.end()) continue;
        if (void* dependency = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) loaded.push_back(dependency);
    }
    return loaded;
}

}  // namespace

Library Library::load(const std::string& path) {
    const std::vector<void*> dependencies =
        path.find('/') == std::string::npos ? std::vector<void*>() : load_system_dependencies(path);
    Library library(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    // The library holds what it needs. After a failed load they stay, so that its reason stays the last failure.
    if (library) {
        for (void* dependency : dependencies) ::dlclose(dependency);
    }
    return library;
}

std::string Library::last_failure() {
    const char* text = ::dlerror();
    return text ? text : "";
}

void* Library::find(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void* Library::find_as_called(const char* name) const {
    if (void* loaded = ::dlsym(RTLD_DEFAULT, name)) return loaded;
    return find(name);
}

namespace {

[[noreturn]] void end_without(const std::string& reason) {
    std::fprintf(stderr, "%s: error while loading shared libraries: %s\n", program_invocation_name, reason.c_str());
    std::exit(127);
}

}  // namespace

Library load_needed(const std::string& name) {
    Library library = Library::load(name);
    if (!library) end_without(Library::last_failure());
    return library;
}

void* find_needed(const Library& library, const char* name) {
    void* const found = library.find(name);
    if (!found) end_without(Library::last_failure());
    return found;
}

bool Library::close() {
    return !handle_ || ::dlclose(std::exchange(handle_, nullptr)) == 0;
}

}  // namespace tarv::platform
